/*
 * Turns each captured device period into 32-bit float samples and passes them to the data
 * callback. Init picks the device format and sizes the scratch buffer, and the device's thread
 * then enters at _OnPeriod, which uses both without taking _lock. That works because format,
 * buffer and callback change only while the device is stopped.
 */
#include "media/audio_reader.h"

#include "cmn/dcheck.h"
#include "media/convert_samples.h"

#include <algorithm>

namespace Media {
namespace {

constexpr WaveEndpointTexts kReaderTexts{"Media::WaveAudioReader::Init",
                                         "Media::WaveAudioReader::Start",
                                         "Media::WaveAudioReader::Stop",
                                         "Media::WaveAudioReader::SetDevice",
                                         L"waveInOpen",
                                         L"waveInStart",
                                         L"waveInReset",
                                         L"WaveIn"};

constexpr int kFloatBits = 32;

} // namespace

WaveAudioReader::WaveAudioReader(WaveDeviceFactory factory, IDeviceHintSource& hints)
    : WaveEndpoint(WaveDirection::Capture, kReaderTexts, std::move(factory), hints) {}

WaveAudioReader::~WaveAudioReader() {
    // Closed here and not left to the base class, because the device's thread may still be using
    // _scratch and _callback, which are destroyed before the base destructor runs.
    _CloseDevice();
}

ErrInfo WaveAudioReader::Init(const AudioFormat& format, uint32_t bufferMs) {
    cmn::LockGuard lock(_lock);
    return _Init(format, bufferMs);
}

ErrInfo WaveAudioReader::_Init(const AudioFormat& format, uint32_t bufferMs) {
    ErrInfo result = _ChooseFormat(format, bufferMs);
    if (!result.IsOk())
        return result;
    // Reached only on success, so a refused format leaves the period length and scratch buffer as
    // they were.
    _bufferMs = bufferMs;
    _scratch.assign(size_t{_deviceFormat.PeriodFrames()} * _deviceFormat.channels, 0.0f);
    return result;
}

bool WaveAudioReader::_HasFormat() const {
    return _requested.sampleRate != 0 && _requested.channels != 0 && _bufferMs != 0;
}

// Runs with _lock already held, hence _Init and not Init, which takes the lock itself.
ErrInfo WaveAudioReader::_Reinit() {
    return _Init(_requested, _bufferMs);
}

ErrInfo WaveAudioReader::Start() {
    cmn::LockGuard lock(_lock);
    return _Start();
}

ErrInfo WaveAudioReader::Stop() {
    cmn::LockGuard lock(_lock);
    return _Stop();
}

void WaveAudioReader::SetDataCallback(AudioDataCallback callback) {
    DCHECK(!_IsRunning());
    _callback = std::move(callback);
}

void WaveAudioReader::_OnPeriod(uint8_t* data, size_t bytes) {
    if (!_callback)
        return;
    const WaveFormat& format = _deviceFormat;
    // Bounded by both the data received and the room in _scratch; with a BlockAlign of 4, 1920
    // bytes hold 480 frames.
    const size_t frames = std::min<size_t>(bytes / format.BlockAlign(), format.PeriodFrames());
    // The callback gets the whole buffer even after a short period, so the unfilled tail must be
    // silence and not samples of the previous period.
    std::fill(_scratch.begin(), _scratch.end(), 0.0f);
    ConvertSamples(_scratch.data(), kFloatBits, true, data, static_cast<int>(format.BitsPerSample()),
                   format.IsFloat(), frames, static_cast<int>(format.channels));
    _callback(_scratch.data(), _scratch.size() * sizeof(float));
}

std::unique_ptr<IAudioReader> CreateAudioReader() {
    return std::make_unique<WaveAudioReader>(CreateSystemWaveDevice, SystemDeviceHints());
}

} // namespace Media
