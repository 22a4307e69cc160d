/*
 * Drives one audio device of a fixed direction: a format is probed and stored, the device is
 * opened with it and started, and a change of device repeats this on the new one. _ChooseFormat
 * has to store a format before _Start, because _Start opens the device with what is stored.
 * _running and _deviceOpen together tell _Stop what there is to undo.
 */
#include "media/wave_endpoint.h"

#include "cmn/dcheck.h"

#include <string>

namespace Media {
namespace {

constexpr uint32_t kChainFloatBits = 32;

} // namespace

WaveEndpoint::WaveEndpoint(WaveDirection direction, const WaveEndpointTexts& texts, WaveDeviceFactory factory,
                           IDeviceHintSource& hints)
    : _direction(direction), _texts(texts), _factory(std::move(factory)), _hints(hints),
      _device(_factory(direction, AudioDevice::kDefaultName)) {
    DCHECK(_device);
}

ErrInfo WaveEndpoint::_Error(const char* origin, const std::wstring& call, ErrInfo& deviceResult) const {
    // Marked before the text is copied, so the device's own result is not logged as well as the
    // one built here.
    deviceResult.SetChecked();
    ErrInfo result = ErrInfo(origin, __FILE__, __LINE__);
    result.SetErrStr(call + L" Error: " + deviceResult.GetErrStr());
    return result;
}

ErrInfo WaveEndpoint::_ChooseFormat(const AudioFormat& format, uint32_t bufferMs) {
    DCHECK(!_running);
    ErrInfo refusal = ERR_INFO("Media::WaveEndpoint::_ChooseFormat");
    WaveFormat chosen = ChooseWaveFormat(*_device, format.sampleRate, format.channels, refusal);
    if (!refusal.IsOk()) {
        // Nobody examines it: dropped, it reaches the debug log.
        _Error(_texts.initOrigin, std::wstring(L"GetBitFormatSupported(). ") + _texts.openCall, refusal);
    } else if (format.bitsPerSample != kChainFloatBits) {
        return ErrInfo(_texts.initOrigin, __FILE__, __LINE__).SetErrStr(L"Not supported yet");
    }
    // The probe is not given a length, so the period is filled in afterwards; a length out of
    // range comes to light when the device is opened.
    chosen.periodMs = bufferMs;
    _deviceFormat = chosen;
    _requested = format;
    return ErrInfo(_texts.initOrigin, __FILE__, __LINE__);
}

ErrInfo WaveEndpoint::_Start() {
    ErrInfo result(_texts.startOrigin, __FILE__, __LINE__);
    if (_running)
        return result;
    ErrInfo opened =
        _device->Open(_deviceFormat, [this](uint8_t* data, size_t bytes) { _OnPeriod(data, bytes); });
    // _running is still false here, so after a failed open _Stop has nothing to do and _Start can
    // be tried again.
    if (!opened.IsOk())
        return _Error(_texts.startOrigin, std::wstring(L"Start(). ") + _texts.openCall, opened);
    _deviceOpen = true;
    // From here on a failure leaves the object running: Stop cleans up.
    _running = true;
    ErrInfo started = _device->Start();
    if (!started.IsOk())
        return _Error(_texts.startOrigin, std::wstring(L"Start(). ") + _texts.startCall, started);
    return result;
}

ErrInfo WaveEndpoint::_Stop() {
    ErrInfo result(_texts.stopOrigin, __FILE__, __LINE__);
    if (!_running)
        return result;
    _running = false;
    if (!_deviceOpen)
        return result.SetErrStr(std::wstring(L"Stop(). ") + _texts.handleName +
                                L" handle was not initialized");
    // The outcome is kept until the device is closed, so a failed stop still releases it.
    ErrInfo stopped = _device->Stop();
    _device->Close();
    _deviceOpen = false;
    if (!stopped.IsOk())
        return _Error(_texts.stopOrigin, std::wstring(L"Stop(). ") + _texts.resetCall, stopped);
    return result;
}

ErrInfo WaveEndpoint::_SetDevice(const AudioDevice& device) {
    // Looked up before the lock is taken, so a slow device listing does not hold up the other
    // calls.
    const std::wstring name = FindWaveDeviceName(_direction, device.Id, _hints);
    cmn::LockGuard lock(_lock);
    // Also true when the last start failed after the open, so choosing another device tries the
    // start again.
    const bool wasRunning = _running;
    if (wasRunning)
        _Stop(); // dropped: a failure reaches the debug log
    _device = _factory(_direction, name);
    DCHECK(_device);
    // Must come before _Start: the new device may refuse the sample format stored for the old one.
    if (_HasFormat())
        _Reinit();
    if (wasRunning)
        return _Start();
    return ErrInfo(_texts.setDeviceOrigin, __FILE__, __LINE__);
}

void WaveEndpoint::_CloseDevice() {
    cmn::LockGuard lock(_lock);
    _running = false;
    _device->Close();
    _deviceOpen = false;
}

} // namespace Media
