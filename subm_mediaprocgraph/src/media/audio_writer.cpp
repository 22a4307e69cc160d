/*
 * Decouples the thread that produces samples from the device's thread that plays them, with a
 * FrameFifo of 1 ms frames in between. Write cuts its input into frames and queues them; _OnPeriod
 * takes them out, converts them to the device format and fills the period. Init creates the queue
 * and must succeed before sound can pass. _queueMutex guards the queue and _frame, and where both
 * locks are needed _lock is taken first.
 */
#include "media/audio_writer.h"

#include "cmn/dcheck.h"
#include "media/convert_samples.h"

#include <algorithm>

namespace Media {
namespace {

constexpr WaveEndpointTexts kWriterTexts{"Media::WaveAudioWriter::Init",
                                         "Media::WaveAudioWriter::Start",
                                         "Media::WaveAudioWriter::Stop",
                                         "Media::WaveAudioWriter::SetDevice",
                                         L"waveOutOpen",
                                         L"waveOutStart",
                                         L"waveOutReset",
                                         L"WaveOut"};

constexpr wchar_t kQueueSettingName[] = L"PlaybackQueueSizeMs";
constexpr uint32_t kMsPerSecond = 1000;
constexpr int kFloatBits = 32;

// Samples of all channels in one 1 ms frame.
size_t FrameSamples(const AudioFormat& format) {
    // 48000 Hz stereo gives 48 * 2 = 96 samples. A rate below 1000 gives 0, which Write and
    // _OnPeriod both treat as nothing to do.
    return size_t{format.sampleRate / kMsPerSecond} * format.channels;
}

} // namespace

WaveAudioWriter::WaveAudioWriter(WaveDeviceFactory factory, IDeviceHintSource& hints)
    : WaveEndpoint(WaveDirection::Playback, kWriterTexts, std::move(factory), hints) {}

WaveAudioWriter::~WaveAudioWriter() {
    // Must happen while _queue and _frame still exist, since the device's thread uses them in
    // _OnPeriod.
    _CloseDevice();
}

ErrInfo WaveAudioWriter::Init(const AudioFormat& format, uint32_t fifoMs, uint32_t bufferMs) {
    cmn::LockGuard lock(_lock);
    ErrInfo result = _ChooseFormat(format, bufferMs);
    if (!result.IsOk())
        return result;
    _fifoMs = fifoMs;
    _bufferMs = bufferMs;
    const size_t frameSamples = FrameSamples(format);
    // Built before _queueMutex is taken, so that the allocation does not hold up a concurrent
    // Write.
    auto queue = std::make_unique<FrameFifo>(frameSamples, FrameQueueDepth(fifoMs, kQueueSettingName));
    cmn::LockGuard queueLock(_queueMutex);
    // Queue and _frame change under one lock, so their frame sizes agree whenever another thread
    // looks.
    _queue = std::move(queue);
    _frame.assign(frameSamples, 0.0f);
    return result;
}

bool WaveAudioWriter::_HasFormat() const {
    return _requested.sampleRate != 0 && _requested.channels != 0 && _bufferMs != 0 && _fifoMs != 0;
}

ErrInfo WaveAudioWriter::_Reinit() {
    // Rate, channels and depth stay, and so does the queue that Write may be filling.
    return _ChooseFormat(_requested, _bufferMs);
}

ErrInfo WaveAudioWriter::Start() {
    cmn::LockGuard lock(_lock);
    return _Start();
}

ErrInfo WaveAudioWriter::Stop() {
    cmn::LockGuard lock(_lock);
    return _Stop();
}

void WaveAudioWriter::Write(const void* samples, size_t bytes) {
    const float* next = static_cast<const float*>(samples);
    size_t left = bytes / sizeof(float);
    cmn::LockGuard lock(_queueMutex);
    // A frame size of 0 would make count 0 below and the loop endless.
    if (!_queue || _queue->FrameSamples() == 0)
        return;
    while (left != 0) {
        // With 96 samples per frame, 250 samples become two full frames and one of 58, which the
        // queue pads with zeros to a whole frame.
        const size_t count = std::min(left, _queue->FrameSamples());
        _queue->Write(next, count); // a full queue drops the frame
        next += count;
        left -= count;
    }
}

void WaveAudioWriter::_OnPeriod(uint8_t* data, size_t bytes) {
    const WaveFormat& format = _deviceFormat;
    const size_t blockAlign = format.BlockAlign();
    const size_t totalFrames = std::min<size_t>(bytes / blockAlign, format.PeriodFrames());
    // Held for the whole period, so the queue cannot be replaced between two of its frames.
    cmn::LockGuard lock(_queueMutex);
    if (!_queue || _frame.empty())
        return; // data stays silence
    const size_t framesPerMs = _frame.size() / format.channels;
    for (size_t done = 0; done < totalFrames;) {
        // A period of 480 frames at 48 frames per ms takes ten queue reads; the last step is
        // shorter when the period is not a multiple.
        const size_t frames = std::min(framesPerMs, totalFrames - done);
        // Read leaves the buffer untouched when the queue is empty, so without this the previous
        // millisecond would be played again.
        std::fill(_frame.begin(), _frame.end(), 0.0f);
        _queue->Read(_frame.data(), frames * format.channels); // an empty queue leaves silence
        ConvertSamples(data + done * blockAlign, static_cast<int>(format.BitsPerSample()), format.IsFloat(),
                       _frame.data(), kFloatBits, true, frames, static_cast<int>(format.channels));
        done += frames;
    }
}

std::unique_ptr<IAudioWriter> CreateAudioWriter() {
    return std::make_unique<WaveAudioWriter>(CreateSystemWaveDevice, SystemDeviceHints());
}

} // namespace Media
