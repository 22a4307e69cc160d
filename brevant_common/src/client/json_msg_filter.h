#pragma once

#include "log/debug_log.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace BrvClient {

// Drops the second copy of a server message that arrives on two links. Remembers each key seen once
// for a period; a key older than that counts as new, and the remembered keys are purged at most once per
// period, when a new key arrives. IsDuplicate comes from the network event threads, SetEnabled from
// the server client's thread.
class JsonMsgFilter {
public:
    static constexpr int64_t kDefaultPeriodMs = 10000;
    // Milliseconds of a steady clock.
    using Clock = std::function<int64_t()>;

    explicit JsonMsgFilter(int64_t periodMs = kDefaultPeriodMs, Clock clock = nullptr);

    // True when the key was seen once within the period and not matched since; a match forgets it.
    bool IsDuplicate(const std::wstring& key);
    // Disabled, every key is new and nothing is remembered; the keys remembered so far stay.
    void SetEnabled(bool enabled) { _enabled = enabled; }
    bool IsEnabled() const { return _enabled; }
    size_t RememberedCount();

private:
    void _Purge(int64_t now);

    std::mutex _lock; // _seen and _lastPurge
    std::map<std::wstring, int64_t> _seen;
    const int64_t _periodMs;
    int64_t _lastPurge = 0;
    bool _purgeStarted = false;
    std::atomic<bool> _enabled{false};
    std::shared_ptr<IDebugLog> _log;
    Clock _clock;
};

} // namespace BrvClient
