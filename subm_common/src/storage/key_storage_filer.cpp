/*
 * Mirrors registered stores into key files through a single writer thread. Changes arrive in
 * _OnStorageChanged on the thread that made them and are queued as write requests;
 * _WriterThreadProc takes them in order and works on the disk with no lock held. The registration
 * lock guards the storage table, the queue lock the queue and the writer's state, and the settings
 * lock the archiver and the backup settings. The writer starts with the first storage and ends
 * after the last is removed. When no work comes for a while, it runs the backup and edit inbox
 * passes.
 */
#include "storage/key_storage_filer.h"

#include "cmn/dcheck.h"
#include "dir/dir_listing.h"
#include "env/environment.h"
#include "fs/fs_holder.h"
#include "fs/normalize_path.h"
#include "fs/path.h"
#include "log/debug_log.h"
#include "storage/key_file.h"
#include "storage/key_file_name.h"

#include <algorithm>
#include <cwchar>

namespace Storage {

namespace {

std::wstring EscapeForRegex(const std::wstring& text) {
    std::wstring out;
    for (const wchar_t c : text) {
        // The directory name "a.b" becomes "a\.b", so that its dot matches a dot and nothing else.
        if (std::wcschr(L"\\^$.|?*+()[]{}", c))
            out.push_back(L'\\');
        out.push_back(c);
    }
    return out;
}

std::wstring NormalizedDirectory(std::wstring directory) {
    fs::NormalizePath(directory);
    // KeyFilePath appends the file name directly, so the directory has to end with a separator.
    fs::AppendSeparator(directory);
    return directory;
}

// Exactly one subdirectory of the parent has the directory's name, letter case ignored.
bool DirectoryExists(const std::wstring& directory) {
    std::wstring path = directory;
    fs::StripTrailingSeparator(path);
    const std::wstring name = fs::LastPathComponent(path);
    if (name.empty())
        return false;
    // The anchors keep a longer name out: "edit" must not match "edit2".
    const Dir::DirVectorRegex listed(fs::ParentPath(path), L"^" + EscapeForRegex(name) + L"$",
                                     Dir::kDirectories);
    return listed.GetResult()->size() == 1;
}

void LogLine(const std::wstring& text) {
    if (std::shared_ptr<IDebugLog> log = GetEnvironment()->GetLog())
        log->Write(text);
}

} // namespace

std::shared_ptr<KeyStorageFiler> KeyStorageFiler::Create() {
    return std::make_shared<KeyStorageFiler>();
}

KeyStorageFiler::~KeyStorageFiler() {
    // The writer ends with the removal of the last storage; destroying a filer whose writer still runs
    // is a fault of the owner, which this only limits.
    DCHECK(_storages.empty());
    {
        // Setting the flag under the lock keeps the writer from missing it between testing its
        // wait condition and going to sleep.
        cmn::LockGuard lock(_queueLock);
        _stop = true;
    }
    _wakeUp.notify_all();
    // Destroying a std::thread that is still joinable ends the program.
    if (_writer.joinable())
        _writer.join();
}

int64_t KeyStorageFiler::AddStorage(std::shared_ptr<IKeyStorage> notifier,
                                    const std::wstring& storageDirectory, const std::wstring& backupDirectory,
                                    const std::wstring& editDirectory,
                                    std::shared_ptr<IKeyStorage> accessor) {
    if (!notifier || storageDirectory.empty() || backupDirectory.empty() || editDirectory.empty())
        return -1;
    StorageEntry entry;
    entry.notifier = notifier;
    entry.accessor = std::move(accessor);
    entry.storageDirectory = std::make_shared<const std::wstring>(NormalizedDirectory(storageDirectory));
    entry.backupDirectory = std::make_shared<const std::wstring>(NormalizedDirectory(backupDirectory));
    entry.editDirectory = std::make_shared<const std::wstring>(NormalizedDirectory(editDirectory));
    // Done before the registration lock is taken, because it reads a directory from the disk.
    entry.editDirectoryPresent = DirectoryExists(*entry.editDirectory);

    int64_t index;
    bool wasEmpty;
    {
        cmn::LockGuard lock(_registrationLock);
        wasEmpty = _storages.empty();
        // An entry without a notifier is free and is used again, so the indexes already given out
        // keep their meaning.
        auto it = std::find_if(_storages.begin(), _storages.end(),
                               [](const StorageEntry& e) { return !e.notifier; });
        if (it == _storages.end())
            it = _storages.insert(_storages.end(), StorageEntry{});
        index = it - _storages.begin();
        *it = std::move(entry);
        // Subscribing comes after the entry is in place, since the handler finds it by index.
        // KeyStorage calls no handler while subscribing, so _OnStorageChanged does not ask for the
        // lock held here.
        it->subscription = notifier->SubscribeAll(
            [this, index](const NotifyList& records) { _OnStorageChanged(index, records); });
    }
    if (wasEmpty) {
        // A writer that removed the last storage itself could not be joined then. It is joined
        // now, because assigning to a joinable std::thread ends the program.
        if (_writer.joinable())
            _writer.join();
        {
            cmn::LockGuard lock(_queueLock);
            _stop = false;
            // Set before the thread starts, so that a WaitIdle called right away waits for the
            // queue instead of taking the writer for ended.
            _running = true;
        }
        _writer = std::thread([this] { _WriterThreadProc(); });
    }
    return index;
}

void KeyStorageFiler::RemoveStorage(int64_t storageIndex) {
    bool empty;
    {
        cmn::LockGuard lock(_registrationLock);
        StorageEntry* entry = _FindEntry(storageIndex);
        if (entry && entry->notifier) {
            // No further changes of this store are queued after this. Requests already in the
            // queue hold their own directory and value and are still written.
            entry->notifier->Unsubscribe(entry->subscription);
            *entry = StorageEntry{};
        }
        // Free entries are dropped just at the end of the table. Of 0, 1 and 2, removing 1 leaves
        // a gap; removing 2 then drops both.
        while (!_storages.empty() && !_storages.back().notifier)
            _storages.pop_back();
        empty = _storages.empty();
    }
    {
        cmn::LockGuard lock(_queueLock);
        // The index may go to another store whose numbers start again at 1; against the old
        // numbers its changes would be skipped as outdated.
        std::erase_if(_queuedSequences, [&](const auto& item) { return item.first.first == storageIndex; });
        if (!empty)
            return;
        _stop = true;
    }
    // The registration lock is free here: the writer's idle passes take it.
    _wakeUp.notify_all();
    // A thread cannot join itself. When the writer makes this call, the next AddStorage or the
    // destructor joins it.
    if (_writer.joinable() && _writer.get_id() != std::this_thread::get_id())
        _writer.join();
}

void KeyStorageFiler::SetArchiver(std::shared_ptr<IKeyStorageArchiver> archiver) {
    cmn::LockGuard lock(_settingsLock);
    _archiver = std::move(archiver);
}

void KeyStorageFiler::SetBackupSettings(const BackupSettings& settings) {
    cmn::LockGuard lock(_settingsLock);
    _backupSettings = settings;
}

void KeyStorageFiler::ExcludeKey(int64_t storageIndex, const std::wstring& typeId) {
    cmn::LockGuard lock(_registrationLock);
    StorageEntry* entry = _FindEntry(storageIndex);
    if (!entry || !entry->notifier)
        return;
    // Replaced rather than changed, so that a copy taken by a change handler stays valid.
    auto excluded = entry->excludedTypeIds ? std::make_shared<std::set<std::wstring>>(*entry->excludedTypeIds)
                                           : std::make_shared<std::set<std::wstring>>();
    excluded->insert(typeId);
    entry->excludedTypeIds = std::move(excluded);
}

void KeyStorageFiler::SetDeferredCommit(bool deferred) {
    _deferredCommit = deferred;
}

void KeyStorageFiler::SetIdleWaitForTest(std::chrono::milliseconds wait) {
    {
        cmn::LockGuard lock(_queueLock);
        _idleWait = wait;
    }
    _wakeUp.notify_all();
}

// The caller holds the registration lock for as long as it uses the pointer, because adding a
// storage can move the table. A free entry is returned too, so callers also test its notifier.
KeyStorageFiler::StorageEntry* KeyStorageFiler::_FindEntry(int64_t storageIndex) {
    if (storageIndex < 0 || storageIndex >= static_cast<int64_t>(_storages.size()))
        return nullptr;
    return &_storages[storageIndex];
}

// Lets the caller work with the lock free; the shared pointers in the copy keep the store and the
// directory names alive.
bool KeyStorageFiler::_CopyEntry(int64_t storageIndex, StorageEntry& out) {
    cmn::LockGuard lock(_registrationLock);
    const StorageEntry* entry = _FindEntry(storageIndex);
    if (!entry)
        return false;
    out = *entry;
    return true;
}

void KeyStorageFiler::ClearAllFiles() {
    // A free entry returns true, so gaps do not end the loop; the first index past the table does.
    for (int64_t index = 0; ClearFiles(index); ++index) {
    }
}

bool KeyStorageFiler::ClearFiles(int64_t storageIndex) {
    StorageEntry entry;
    if (!_CopyEntry(storageIndex, entry))
        return false;
    if (!entry.notifier)
        return true;
    entry.notifier->DeleteAllValues();
    // The deletions queued by DeleteAllValues and any earlier writes finish first, as a late write
    // would bring a file back. The sweep below then takes files that no reported value stood for.
    WaitIdle();
    _DeleteKeyFiles(*entry.storageDirectory);
    return true;
}

void KeyStorageFiler::ReloadAll() {
    for (int64_t index = 0; Reload(index); ++index) {
    }
}

bool KeyStorageFiler::Reload(int64_t storageIndex) {
    StorageEntry entry;
    {
        cmn::LockGuard lock(_registrationLock);
        StorageEntry* registered = _FindEntry(storageIndex);
        if (!registered)
            return false;
        entry = *registered;
        // While this is set, _OnStorageChanged queues nothing, so emptying the store does not
        // delete the files about to be loaded.
        registered->reloading = true;
    }
    if (!entry.notifier)
        return true;
    // Called with the lock free, because it runs _OnStorageChanged on this thread and that takes
    // the registration lock.
    entry.notifier->DeleteAllValues();
    {
        cmn::LockGuard lock(_registrationLock);
        // Looked up again, since the table may have changed while the lock was free.
        if (StorageEntry* registered = _FindEntry(storageIndex))
            registered->reloading = false;
    }
    _LoadFiles(*entry.storageDirectory, *entry.notifier);
    return true;
}

void KeyStorageFiler::SaveAll() {
    for (int64_t index = 0; Save(index); ++index) {
    }
}

bool KeyStorageFiler::Save(int64_t storageIndex) {
    StorageEntry entry;
    if (!_CopyEntry(storageIndex, entry))
        return false;
    if (!entry.notifier)
        return true;
    // Collected during the walk and queued in one go, so the queue lock is taken once and not for
    // each value.
    std::vector<WriteRequest> requests;
    entry.notifier->ForEach([&](const std::wstring& key, ValuePtr value) {
        if (!entry.excludedTypeIds || !entry.excludedTypeIds->contains(value->GetTypeId()))
            requests.push_back(WriteRequest{entry.storageDirectory, value->GetTypeId(), key, value});
        return true;
    });
    _Enqueue(std::move(requests));
    return true;
}

void KeyStorageFiler::WaitIdle() {
    cmn::UniqueLock lock(_queueLock);
    // The writer would wait for itself without end.
    if (_writer.get_id() == std::this_thread::get_id())
        return;
    // An empty queue is not enough: the request taken out last may still be on its way to the
    // disk, which _writing shows. Without a running writer there is nothing to wait for.
    _idle.wait(lock.Std(),
               [this]() REQUIRES(_queueLock) { return !_running || (_queue.empty() && !_writing); });
}

void KeyStorageFiler::_Enqueue(std::vector<WriteRequest> requests) {
    if (requests.empty())
        return;
    {
        cmn::LockGuard lock(_queueLock);
        for (WriteRequest& request : requests)
            _queue.push_back(std::move(request));
    }
    _wakeUp.notify_all();
}

void KeyStorageFiler::_OnStorageChanged(int64_t storageIndex, const NotifyList& records) {
    StorageEntry entry;
    if (!_CopyEntry(storageIndex, entry))
        return;
    bool added = false;
    {
        cmn::LockGuard lock(_queueLock);
        for (const NotifyStruct& record : records) {
            // Tested before the reload and exclusion checks, so an awaited operation is noticed
            // even when it leads to no write. Just the addresses are compared.
            if (_awaitedOperation && record.operationInfo.get() == _awaitedOperation)
                _awaitedSeen = true;
        }
        if (!entry.notifier || entry.reloading)
            return;
        for (const NotifyStruct& record : records) {
            if (entry.excludedTypeIds && entry.excludedTypeIds->contains(record.typeId))
                continue;
            // A change made inside another handler can arrive before the one that caused it: the
            // older state of the key never overwrites the newer one. 0 marks a record without a number.
            if (record.sequence != 0) {
                auto [it, first] =
                    _queuedSequences.try_emplace(SequenceKey{storageIndex, record.key}, record.sequence);
                // If the nested change 8 arrives first and the outer change 7 after it, 8 is
                // queued and 7 is skipped.
                if (!first && record.sequence < it->second)
                    continue;
                it->second = record.sequence;
            }
            // The request shares the directory string, so it can still be carried out after the
            // storage is removed. A null new value asks for deletion.
            _queue.push_back(
                WriteRequest{entry.storageDirectory, record.typeId, record.key, record.newValue});
            added = true;
        }
    }
    if (added)
        _wakeUp.notify_all();
}

void KeyStorageFiler::_WriterThreadProc() {
    cmn::UniqueLock lock(_queueLock);
    for (;;) {
        while (!_queue.empty()) {
            WriteRequest request = std::move(_queue.front());
            _queue.pop_front();
            // Set in the same locked stretch as the removal from the queue, so WaitIdle cannot
            // take a request in progress for finished.
            _writing = true;
            // The disk work runs unlocked, so that a store reporting a change does not wait for
            // it.
            lock.Unlock();
            _WriteItem(request);
            request = WriteRequest{}; // the value goes without the lock held
            lock.Lock();
            _writing = false;
        }
        _idle.notify_all();
        // Tested once the queue is empty, so stopping loses no queued write.
        if (_stop)
            break;
        // True means new work or a stop, and the loop starts over; false means that the idle time
        // passed without either.
        if (_wakeUp.wait_for(lock.Std(), _idleWait,
                             [this]() REQUIRES(_queueLock) { return _stop || !_queue.empty(); }))
            continue;
        // The passes take the registration lock, and other threads must be able to queue changes
        // while they run.
        lock.Unlock();
        _RunIdlePasses();
        lock.Lock();
    }
    // From here on WaitIdle returns at once instead of waiting for a thread that has ended.
    _running = false;
    _idle.notify_all();
}

void KeyStorageFiler::_RunIdlePasses() {
    size_t count;
    {
        cmn::LockGuard lock(_registrationLock);
        // Read under the lock, which is then released because _Backup takes it for each index. An
        // index that is gone by then does no harm to the loop.
        count = _storages.size();
    }
    for (size_t index = 0; index < count; ++index)
        _Backup(static_cast<int64_t>(index));
    for (int64_t index = 0; ProcessEditInbox(index) >= 0; ++index) {
    }
}

void KeyStorageFiler::_Backup(int64_t storageIndex) {
    (void)storageIndex;
    // Registration before settings: code that took the two in the opposite order could deadlock
    // with this.
    cmn::LockGuard registration(_registrationLock);
    cmn::LockGuard settings(_settingsLock);
    if (!_archiver || !_backupSettings.enabled)
        return;
    // The archiver defines no archive format yet, so nothing is written.
}

void KeyStorageFiler::_WriteItem(const WriteRequest& request) {
    if (!request.storageDirectory)
        return;
    const std::wstring name = KeyFilePath(*request.storageDirectory, request.typeId, request.key);
    // Control characters are not escaped by KeyFilePath, so such a key or type id gets no file.
    const bool unusable = HasControlCharacter(request.typeId) || HasControlCharacter(request.key);
    if (!request.value) {
        if (unusable)
            return; // such a key never had a file
        ErrInfo deleted = DeleteKeyFile(name);
        if (!deleted.IsOk())
            LogLine(L"Error deleting Storage item " + EscapeControlCharacters(request.key) + L": " +
                    deleted.ToString(true));
        return;
    }
    ErrInfo written = ERR_INFO("Storage::KeyStorageFiler::WriteItem");
    if (unusable) {
        written.SetErrStr(L"control character in the key or the type id");
    } else {
        // The old key file stays whole until the rename; a failure up to that point costs just the
        // companion.
        written = WriteKeyFileCompanion(name, request.value->ToString(&request.key));
        if (written.IsOk() && !_deferredCommit) {
            written = CommitKeyFile(name + kNewSuffix, name);
            // CommitKeyFile leaves the companion behind when it fails. It is deleted so that the
            // next load cannot commit a write that was reported as failed.
            if (!written.IsOk())
                fs::GetFS().DeleteFile(name + kNewSuffix);
        }
    }
    if (written.IsOk())
        return;
    // Left unhandled, so that the failure also reports itself.
    LogLine(L"Error writing Storage item " + EscapeControlCharacters(request.key) + L": " +
            written.ToString(true));
}

} // namespace Storage
