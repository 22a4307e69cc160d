/*
 * Pairs up the arrivals of a key: the first stores its time in _seen, the second removes the entry
 * and is reported as the copy, and a third would start a new pair. Purging clears out keys whose
 * copy did not come in time.
 */
#include "client/json_msg_filter.h"

#include "env/environment.h"
#include "os/ticks.h"
#include "text/format.h"

namespace BrvClient {

JsonMsgFilter::JsonMsgFilter(int64_t periodMs, Clock clock)
    : _periodMs(periodMs), _log(GetEnvironment()->GetLog()),
      _clock(clock ? std::move(clock) : Clock(os::NowMilliseconds)) {}

bool JsonMsgFilter::IsDuplicate(const std::wstring& key) {
    if (!_enabled)
        return false;
    std::lock_guard guard(_lock);
    const int64_t now = _clock();
    if (const auto found = _seen.find(key); found != _seen.end()) {
        // With a period of 10000, a key seen at 1000 is a copy at 10999 but new at 11000; it is
        // then stored again with the new time.
        const bool fresh = now - found->second < _periodMs;
        _seen.erase(found);
        // A key that outlived the period belongs to another message (a sender that numbers anew).
        if (fresh)
            return true;
    }
    _Purge(now);
    _seen[key] = now;
    return false;
}

size_t JsonMsgFilter::RememberedCount() {
    std::lock_guard guard(_lock);
    return _seen.size();
}

void JsonMsgFilter::_Purge(int64_t now) {
    if (!_purgeStarted) {
        _purgeStarted = true;
        _lastPurge = now;
        return;
    }
    if (now - _lastPurge < _periodMs)
        return;
    if (!_seen.empty() && _log && _log->GetLoggingLevel() >= 1)
        _log->Write(
            Format(L"JsonMsgFilter: expected %d messages to be duplicated but they weren't, queue cleared",
                   static_cast<int32_t>(_seen.size())));
    std::erase_if(_seen, [&](const auto& entry) { return now - entry.second >= _periodMs; });
    _lastPurge = now;
}

} // namespace BrvClient
