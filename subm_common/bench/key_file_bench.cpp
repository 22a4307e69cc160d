// Latency of one durable key-file write (".new" written and flushed, renamed over the key file, folder
// flushed), alone and through the filer's writer thread. Reports p50 and p99 in microseconds. The
// files go to $KEY_FILE_BENCH_DIR when set (a real disk), else to the temporary folder.
#include "cmn/uuid.h"
#include "json/value.h"
#include "storage/key_file.h"
#include "storage/key_file_name.h"
#include "storage/key_storage.h"
#include "storage/key_storage_filer.h"
#include "storage/value.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// A small payload whose ToJson and FromJson use the same two names, so what one writes the other
// finds.
struct Setting {
    int32_t level = 0;
    std::wstring text;
    void ToJson(JSON::Value& out) const {
        out.Item(L"level").SetInt(level);
        out.Item(L"text").SetString(text);
    }
    // The current text is passed as the fallback for "text" but 0 for "level", and the result is
    // true whatever the input holds.
    bool FromJson(const JSON::Value& in) {
        level = in.GetInt(L"level", 0);
        text = in.GetString(L"text", text);
        return true;
    }
};
inline constexpr wchar_t kSettingTypeId[] = L"BenchSetting";
using SettingValue = Storage::Value<Setting, kSettingTypeId>;

// Owns one folder for the length of a benchmark: made in the constructor, deleted with its
// contents in the destructor. The UUID hash in the name keeps runs that share a base folder apart.
class BenchDirectory {
public:
    BenchDirectory() {
        const char* base = std::getenv("KEY_FILE_BENCH_DIR");
        cmn::Uuid id;
        cmn::NewUuid(id);
        _path = (base ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) /
                ("key_file_bench_" + std::to_string(cmn::UuidHash32(id)));
        std::filesystem::create_directories(_path);
    }
    ~BenchDirectory() {
        // With an error code, remove_all reports file system errors there instead of throwing out
        // of the destructor, which would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
    // Ends in a slash, so callers append a file or folder name directly.
    std::wstring WPath() const { return _path.wstring() + L"/"; }

private:
    std::filesystem::path _path;
};

// Sorts the caller's samples in place. An empty list returns early, because size() - 1 would wrap
// around.
void ReportPercentiles(benchmark::State& state, std::vector<double>& microseconds) {
    if (microseconds.empty())
        return;
    std::sort(microseconds.begin(), microseconds.end());
    const auto at = [&](double q) {
        // The rank is cut down to a whole index: with 200 samples, p50 reads index 99 (from 99.5)
        // and p99 index 197 (from 197.01).
        return microseconds[static_cast<size_t>(q * (microseconds.size() - 1))];
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
}

std::string EnvelopeText(int64_t bytes, int32_t level) {
    auto value = std::make_shared<SettingValue>();
    value->level = level;
    value->text = std::wstring(static_cast<size_t>(bytes), L'x');
    const std::wstring key = L"Setting0";
    return value->ToString(&key);
}

// The writer thread's work for one request.
void BM_DurableKeyFileWrite(benchmark::State& state) {
    BenchDirectory dir;
    const std::wstring path = dir.WPath() + L"BenchSetting-Setting0.json";
    std::vector<double> latencies;
    int32_t level = 0;
    for (auto _ : state) {
        // Built before the clock starts, so serializing is not timed. The rising level makes the
        // content differ from one write to the next.
        const std::string text = EnvelopeText(state.range(0), ++level);
        const auto start = std::chrono::steady_clock::now();
        ErrInfo written = Storage::WriteKeyFileCompanion(path, text);
        // The rename runs only after a successful write of the companion, so a failed write leaves
        // the key file as it was.
        if (written.IsOk())
            written = Storage::CommitKeyFile(path + Storage::kNewSuffix, path);
        const auto end = std::chrono::steady_clock::now();
        if (!written.IsOk()) {
            written.SetChecked();
            state.SkipWithError("write failed");
            // SkipWithError does not leave a range-based loop by itself, hence the break.
            break;
        }
        latencies.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    ReportPercentiles(state, latencies);
}
// Wall time, because a flush mostly waits for the disk and CPU time would not show that.
BENCHMARK(BM_DurableKeyFileWrite)->Arg(64)->Arg(4096)->UseRealTime();

// From the store change to the file on the disk, through the filer's queue and writer thread.
void BM_StoreChangeToKeyFile(benchmark::State& state) {
    Storage::ValueBase::RegisterType(kSettingTypeId, [] { return std::make_unique<SettingValue>(); });
    // Declared before the store and the filer, so it is destroyed after them and the folder
    // outlives both.
    BenchDirectory dir;
    auto store = Storage::KeyStorage::Create();
    auto filer = Storage::KeyStorageFiler::Create();
    const int64_t index =
        filer->AddStorage(store, dir.WPath(), dir.WPath() + L"backup", dir.WPath() + L"edit", nullptr);
    std::vector<double> latencies;
    int32_t level = 0;
    for (auto _ : state) {
        auto value = std::make_shared<SettingValue>();
        value->level = ++level;
        // The same text length as the smaller case of BM_DurableKeyFileWrite, so the difference
        // between the two shows the cost of the queue and the thread change.
        value->text = std::wstring(64, L'x');
        const auto start = std::chrono::steady_clock::now();
        store->Set(L"Setting0", std::move(value), nullptr);
        // Without this wait only the call to Set would be timed, and changes from several
        // iterations could be pending together.
        filer->WaitIdle();
        const auto end = std::chrono::steady_clock::now();
        latencies.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    // The storage leaves the filer before its value type is unregistered, the reverse of the setup
    // order.
    filer->RemoveStorage(index);
    Storage::ValueBase::UnregisterType(kSettingTypeId);
    ReportPercentiles(state, latencies);
}
BENCHMARK(BM_StoreChangeToKeyFile)->UseRealTime();

} // namespace
