/*
 * Turns edit files into Set operations, one file at a time: ProcessEditInbox lists the directory,
 * _ApplyInboxFile checks and sends a file, and _StoreThroughHub tells whether the change came
 * back. That answer travels through _awaitedOperation and _awaitedSeen under the queue lock. An
 * empty refusal means stored unless hubRan is false; any other text goes to _NoteInboxFailure,
 * whose counts last from pass to pass in _inboxFailures.
 */
#include "dir/dir_listing.h"
#include "dir/whole_file.h"
#include "env/environment.h"
#include "fs/fs_holder.h"
#include "json/parsing_builder.h"
#include "log/debug_log.h"
#include "storage/key_file_name.h"
#include "storage/key_storage_filer.h"
#include "text/format.h"

#include <set>

// The edit inbox: envelope files dropped into a storage's edit directory are stored through its
// accessor and then deleted.

namespace Storage {

namespace {

// Any name ending in ".json", line breaks included.
constexpr wchar_t kInboxPattern[] = L"[\\s\\S]*\\.json";
constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

void LogLine(const std::wstring& text) {
    if (std::shared_ptr<IDebugLog> log = GetEnvironment()->GetLog())
        log->Write(text);
}

// Empty when json is an envelope whose "value" is an object; otherwise why not.
std::wstring CheckEnvelope(const JSON::Value& json) {
    if (json.GetType() != JSON::ValueType::Object)
        return L"not a JSON object";
    const JSON::Value* value = json.FindItem(kEnvelopeValue);
    if (!value)
        return L"no \"value\"";
    if (value->GetType() != JSON::ValueType::Object)
        return L"\"value\" is not an object";
    return std::wstring();
}

} // namespace

int32_t KeyStorageFiler::ProcessEditInbox(int64_t storageIndex) {
    // The pass works on a copy, whose shared pointers keep the stores and the directory text alive
    // even if the storage is removed meanwhile.
    StorageEntry entry;
    if (!_CopyEntry(storageIndex, entry))
        return -1;
    // A directory made after registration is looked at from the next start on.
    if (!entry.notifier || !entry.editDirectoryPresent || !entry.accessor)
        return 0;
    const std::wstring& directory = *entry.editDirectory;
    const std::shared_ptr<Dir::PathMap> files =
        Dir::DirMapRegex(directory, kInboxPattern, Dir::kFiles).GetResult();
    int32_t stored = 0;
    bool complete = true;
    for (const auto& [file, description] : *files) {
        {
            // The lock ends with this block, because _StoreThroughHub takes it again for the file.
            cmn::LockGuard lock(_queueLock);
            complete = !_stop;
        }
        if (!complete)
            break;
        bool hubRan = true;
        const std::wstring refusal = _ApplyInboxFile(file, *entry.accessor, hubRan);
        // Tested before the refusal, which is empty in this case too and would count the file as
        // stored.
        if (!hubRan) {
            // The hub no longer runs: the files wait for the next start.
            complete = false;
            break;
        }
        if (refusal.empty()) {
            _inboxFailures.erase(file);
            ++stored;
        } else {
            _NoteInboxFailure(file, description, refusal);
        }
    }
    // Forgets failures of files that are no longer listed. The map serves all storages, hence the
    // test of the directory prefix.
    if (complete) {
        std::erase_if(_inboxFailures, [&](const auto& item) {
            return item.first.starts_with(directory) && !files->contains(item.first);
        });
    }
    return stored;
}

// A refusal before the Set leaves both store and file untouched. A failed delete is refused after
// the Set, so the next pass sends the same value again.
std::wstring KeyStorageFiler::_ApplyInboxFile(const std::wstring& file, IKeyStorage& accessor, bool& hubRan) {
    std::string bytes;
    ErrInfo read = fs::ReadWholeFile(file, bytes);
    if (!read.IsOk()) {
        // An unchecked ErrInfo reports itself; this one is passed on as text instead.
        read.SetChecked();
        return read.ToString(true);
    }
    // std::size counts the literal's closing zero, so 4 - 1 = 3 bytes are removed.
    if (bytes.starts_with(kUtf8ByteOrderMark))
        bytes.erase(0, std::size(kUtf8ByteOrderMark) - 1);
    JSON::Value json;
    bool parsed = false;
    // A parser that throws and one that returns false end in the same refusal, so a malformed file
    // does not break off the pass.
    try {
        parsed = JSON::ParseUtf8Text(bytes, &json);
    } catch (...) {
        parsed = false;
    }
    if (!parsed)
        return L"not JSON";
    std::wstring refusal = CheckEnvelope(json);
    if (!refusal.empty())
        return refusal;
    std::wstring key;
    // The key comes from the envelope; the file name has no part in it.
    ValuePtr value = ValueBase::CreateFromJson(json, &key);
    if (!value)
        return L"not a value of a registered type";
    // An edit may replace a value but not change its type. A key that the store does not hold yet
    // takes any registered type.
    const ValuePtr current = accessor.Get(key);
    if (current && current->GetTypeId() != value->GetTypeId())
        return L"the key holds a value of type " + EscapeControlCharacters(current->GetTypeId());

    OperationInfoPtr operation = NewOperationInfo();
    operation->operation = L"StorageEdit";
    operation->details = Format(L"Editing storage %ls from file: %ls", EscapeControlCharacters(key),
                                EscapeControlCharacters(file));
    hubRan = _StoreThroughHub(accessor, key, std::move(value), operation);
    if (!hubRan)
        return std::wstring();
    fs::IFS& files = fs::GetFS();
    // A file that is already gone counts as deleted.
    if (!files.DeleteFile(file) && files.GetLastError() != ENOENT)
        return L"stored, but the file cannot be deleted (" + std::to_wstring(files.GetLastError()) + L")";
    return std::wstring();
}

// The awaited operation must be set before the Set, during which the report arrives. The queue
// lock must be free during the Set, since the change handler takes it on the hub thread.
// _awaitedOperation is a bare pointer; the operation parameter keeps its target alive until it is
// reset.
bool KeyStorageFiler::_StoreThroughHub(IKeyStorage& accessor, const std::wstring& key, ValuePtr value,
                                       OperationInfoPtr operation) {
    {
        cmn::LockGuard lock(_queueLock);
        _awaitedOperation = operation.get();
        _awaitedSeen = false;
    }
    // Through the hub's proxy: runs on the hub thread, or not at all when the hub has stopped.
    accessor.Set(key, std::move(value), operation);
    cmn::LockGuard lock(_queueLock);
    _awaitedOperation = nullptr;
    return _awaitedSeen;
}

void KeyStorageFiler::_NoteInboxFailure(const std::wstring& file, const fs::FileDescription& description,
                                        const std::wstring& reason) {
    InboxFailure& failure = _inboxFailures[file];
    // An entry just made by operator[] has passes 0 and takes the other branch. A file that fails
    // four times and then changes starts again at 1, so it gets four more passes before it is
    // renamed on the fifth.
    const bool unchanged = failure.passes != 0 && failure.size == description.size &&
                           failure.lastWriteTime == description.lastWriteTime;
    if (unchanged) {
        ++failure.passes;
    } else {
        failure.passes = 1;
        failure.size = description.size;
        failure.lastWriteTime = description.lastWriteTime;
    }
    if (failure.passes < kInboxAttempts)
        return;
    const std::wstring target = file + kRejectedSuffix;
    fs::IFS& files = fs::GetFS();
    // "a.json" becomes "a.json.rejected", which the inbox pattern no longer matches. An earlier
    // rejected file of that name is replaced.
    if (files.MoveFile(file, target, fs::MoveFlags::kReplaceExisting)) {
        LogLine(L"Storage edit file rejected, renamed to " + EscapeControlCharacters(target) + L": " +
                reason);
        _inboxFailures.erase(file);
        return;
    }
    // Later passes go on trying to rename the file, but the message is written just once, when the
    // count reaches the limit.
    if (failure.passes == kInboxAttempts)
        LogLine(L"Storage edit file rejected, but it cannot be renamed: " + EscapeControlCharacters(file) +
                L": " + reason + L" (" + std::to_wstring(files.GetLastError()) + L")");
}

} // namespace Storage
