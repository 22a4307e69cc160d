/*
 * Moves whole periods of bytes through the period callback, either on the thread that calls Step
 * or on a clock thread launched by Start. Both ways end in _MovePeriod, which copies what it needs
 * under _mutex, runs the callback with _mutex free, then locks again to record the result. Open
 * stores the format and the callback, so it has to come before Start; Stop ends the movement
 * before Close drops the callback. The condition variable _changed reports both a finished period
 * and a stop.
 */
#include "support/virtual_wave_device.h"

#include <algorithm>
#include <cerrno>

namespace test {

VirtualWaveDevice::VirtualWaveDevice(Media::WaveDirection direction, VirtualWaveOptions options,
                                     std::wstring name)
    : _direction(direction), _options(options), _name(std::move(name)) {}

ErrInfo VirtualWaveDevice::Open(const Media::WaveFormat& format, Media::WavePeriodCallback callback) {
    ErrInfo result = ERR_INFO("test::VirtualWaveDevice::Open");
    cmn::LockGuard lock(_mutex);
    if (_open)
        return result.SetErrStr(Media::WaveDeviceErrorText(_name, L"Device is already open"));
    // Nothing has been assigned yet, so a refused format leaves the device closed with its earlier
    // records intact.
    if (!format.IsValid() || (format.IsFloat() && !_options.acceptsFloat))
        return result.SetSysError(EINVAL, Media::WaveDeviceErrorText(_name, L"Invalid argument"));
    _open = true;
    _format = format;
    _callback = std::move(callback);
    // The records restart with each open, but _captureQueue is kept: bytes queued before Open are
    // still handed out.
    _played.clear();
    _periods = 0;
    ++_openCount;
    return result;
}

ErrInfo VirtualWaveDevice::Start() {
    ErrInfo result = ERR_INFO("test::VirtualWaveDevice::Start");
    {
        cmn::LockGuard lock(_mutex);
        if (!_open)
            return result.SetErrStr(Media::WaveDeviceErrorText(_name, L"Device is not open"));
        // A repeated Start succeeds without reaching the thread assignment below, which would
        // terminate the program if _clock were still joinable.
        if (_started)
            return result;
        _started = true;
    }
    if (_options.paced)
        _clock = std::thread(&VirtualWaveDevice::_RunClock, this);
    return result;
}

ErrInfo VirtualWaveDevice::Stop() {
    {
        // Same lock order as in Step, _stepMutex before _mutex; the reverse order could deadlock
        // the two.
        cmn::LockGuard step(_stepMutex);
        cmn::LockGuard lock(_mutex);
        _started = false;
    }
    _changed.notify_all();
    // Joins with no lock held, because the clock thread needs _mutex to finish its period and to
    // see the cleared flag.
    if (_clock.joinable())
        _clock.join();
    return ERR_INFO("test::VirtualWaveDevice::Stop");
}

void VirtualWaveDevice::Close() {
    Stop().SetChecked();
    cmn::LockGuard lock(_mutex);
    _open = false;
    _callback = nullptr;
}

bool VirtualWaveDevice::IsOpen() const {
    cmn::LockGuard lock(_mutex);
    return _open;
}

bool VirtualWaveDevice::IsStarted() const {
    cmn::LockGuard lock(_mutex);
    return _started;
}

bool VirtualWaveDevice::Step() {
    cmn::LockGuard step(_stepMutex);
    {
        cmn::LockGuard lock(_mutex);
        if (!_started || _options.paced)
            return false;
    }
    _MovePeriod();
    return true;
}

void VirtualWaveDevice::QueueCapture(const std::vector<uint8_t>& bytes) {
    cmn::LockGuard lock(_mutex);
    _captureQueue.insert(_captureQueue.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> VirtualWaveDevice::Played() {
    cmn::LockGuard lock(_mutex);
    return _played;
}

size_t VirtualWaveDevice::Periods() {
    cmn::LockGuard lock(_mutex);
    return _periods;
}

bool VirtualWaveDevice::WaitForPeriods(size_t count, std::chrono::milliseconds deadline) {
    cmn::UniqueLock lock(_mutex);
    return _changed.wait_for(lock.Std(), deadline, [&]() REQUIRES(_mutex) { return _periods >= count; });
}

Media::WaveFormat VirtualWaveDevice::OpenedFormat() {
    cmn::LockGuard lock(_mutex);
    return _format;
}

int VirtualWaveDevice::OpenCount() {
    cmn::LockGuard lock(_mutex);
    return _openCount;
}

std::chrono::steady_clock::duration VirtualWaveDevice::PeriodInterval() {
    cmn::LockGuard lock(_mutex);
    const std::chrono::duration<double, std::milli> nominal(_format.periodMs);
    // A nominal 20 ms at rateFactor 1.001 gives about 19.98 ms.
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(nominal / _options.rateFactor);
}

void VirtualWaveDevice::_MovePeriod() {
    std::vector<uint8_t> data;
    Media::WavePeriodCallback callback;
    {
        cmn::LockGuard lock(_mutex);
        // The zeros are the silence: with 3 bytes queued and a period of 8, the last 5 stay zero.
        data.assign(_format.PeriodBytes(), 0);
        if (_direction == Media::WaveDirection::Capture) {
            const size_t taken = std::min(data.size(), _captureQueue.size());
            std::copy_n(_captureQueue.begin(), taken, data.begin());
            _captureQueue.erase(_captureQueue.begin(), _captureQueue.begin() + static_cast<ptrdiff_t>(taken));
        }
        // The callback is copied so that it can run unlocked and may itself call methods that take
        // _mutex.
        callback = _callback;
    }
    if (callback)
        callback(data.data(), data.size());
    {
        cmn::LockGuard lock(_mutex);
        if (_direction == Media::WaveDirection::Playback)
            _played.insert(_played.end(), data.begin(), data.end());
        ++_periods;
    }
    _changed.notify_all();
}

void VirtualWaveDevice::_RunClock() {
    const std::chrono::steady_clock::duration interval = PeriodInterval();
    uint32_t prefill = 0;
    {
        cmn::LockGuard lock(_mutex);
        if (_direction == Media::WaveDirection::Playback)
            prefill = _format.periods;
    }
    for (uint32_t i = 0; i < prefill && IsStarted(); ++i)
        _MovePeriod();
    const auto start = std::chrono::steady_clock::now();
    for (int64_t k = 1;; ++k) {
        {
            cmn::UniqueLock lock(_mutex);
            // Deadlines count from start, so lateness does not add up: at 20 ms the third period
            // is due at 60 ms even if the second ran late. Only a stop makes the predicate true
            // and ends the thread.
            if (_changed.wait_until(lock.Std(), start + k * interval,
                                    [&]() REQUIRES(_mutex) { return !_started; }))
                return;
        }
        _MovePeriod();
    }
}

} // namespace test
