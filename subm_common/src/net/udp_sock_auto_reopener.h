#pragma once

#include "cmn/mutex.h"
#include "cmn/thread_annotations.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace Network {

class UdpSockAuto;

// The process-wide re-open list and its thread, started before main and joined at process exit; wrappers
// still waiting then are closed, not retried.
// The list mutex is taken before a wrapper's state lock and any socket lock, never after them.
class UdpSockAutoReopener {
public:
    static constexpr uint32_t kRetryPeriodMs = 500;

    static UdpSockAutoReopener& Instance();
    ~UdpSockAutoReopener();

    // Appends the wrapper and sets its queued flag, both under the list mutex.
    void Add(std::weak_ptr<UdpSockAuto> wrapper, std::atomic<bool>& queued) EXCLUDES(_mutex);
    size_t GetQueuedCount() EXCLUDES(_mutex);

private:
    UdpSockAutoReopener();
    void _ThreadProc() EXCLUDES(_mutex);
    void _Pass() REQUIRES(_mutex);

    std::vector<std::weak_ptr<UdpSockAuto>> _list GUARDED_BY(_mutex);
    cmn::Mutex _mutex;
    std::condition_variable _wake;
    bool _stop GUARDED_BY(_mutex) = false;
    std::thread _thread;
};

} // namespace Network
