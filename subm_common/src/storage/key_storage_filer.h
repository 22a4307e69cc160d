#pragma once

#include "cmn/mutex.h"
#include "fs/file_types.h"
#include "storage/ikey_storage_filer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Storage {

// Writes every change of the registered stores to one JSON file per key.
// Change handlers run on the store's thread and only queue; the writer thread does all disk work: the
// queued writes in order, and after a second without work the edit inbox. The main thread registers,
// loads and removes stores. Locks: registration (the storages), queue (queue, marks, condition) and
// settings (backup settings); the registration and queue locks are never held together.
// The filer must not be destroyed while its writer thread runs: remove every storage first.
class KeyStorageFiler final : public IKeyStorageFiler {
public:
    // How long the writer waits without work before the idle passes.
    static constexpr std::chrono::milliseconds kIdleWait{1000};
    // Passes that an unchanged inbox file may fail before it is set aside.
    static constexpr uint32_t kInboxAttempts = 5;
    static constexpr wchar_t kRejectedSuffix[] = L".rejected";

    static std::shared_ptr<KeyStorageFiler> Create();
    KeyStorageFiler() = default;
    ~KeyStorageFiler() override;
    KeyStorageFiler(const KeyStorageFiler&) = delete;
    KeyStorageFiler& operator=(const KeyStorageFiler&) = delete;

    int64_t AddStorage(std::shared_ptr<IKeyStorage> notifier, const std::wstring& storageDirectory,
                       const std::wstring& backupDirectory, const std::wstring& editDirectory,
                       std::shared_ptr<IKeyStorage> accessor) override;
    void RemoveStorage(int64_t storageIndex) override;
    void SetArchiver(std::shared_ptr<IKeyStorageArchiver> archiver) override;
    void SetBackupSettings(const BackupSettings& settings) override;
    void ExcludeKey(int64_t storageIndex, const std::wstring& typeId) override;
    void SetDeferredCommit(bool deferred) override;
    void ClearAllFiles() override;
    bool ClearFiles(int64_t storageIndex) override;
    void ReloadAll() override;
    // A store that holds values is emptied first; that emptying deletes no key file.
    bool Reload(int64_t storageIndex) override;
    void SaveAll() override;
    bool Save(int64_t storageIndex) override;
    // Returns when the queue is empty and the writer has finished the last write it took. Not on the
    // thread that an inbox pass is waiting for (the hub thread).
    void WaitIdle() override;

    // Stores the inbox files of one storage through its accessor and deletes each once the notifier
    // has reported its change; returns how many were stored, -1 for an index beyond the list. A file
    // that fails kInboxAttempts passes unchanged is renamed with kRejectedSuffix. Runs on the writer
    // thread (tests: on theirs, while the writer runs no idle passes).
    int32_t ProcessEditInbox(int64_t storageIndex);
    // Tests shorten the idle wait.
    void SetIdleWaitForTest(std::chrono::milliseconds wait);

private:
    using TextPtr = std::shared_ptr<const std::wstring>;

    struct StorageEntry {
        std::shared_ptr<IKeyStorage> notifier; // null: the entry is free
        std::shared_ptr<IKeyStorage> accessor;
        TextPtr storageDirectory;
        SubscriptionHandle subscription = 0;
        TextPtr backupDirectory;
        TextPtr editDirectory;
        bool editDirectoryPresent = false;
        std::shared_ptr<std::set<std::wstring>> excludedTypeIds;
        // Set while Reload empties the store, whose deletions are not to reach the disk.
        bool reloading = false;
    };

    struct WriteRequest {
        TextPtr storageDirectory;
        std::wstring typeId;
        std::wstring key;
        ValuePtr value; // null: delete the file
    };

    // The newest change sequence queued for one key of one storage.
    using SequenceKey = std::pair<int64_t, std::wstring>;

    // An inbox file that failed, with what it looked like then.
    struct InboxFailure {
        uint32_t passes = 0;
        uint64_t size = 0;
        fs::FileTime lastWriteTime;
    };

    void _OnStorageChanged(int64_t storageIndex, const NotifyList& records) EXCLUDES(_queueLock);
    void _Enqueue(std::vector<WriteRequest> requests) EXCLUDES(_queueLock);
    void _WriterThreadProc() EXCLUDES(_queueLock);
    void _RunIdlePasses() EXCLUDES(_queueLock, _registrationLock);
    void _WriteItem(const WriteRequest& request);
    void _Backup(int64_t storageIndex) EXCLUDES(_registrationLock, _settingsLock);
    // The entry of a registered index (free or not); null for an index beyond the list.
    StorageEntry* _FindEntry(int64_t storageIndex) REQUIRES(_registrationLock);
    bool _CopyEntry(int64_t storageIndex, StorageEntry& out) EXCLUDES(_registrationLock);

    // Loading, in key_storage_filer_load.cpp.
    void _LoadFiles(const std::wstring& directory, IKeyStorage& store);
    void _ReadKeyValueFromFileToStorage(const std::wstring& file, IKeyStorage& store);
    // A key file that only its ".new" or ".backup" companion is left of.
    void _RecoverKeyFile(const std::wstring& file, IKeyStorage& store);
    static void _DeleteKeyFiles(const std::wstring& directory);

    // The edit inbox, in key_storage_filer_inbox.cpp.
    // Empty when the file was stored or is to wait; otherwise why it was refused. hubRan is false when
    // the hub did not run the Set.
    std::wstring _ApplyInboxFile(const std::wstring& file, IKeyStorage& accessor, bool& hubRan);
    // After kInboxAttempts failed passes of an unchanged file, renames it with kRejectedSuffix.
    void _NoteInboxFailure(const std::wstring& file, const fs::FileDescription& description,
                           const std::wstring& reason);
    bool _StoreThroughHub(IKeyStorage& accessor, const std::wstring& key, ValuePtr value,
                          OperationInfoPtr operation) EXCLUDES(_queueLock);

    cmn::Mutex _registrationLock;
    std::vector<StorageEntry> _storages GUARDED_BY(_registrationLock);

    cmn::Mutex _queueLock;
    std::condition_variable _wakeUp;
    std::condition_variable _idle;
    std::deque<WriteRequest> _queue GUARDED_BY(_queueLock);
    std::map<SequenceKey, uint64_t> _queuedSequences GUARDED_BY(_queueLock);
    bool _running GUARDED_BY(_queueLock) = false; // the writer thread runs
    bool _stop GUARDED_BY(_queueLock) = false;
    bool _writing GUARDED_BY(_queueLock) = false;
    std::chrono::milliseconds _idleWait GUARDED_BY(_queueLock) = kIdleWait;
    // The inbox operation whose Set the writer waits for, and whether the store has reported it.
    const OperationInfo* _awaitedOperation GUARDED_BY(_queueLock) = nullptr;
    bool _awaitedSeen GUARDED_BY(_queueLock) = false;
    // Started and joined by the main thread.
    std::thread _writer;

    cmn::Mutex _settingsLock ACQUIRED_AFTER(_registrationLock);
    std::shared_ptr<IKeyStorageArchiver> _archiver GUARDED_BY(_settingsLock);
    BackupSettings _backupSettings GUARDED_BY(_settingsLock);
    std::atomic<bool> _deferredCommit{false};

    // Touched by the writer thread only.
    std::map<std::wstring, InboxFailure> _inboxFailures;
};

} // namespace Storage
