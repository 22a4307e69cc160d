/*
 * Puts impulses into captured audio and finds them again in played audio, noting both times in a
 * shared MarkerLog. Open wraps the caller's callback: on capture _Mark runs first, so the callback
 * receives the marked period; on playback _Listen runs last, once the callback has filled it.
 */
#include "marker_device.h"

#include <algorithm>
#include <cstring>

namespace voicebench {

void MarkerLog::Injected(double atMs) {
    cmn::LockGuard lock(_mutex);
    _injected.push_back(atMs);
}

void MarkerLog::HeardAt(double atMs, size_t sample) {
    cmn::LockGuard lock(_mutex);
    _heard.push_back({atMs, sample});
}

std::vector<double> MarkerLog::InjectedTimes() {
    cmn::LockGuard lock(_mutex);
    return _injected;
}

std::vector<MarkerLog::Heard> MarkerLog::HeardTimes() {
    cmn::LockGuard lock(_mutex);
    return _heard;
}

MarkerDevice::MarkerDevice(std::shared_ptr<Media::IWaveDevice> inner, MarkerLog& log, NowMs now,
                           MarkerPlan plan)
    : _inner(std::move(inner)), _log(log), _now(std::move(now)), _plan(plan) {}

ErrInfo MarkerDevice::Open(const Media::WaveFormat& format, Media::WavePeriodCallback callback) {
    _float = format.IsFloat() && format.channels == 1;
    _period = 0;
    // A missing callback is passed on as it is, since a wrapper would call an empty function.
    if (!callback)
        return _inner->Open(format, std::move(callback));
    if (Direction() == Media::WaveDirection::Capture)
        return _inner->Open(format, [this, callback](uint8_t* data, size_t bytes) {
            _Mark(data, bytes);
            callback(data, bytes);
        });
    return _inner->Open(format, [this, callback](uint8_t* data, size_t bytes) {
        callback(data, bytes);
        _Listen(data, bytes);
    });
}

void MarkerDevice::_Mark(uint8_t* data, size_t bytes) {
    const uint64_t period = _period++;
    if (!_float || bytes < sizeof(float))
        return;
    std::fill(data, data + bytes, uint8_t{0});
    // With a warmup of 50 and a marker every 25, periods 50, 75 and 100 are marked. Testing the
    // warmup first keeps the unsigned subtraction from wrapping; everyPeriods must not be 0.
    if (period < _plan.warmupPeriods || (period - _plan.warmupPeriods) % _plan.everyPeriods != 0)
        return;
    std::memcpy(data, &kMarker, sizeof(float));
    _log.Injected(_now());
}

void MarkerDevice::_Listen(const uint8_t* data, size_t bytes) {
    if (!_float)
        return;
    // Stops at the first sample above kFound, so a period gives at most one entry. A hit at byte
    // 640 is sample 160.
    for (size_t i = 0; i + sizeof(float) <= bytes; i += sizeof(float)) {
        float v = 0;
        std::memcpy(&v, data + i, sizeof(float));
        if (v > kFound) {
            _log.HeardAt(_now(), i / sizeof(float));
            return;
        }
    }
}

} // namespace voicebench
