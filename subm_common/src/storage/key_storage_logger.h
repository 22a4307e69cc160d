#pragma once

#include "cmn/date_time.h"
#include "json/key_order.h"
#include "storage/ikey_storage_logger.h"
#include "storage/notify_struct.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CDebugLog;

namespace Storage {

// Journals every operation that changes a store: one line per operation record, written by a thread
// of its own about a second after the operation's first change into a rotating log "operation_log".
// Change handlers run on the store's thread and only copy the records under the logger lock. The
// owner destroys the logger only when nothing changes the store any more.
class KeyStorageLogger final : public IKeyStorageLogger,
                               public std::enable_shared_from_this<KeyStorageLogger> {
public:
    struct Settings {
        // From an operation's first change to its line, and the longest sleep of the thread.
        std::chrono::milliseconds delay{1000};
        std::chrono::milliseconds wakeInterval{1000};
        // The local time of a first change; empty: the system clock.
        std::function<cmn::DateTime()> localTime;
        int64_t logSegmentSize = 52428800;
        int64_t totalBytesLimit = 31457280;
    };

    static std::shared_ptr<KeyStorageLogger> Create();
    static std::shared_ptr<KeyStorageLogger> Create(Settings settings);
    explicit KeyStorageLogger(Settings settings) : _settings(std::move(settings)) {}
    ~KeyStorageLogger() override;
    KeyStorageLogger(const KeyStorageLogger&) = delete;
    KeyStorageLogger& operator=(const KeyStorageLogger&) = delete;

    void Start(Core::BaseBrain* hub, std::shared_ptr<IKeyStorage> store,
               const std::wstring& directory) override;
    void DetachHub() override;
    // The store's all-change handler.
    void OnStorageChanged(const NotifyList& records);
    // The operation log; null before Start.
    std::shared_ptr<CDebugLog> GetLog();

private:
    // The hub as the log's new-file callback reaches it. The callback holds this, never the logger,
    // so the logger is not destroyed on the log's writer thread.
    struct HubLink {
        std::mutex lock; // held while posting, so that clearing the hub waits for a post in progress
        Core::BaseBrain* hub = nullptr;
    };

    struct PendingEntry {
        std::wstring id;
        cmn::DateTime firstChange;
        uint64_t ticks = 0;
        NotifyList records;
    };

    void _ThreadProc();
    void _WriteDue(uint64_t now);
    // On the hub thread, after the log has started a new file.
    void _LogCurrentConnection();
    static std::wstring _FormatLine(const PendingEntry& entry);

    const Settings _settings;
    std::shared_ptr<IKeyStorage> _store;
    SubscriptionHandle _subscription = 0;
    std::shared_ptr<CDebugLog> _log;
    std::mutex _lock; // the pending operations, the wake mark and the log
    std::condition_variable _wakeUp;
    std::map<std::wstring, PendingEntry, JSON::Utf16KeyLess> _pending;
    std::atomic<bool> _running{false};
    bool _wake = false;
    std::thread _thread;
    const std::shared_ptr<HubLink> _hubLink = std::make_shared<HubLink>();
};

} // namespace Storage
