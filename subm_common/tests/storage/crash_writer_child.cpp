// Rewrites one key over and over until it is killed: crash_writer_child <storage directory> <marker>.
// Starts from the count the key files hold and writes the marker file once it has loaded them.

#include "storage/crash_writer_records.h"
#include "storage/key_storage.h"
#include "storage/key_storage_filer.h"
#include "support/file_text.h"
#include "text/utf8.h"

#include <chrono>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const test::RegisteredTestTypes types;
    const std::wstring directory = cmn::FromUtf8(argv[1]);
    auto store = Storage::KeyStorage::Create();
    auto filer = Storage::KeyStorageFiler::Create();
    const int64_t index =
        filer->AddStorage(store, directory, directory + L"/backup", directory + L"/no-edit", nullptr);
    filer->Reload(index);
    const Storage::ValuePtr loaded = store->Get(test::kCrashKey);
    int32_t count = loaded ? test::CountOf(loaded) : 0;
    if (!test::WriteFileText(argv[2], "started"))
        return 3;
    // Bounded, in case the test that should kill it has gone.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        ++count;
        store->Set(test::kCrashKey, test::MakeCounter(count, test::CrashNote(count)), nullptr);
        filer->WaitIdle();
    }
    filer->RemoveStorage(index);
    return 0;
}
