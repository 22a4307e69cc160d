#include "net/udp_sock_auto_reopener.h"

#include "env/environment.h"
#include "net/udp_sock_auto.h"

#include <chrono>

namespace Network {
namespace {

constexpr size_t kListReserve = 500;

// Made before main, so that its exit routine runs after every later one.
const bool kReopenerMade = (UdpSockAutoReopener::Instance(), true);

} // namespace

UdpSockAutoReopener& UdpSockAutoReopener::Instance() {
    static UdpSockAutoReopener reopener;
    return reopener;
}

UdpSockAutoReopener::UdpSockAutoReopener() {
    // The environment first: its exit work (writing the log's last lines) then runs after this thread ends.
    GetEnvironment();
    _list.reserve(kListReserve);
    _thread = std::thread([this] { _ThreadProc(); });
}

UdpSockAutoReopener::~UdpSockAutoReopener() {
    {
        cmn::LockGuard lock(_mutex);
        _stop = true;
    }
    _wake.notify_all();
    if (_thread.joinable())
        _thread.join();
    std::vector<std::shared_ptr<UdpSockAuto>> waiting;
    {
        cmn::LockGuard lock(_mutex);
        for (const std::weak_ptr<UdpSockAuto>& entry : _list)
            if (std::shared_ptr<UdpSockAuto> wrapper = entry.lock())
                waiting.push_back(std::move(wrapper));
        _list.clear();
    }
    // Wrappers still waiting hold only themselves: closing them lets them go.
    for (const std::shared_ptr<UdpSockAuto>& wrapper : waiting)
        wrapper->Close();
}

void UdpSockAutoReopener::Add(std::weak_ptr<UdpSockAuto> wrapper, std::atomic<bool>& queued) {
    cmn::LockGuard lock(_mutex);
    _list.push_back(std::move(wrapper));
    queued = true;
}

size_t UdpSockAutoReopener::GetQueuedCount() {
    cmn::LockGuard lock(_mutex);
    return _list.size();
}

void UdpSockAutoReopener::_ThreadProc() {
    cmn::UniqueLock lock(_mutex);
    while (!_stop) {
        const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRetryPeriodMs);
        _wake.wait_until(lock.Std(), due, [this]() REQUIRES(_mutex) { return _stop; });
        if (_stop)
            break;
        _Pass();
    }
}

void UdpSockAutoReopener::_Pass() {
    for (size_t i = 0; i < _list.size();) {
        bool done;
        {
            std::shared_ptr<UdpSockAuto> wrapper = _list[i].lock();
            done = !wrapper || wrapper->TryReopen();
        }
        if (done) {
            _list[i] = std::move(_list.back());
            _list.pop_back();
        } else {
            ++i;
        }
    }
}

} // namespace Network
