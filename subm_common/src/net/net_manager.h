#pragma once

#include "cmn/named_mutex.h"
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
// is taken.
class NetManager final : public INetManagerImpl {
public:
    static constexpr int kIdleWaitMs = 3000;

    NetManager(std::wstring name, bool startThread);
    ~NetManager() override;

    bool Start() override;
    void Stop() override;
    bool IsRunning() override { return _running.load(); }
    std::shared_ptr<IUdpSock> CreateUdpSocket() override;
    std::shared_ptr<ITcpSock> CreateTcpSocket() override;
    std::shared_ptr<ITcpListenSock> CreateServerSocket() override;
    bool IsLogging() override { return _socketLogging; }

    const std::wstring& GetName() override { return _name; }
    bool IsSocketLogging() override { return _socketLogging; }
    void AddTcpConnectionSocket(std::shared_ptr<BaseSock> socket) override;
    bool SelectEvents(BaseSock* socket) override;
    void Wake() override;
    void DestroySocket(BaseSock* socket) override;

    // Passes of the event thread over its sockets, and the number of active sockets.
    uint64_t GetPassCount() const { return _passes.load(); }
    size_t GetActiveCount() const { return _activeCount.load(); }
    // Runs on the event thread just before it takes a socket's lock to stop waiting for that socket.
    void SetDeselectHookForTest(std::function<void()> hook);

private:
    void _Process();
    // Applies the pending lists; false when nothing was pending.
    bool _Reconfigure();
    void _PollActive(int timeoutMs);
    bool _HandleSocketEvents(BaseSock& socket, const os::PollEntry& polled, uint64_t selection);
    void _Register(std::shared_ptr<BaseSock> socket, const std::wstring& line);
    void _DropAll();
    void _Deselect(BaseSock& socket, const std::function<void()>& hook);

    std::shared_ptr<IDebugLog> _log;
    bool _socketLogging = false;
    std::thread _thread;
    const std::wstring _name;
    std::atomic<bool> _running{false};
    os::PollEvent _event;
    std::vector<std::shared_ptr<BaseSock>> _active;
    std::vector<os::PollEntry> _polled;     // parallel to _active, event thread only
    std::vector<uint64_t> _polledSelection; // each socket's selection when it was polled
    cmn::NamedMutex _reconfigureMutex{L"NetManager::ReconfigureMutex"};
    std::vector<std::shared_ptr<BaseSock>> _pendingAdd;
    std::vector<uint64_t> _pendingRemove; // socket serials
    std::atomic<bool> _pending{false};
    std::function<void()> _deselectHookForTest; // under the reconfigure lock
    std::atomic<uint64_t> _passes{0};
    std::atomic<size_t> _activeCount{0};
};

} // namespace Network
