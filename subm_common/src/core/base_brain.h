#pragma once

#include "core/base_brain_config.h"
#include "core/base_controller.h"
#include "core/storage_services.h"
#include "error/err_info.h"
#include "storage/ikey_storage.h"
#include "storage/ikey_storage_filer.h"
#include "storage/ikey_storage_logger.h"
#include "sync/event_ids.h"
#include "sync/event_listener.h"
#include "sync/event_queue.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class IDebugLog;

namespace Core {

// The hub of an application: owns the event queue whose worker is the hub thread, the handler table,
// the controllers and the store stack (the store behind its thread check, the proxy for other threads,
// the key-file filer and the operation logger).
// Threads: the main thread constructs, calls Init, Start, Stop, Deinit and destroys; handlers of posted
// events run on the hub thread; Post, DoVoidFuncAsync and DoVoidFuncSync may come from any thread.
// Subscribe, Send and Deinit are for the hub thread, or the main thread while the hub thread does not
// run. A handler that throws is reported and the hub thread goes on with the next event.
class BaseBrain : public Sync::IEventListener, public Sync::IEventSubscribe, public Sync::IEventSender {
public:
    // How long DoVoidFuncSync waits for the hub thread by default.
    static constexpr std::chrono::milliseconds kReplyTimeout{1000 * 1000};

    explicit BaseBrain(const BaseBrainConfig& config);
    // With the given filer and logger in place of the program's own (tests).
    BaseBrain(const BaseBrainConfig& config, StorageServices services);
    ~BaseBrain() override;
    BaseBrain(const BaseBrain&) = delete;
    BaseBrain& operator=(const BaseBrain&) = delete;

    // Delivery of a queued event on the hub thread: Send.
    void OnEvent(const Sync::EventPtr& event) override;
    // Always succeeds; a derived hub calls it first and then creates its controllers.
    virtual ErrInfo Init();
    // Drops every handler, then deletes the controllers in ascending id order.
    virtual void Deinit();
    // Starts the hub thread and posts Sync::kBrainStartedEventId.
    virtual ErrInfo Start();
    // Delivers what is queued, ends the hub thread, drops later posts, hands the store back to the
    // calling thread and sends Sync::kBrainStoppingEventId on it. Not on the hub thread.
    virtual void Stop();

    void Subscribe(uint32_t eventId, Sync::EventHandler handler) override;
    void Send(const Sync::EventPtr& event) override;
    void Post(const Sync::EventPtr& event) override;

    // Queues f for the hub thread and returns at once. f must not be empty.
    void DoVoidFuncAsync(std::function<void()> f);
    // Runs f on the hub thread and waits for it: at once when called there, else queued. Returns
    // without f having run when the hub will not run it (stopped or destroyed hub) and, after
    // "Reply timeout" is logged, when f has not started within the reply timeout; a running f is
    // waited for. Once it has returned, f is never started. Before Start it waits for the hub thread,
    // so the main thread must not call it then.
    void DoVoidFuncSync(std::function<void()> f);
    void SetReplyTimeoutForTest(std::chrono::milliseconds timeout) { _replyTimeoutMs = timeout.count(); }
    size_t QueuedEventCountForTest() { return _eventQueue->GetQueuedCount(); }

    // The hub thread's id; 0 while it does not run.
    uint32_t GetHubThreadId() { return _eventQueue ? _eventQueue->GetThreadId() : 0; }
    const std::wstring& GetStorageDirectory() const { return _storageDirectory; }

    // The store: on the hub thread, and on the main thread before Start and after Stop.
    std::shared_ptr<Storage::IKeyStorage> _keyStorage;
    // The store for every other thread.
    std::shared_ptr<Storage::IKeyStorage> _keyStorageProxy;
    std::shared_ptr<Storage::IKeyStorageFiler> _keyStorageFiler;
    std::shared_ptr<Storage::IKeyStorageLogger> _keyStorageLogger;
    // Filled by the derived hub's Init; the hub owns the controllers.
    std::map<int32_t, BaseController*> _controllers;

protected:
    void OnQueueThreadStart();
    void RunDoVoidFunc(const Sync::Event& event);

private:
    bool _OnHubThread();
    // Where the handler table may change: the hub thread, or any thread while the hub does not run.
    bool _OnHubThreadOrStopped();
    // Queues an event without a virtual call, so that the operation logger may post while a derived
    // hub is still being built or destroyed.
    void _Enqueue(const Sync::EventPtr& event);
    // Creates the directories and hands the store to the filer and the logger.
    void _SetUpStorage(const BaseBrainConfig& config);

    std::shared_ptr<IDebugLog> _log;
    std::unique_ptr<Sync::IEventQueue> _eventQueue;
    std::wstring _storageDirectory;
    int64_t _storageIndex = 0;
    std::map<uint32_t, std::vector<Sync::EventHandler>> _handlers;
    std::atomic<int64_t> _replyTimeoutMs{kReplyTimeout.count()};
};

} // namespace Core
