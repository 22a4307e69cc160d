#pragma once

#include "cmn/named_mutex.h"
#include "cmn/thread_annotations.h"
#include "net/i_net_manager.h"
#include "platform/socket_poll.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class IDebugLog;

namespace Network {

// The socket manager. Any thread fills the pending lists under the reconfigure lock and wakes the
// event thread; only the event thread (and the destructor after it ended) touches the active list.
// Lock order: a socket's lock, then the reconfigure lock (owners create and destroy sockets from their
// callbacks); the reconfigure lock guards the pending lists only and is never held while a socket's lock
// is taken. Start, Stop and the destructor run on one controlling thread, never on the event thread.
class NetManager final : public INetManagerImpl {
public:
    static constexpr int kIdleWaitMs = 3000;

    NetManager(std::wstring name, bool startThread);
    ~NetManager() override;

    bool Start() override;
    void Stop() override;
    bool IsRunning() override { return _running.load(); }
    std::shared_ptr<IUdpSock> CreateUdpSocket() override EXCLUDES(_reconfigureMutex);
    std::shared_ptr<ITcpSock> CreateTcpSocket() override EXCLUDES(_reconfigureMutex);
    std::shared_ptr<ITcpListenSock> CreateServerSocket() override EXCLUDES(_reconfigureMutex);
    bool IsLogging() override { return _socketLogging; }
    bool IsOnEventThread() override { return _OnEventThread(); }

    const std::wstring& GetName() override { return _name; }
    bool IsSocketLogging() override { return _socketLogging; }
    void AddTcpConnectionSocket(std::shared_ptr<BaseSock> socket) override EXCLUDES(_reconfigureMutex);
    bool SelectEvents(BaseSock* socket) override EXCLUDES(_reconfigureMutex);
    void Wake() override;
    void DestroySocket(BaseSock* socket) override EXCLUDES(_reconfigureMutex);

    // Passes of the event thread over its sockets, and the number of active sockets.
    uint64_t GetPassCount() const { return _passes.load(); }
    size_t GetActiveCount() const { return _activeCount.load(); }
    // Runs on the event thread just before it takes a socket's lock to stop waiting for that socket.
    void SetDeselectHookForTest(std::function<void()> hook) EXCLUDES(_reconfigureMutex);

private:
    void _Process() EXCLUDES(_reconfigureMutex);
    // Applies the pending lists; false when nothing was pending.
    bool _Reconfigure() EXCLUDES(_reconfigureMutex);
    void _PollActive(int timeoutMs);
    bool _HandleSocketEvents(BaseSock& socket, const os::PollEntry& polled, uint64_t selection)
        EXCLUDES(_reconfigureMutex);
    void _Register(std::shared_ptr<BaseSock> socket, const std::wstring& line) EXCLUDES(_reconfigureMutex);
    void _DropAll() EXCLUDES(_reconfigureMutex);
    void _Deselect(BaseSock& socket, const std::function<void()>& hook) EXCLUDES(_reconfigureMutex);
    bool _OnEventThread() const;

    std::shared_ptr<IDebugLog> _log;
    bool _socketLogging = false;
    std::thread _thread;
    std::atomic<std::thread::id> _eventThreadId{}; // while _Process runs
    const std::wstring _name;
    std::atomic<bool> _running{false};
    os::PollEvent _event;
    std::vector<std::shared_ptr<BaseSock>> _active; // event thread only (the destructor after it ended)
    std::vector<os::PollEntry> _polled;             // parallel to _active, event thread only
    std::vector<uint64_t> _polledSelection;         // each socket's selection when it was polled
    cmn::NamedMutex _reconfigureMutex{L"NetManager::ReconfigureMutex"};
    std::vector<std::shared_ptr<BaseSock>> _pendingAdd GUARDED_BY(_reconfigureMutex);
    std::vector<uint64_t> _pendingRemove GUARDED_BY(_reconfigureMutex); // socket serials
    std::atomic<bool> _pending{false}; // set under the lock; read without it first
    std::function<void()> _deselectHookForTest GUARDED_BY(_reconfigureMutex);
    std::atomic<uint64_t> _passes{0};
    std::atomic<size_t> _activeCount{0};
};

} // namespace Network
