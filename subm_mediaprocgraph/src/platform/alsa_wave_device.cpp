/*
 * Plays or captures audio through ALSA, with a thread per started device that exchanges whole
 * periods with a callback. Open configures the PCM and creates the eventfd, Start launches the
 * thread, Stop joins it and makes the PCM ready for another Start, and Close undoes all of it. The
 * thread alternates between _Transfer, which moves what it can, and _Wait, which sleeps until
 * there is more to move. The PCM, format, callback and period buffer are shared without a lock, so
 * they are changed only while no thread runs.
 */
#include "env/environment.h"
#include "log/debug_log.h"
#include "media/wave_device.h"
#include "platform/alsa_messages.h"
#include "platform/system_error_text.h"
#include "text/utf8.h"

#include <alsa/asoundlib.h>
#include <atomic>
#include <cerrno>
#include <functional>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Media {
namespace {

constexpr char kDefaultPcm[] = "default";
// The device thread looks at its stop flag at least this often.
constexpr int kPollTimeoutMs = 500;
constexpr int kAllowResampling = 1;
// As the direction argument, zero asks for this very rate and not for one just above or below it.
constexpr int kExactValue = 0;
// Keeps snd_pcm_recover from printing its own message, since _Recover logs the error itself.
constexpr int kRecoverSilently = 1;

std::string AlsaPcmName(const std::wstring& name) {
    return name == AudioDevice::kDefaultName ? std::string(kDefaultPcm) : cmn::ToUtf8(name);
}

std::wstring AlsaText(int err) {
    return cmn::FromUtf8(snd_strerror(err));
}

void LogLine(const std::wstring& text) {
    if (std::shared_ptr<IDebugLog> log = GetEnvironment()->GetLog())
        log->Write(text);
}

// One ALSA call of a configuration sequence.
struct AlsaStep {
    const char* call;
    std::function<int()> run;
};

// Runs the steps in order; at the first failure, its ALSA error and the name of its call.
int RunSteps(const std::vector<AlsaStep>& steps, const char*& failedCall) {
    for (const AlsaStep& step : steps) {
        const int err = step.run();
        if (err < 0) {
            failedCall = step.call;
            return err;
        }
    }
    return 0;
}

// An ALSA PCM opened non-blocking. Its thread waits on the PCM's poll descriptors and on an eventfd
// that Stop signals, and moves one period per callback; the controlling thread never waits on the PCM.
class AlsaWaveDevice final : public IWaveDevice {
public:
    AlsaWaveDevice(WaveDirection direction, std::wstring name)
        : _direction(direction), _name(std::move(name)) {}
    // Joins the thread first; destroying a joinable std::thread would end the process.
    ~AlsaWaveDevice() override { Close(); }

    WaveDirection Direction() const override { return _direction; }
    const std::wstring& Name() const override { return _name; }
    ErrInfo Open(const WaveFormat& format, WavePeriodCallback callback) override;
    ErrInfo Start() override;
    ErrInfo Stop() override;
    void Close() override;
    bool IsOpen() const override { return _pcm != nullptr; }
    // Stays true after the thread has ended by itself on an error, until Stop joins it.
    bool IsStarted() const override { return _thread.joinable(); }

private:
    bool _IsCapture() const { return _direction == WaveDirection::Capture; }
    ErrInfo& _AlsaFailure(ErrInfo& result, int err, const char* call) const;
    int _Configure(const WaveFormat& format, const char*& failedCall);
    int _SetHardware(const WaveFormat& format, snd_pcm_uframes_t& bufferFrames, const char*& failedCall);
    int _SetSoftware(const WaveFormat& format, snd_pcm_uframes_t bufferFrames, const char*& failedCall);
    void _ClosePcm();

    void _Run();
    void _Wait(std::vector<pollfd>& fds, int pcmFds);
    // Moves every whole period the PCM has room or data for; an ALSA error when one fails.
    int _Transfer();
    int _MovePeriod();
    int _MoveFrames(uint8_t* data, snd_pcm_uframes_t frames);
    // Logs the xrun or failure and recovers from it; false when the device cannot go on.
    bool _Recover(int err);
    void _Wake();
    void _DrainWake();

    const WaveDirection _direction;
    const std::wstring _name;
    // Null means not open; the other calls test this before they touch the PCM.
    snd_pcm_t* _pcm = nullptr;
    WaveFormat _format;
    WavePeriodCallback _callback;
    // The device thread's period, in the device format.
    std::vector<uint8_t> _period;
    int _wakeFd = -1;
    std::atomic<bool> _stopping{false};
    std::thread _thread;
};

ErrInfo& AlsaWaveDevice::_AlsaFailure(ErrInfo& result, int err, const char* call) const {
    // ALSA returns negated errno values, so the sign is turned: -EBUSY is reported as EBUSY.
    return result.SetSysError(-err,
                              WaveDeviceErrorText(_name, AlsaText(err) + L" (" + cmn::FromUtf8(call) + L")"));
}

ErrInfo AlsaWaveDevice::Open(const WaveFormat& format, WavePeriodCallback callback) {
    ErrInfo result = ERR_INFO("Media::AlsaWaveDevice::Open");
    if (_pcm)
        return result.SetErrStr(WaveDeviceErrorText(_name, L"Device is already open"));
    if (!format.IsValid())
        return result.SetSysError(EINVAL, WaveDeviceErrorText(_name, L"Invalid format"));
    RouteAlsaMessagesToLog();
    const snd_pcm_stream_t stream = _IsCapture() ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
    // Non-blocking mode also makes the open fail at once when the device is busy, where it could
    // otherwise wait for its release.
    int err = snd_pcm_open(&_pcm, AlsaPcmName(_name).c_str(), stream, SND_PCM_NONBLOCK);
    if (err < 0) {
        _pcm = nullptr;
        return _AlsaFailure(result, err, "snd_pcm_open");
    }
    const char* failedCall = "";
    err = _Configure(format, failedCall);
    if (err < 0) {
        _ClosePcm();
        return _AlsaFailure(result, err, failedCall);
    }
    // The rate is read back from the installed configuration, because the callback's audio would
    // play at the wrong speed on any other. A nonzero dir means that the true rate is not exactly
    // the whole number in rate.
    unsigned int rate = 0;
    int dir = 0;
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_hw_params_current(_pcm, hw);
    if (snd_pcm_hw_params_get_rate(hw, &rate, &dir) < 0 || rate != format.sampleRate || dir != 0) {
        _ClosePcm();
        return result.SetSysError(
            EINVAL, WaveDeviceErrorText(_name, L"Runs at " + std::to_wstring(rate) + L" Hz instead of " +
                                                   std::to_wstring(format.sampleRate) + L" Hz"));
    }
    _wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (_wakeFd < 0) {
        // Saved first, because closing the PCM may overwrite errno.
        const int code = errno;
        _ClosePcm();
        return result.SetSysError(code, WaveDeviceErrorText(_name, os::GetSystemErrorText(code)));
    }
    _format = format;
    _callback = std::move(callback);
    // Sized once, so the device thread need not allocate for each period.
    _period.assign(format.PeriodBytes(), 0);
    return result;
}

// The hardware parameters go first, since the software parameters depend on the buffer size that
// the device grants. Preparing comes last and leaves the PCM ready to start.
int AlsaWaveDevice::_Configure(const WaveFormat& format, const char*& failedCall) {
    snd_pcm_uframes_t bufferFrames = 0;
    int err = _SetHardware(format, bufferFrames, failedCall);
    if (err < 0)
        return err;
    err = _SetSoftware(format, bufferFrames, failedCall);
    if (err < 0)
        return err;
    return RunSteps({{"snd_pcm_prepare", [&] { return snd_pcm_prepare(_pcm); }}}, failedCall);
}

int AlsaWaveDevice::_SetHardware(const WaveFormat& format, snd_pcm_uframes_t& bufferFrames,
                                 const char*& failedCall) {
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    const snd_pcm_format_t sampleFormat = format.IsFloat() ? SND_PCM_FORMAT_FLOAT_LE : SND_PCM_FORMAT_S16_LE;
    // Both sizes are requests that ALSA may change. At 48000 Hz, 20 ms and 4 periods they ask for
    // 960 and 3840 frames. The granted buffer size goes back to the caller, but transfers keep
    // using the format's own period.
    snd_pcm_uframes_t periodFrames = format.PeriodFrames();
    bufferFrames = periodFrames * format.periods;
    int dir = 0;
    // The first step opens the full range of configurations, each setter narrows it, and the last
    // step installs the result, so the order matters.
    const int err = RunSteps(
        {
            {"snd_pcm_hw_params_any", [&] { return snd_pcm_hw_params_any(_pcm, hw); }},
            {"snd_pcm_hw_params_set_access",
             [&] { return snd_pcm_hw_params_set_access(_pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED); }},
            {"snd_pcm_hw_params_set_format",
             [&] { return snd_pcm_hw_params_set_format(_pcm, hw, sampleFormat); }},
            {"snd_pcm_hw_params_set_channels",
             [&] { return snd_pcm_hw_params_set_channels(_pcm, hw, format.channels); }},
            {"snd_pcm_hw_params_set_rate_resample",
             [&] { return snd_pcm_hw_params_set_rate_resample(_pcm, hw, kAllowResampling); }},
            {"snd_pcm_hw_params_set_rate",
             [&] { return snd_pcm_hw_params_set_rate(_pcm, hw, format.sampleRate, kExactValue); }},
            {"snd_pcm_hw_params_set_period_size_near",
             [&] { return snd_pcm_hw_params_set_period_size_near(_pcm, hw, &periodFrames, &dir); }},
            {"snd_pcm_hw_params_set_buffer_size_near",
             [&] { return snd_pcm_hw_params_set_buffer_size_near(_pcm, hw, &bufferFrames); }},
            {"snd_pcm_hw_params", [&] { return snd_pcm_hw_params(_pcm, hw); }},
        },
        failedCall);
    if (err < 0)
        return err;
    // A buffer below one period could never offer a whole period, so _Transfer would wait for
    // ever.
    if (bufferFrames < format.PeriodFrames()) {
        failedCall = "snd_pcm_hw_params_set_buffer_size_near";
        return -EINVAL;
    }
    return 0;
}

int AlsaWaveDevice::_SetSoftware(const WaveFormat& format, snd_pcm_uframes_t bufferFrames,
                                 const char*& failedCall) {
    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    const snd_pcm_uframes_t periodFrames = format.PeriodFrames();
    // Playback starts once every whole period the buffer holds has been written.
    const snd_pcm_uframes_t startFrames = _IsCapture() ? 1 : bufferFrames / periodFrames * periodFrames;
    // avail_min lets poll report the PCM once a whole period can be moved, and not for less.
    return RunSteps(
        {
            {"snd_pcm_sw_params_current", [&] { return snd_pcm_sw_params_current(_pcm, sw); }},
            {"snd_pcm_sw_params_set_avail_min",
             [&] { return snd_pcm_sw_params_set_avail_min(_pcm, sw, periodFrames); }},
            {"snd_pcm_sw_params_set_start_threshold",
             [&] { return snd_pcm_sw_params_set_start_threshold(_pcm, sw, startFrames); }},
            {"snd_pcm_sw_params", [&] { return snd_pcm_sw_params(_pcm, sw); }},
        },
        failedCall);
}

// Also serves the failure paths of Open, where the eventfd may not exist yet. No device thread may
// be running.
void AlsaWaveDevice::_ClosePcm() {
    if (_pcm)
        snd_pcm_close(_pcm);
    _pcm = nullptr;
    if (_wakeFd >= 0)
        ::close(_wakeFd);
    _wakeFd = -1;
}

ErrInfo AlsaWaveDevice::Start() {
    ErrInfo result = ERR_INFO("Media::AlsaWaveDevice::Start");
    if (!_pcm)
        return result.SetErrStr(WaveDeviceErrorText(_name, L"Device is not open"));
    if (_thread.joinable())
        return result;
    // Capture needs an explicit start: _Transfer reads only after a period is available, and a
    // stream that is not running collects nothing. Playback starts by itself when the written
    // frames reach the start threshold.
    if (_IsCapture()) {
        const int err = snd_pcm_start(_pcm);
        if (err < 0)
            return _AlsaFailure(result, err, "snd_pcm_start");
    }
    // The last Stop left the flag set, and a new thread would leave its loop at once.
    _stopping = false;
    try {
        _thread = std::thread(&AlsaWaveDevice::_Run, this);
    } catch (const std::system_error& e) {
        // Takes a capture stream that already runs back to the prepared state, so Start can be
        // called again.
        snd_pcm_drop(_pcm);
        snd_pcm_prepare(_pcm);
        return result.SetSysError(e.code().value(), WaveDeviceErrorText(_name, cmn::FromUtf8(e.what())));
    }
    return result;
}

// Must not be called from the period callback, because the thread would then join itself. After a
// return from here no callback runs.
ErrInfo AlsaWaveDevice::Stop() {
    ErrInfo result = ERR_INFO("Media::AlsaWaveDevice::Stop");
    if (!_thread.joinable())
        return result;
    // The flag is set before the wake-up, so the thread finds it set when poll returns.
    _stopping = true;
    _Wake();
    _thread.join();
    // The thread never reads the eventfd. Left signalled, it would make every poll of the next run
    // return at once.
    _DrainWake();
    int err = snd_pcm_drop(_pcm);
    if (err < 0)
        return _AlsaFailure(result, err, "snd_pcm_drop");
    // A dropped PCM has to be prepared before it can start again.
    err = snd_pcm_prepare(_pcm);
    if (err < 0)
        return _AlsaFailure(result, err, "snd_pcm_prepare");
    return result;
}

void AlsaWaveDevice::Close() {
    if (!_pcm)
        return;
    // The thread uses the PCM and the eventfd, so it has to end before they are closed. A failure
    // to stop does not keep the device open.
    Stop().SetChecked();
    _ClosePcm();
    _callback = nullptr;
}

void AlsaWaveDevice::_Wake() {
    // An eventfd takes exactly eight bytes and adds the value to its counter, which makes it
    // readable.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(_wakeFd, &one, sizeof one);
}

void AlsaWaveDevice::_DrainWake() {
    uint64_t count = 0;
    // One read resets the whole counter; being non-blocking, it returns at once if nothing was
    // signalled.
    [[maybe_unused]] const ssize_t drained = ::read(_wakeFd, &count, sizeof count);
}

void AlsaWaveDevice::_Run() {
    const int pcmFds = snd_pcm_poll_descriptors_count(_pcm);
    if (pcmFds < 0) {
        LogLine(L"ALSA device '" + _name + L"': snd_pcm_poll_descriptors_count failed: " + AlsaText(pcmFds));
        return;
    }
    // The last entry is for the eventfd.
    std::vector<pollfd> fds(static_cast<size_t>(pcmFds) + 1);
    while (!_stopping) {
        // Transfers before the first wait, so playback fills its empty buffer and thereby starts.
        const int err = _Transfer();
        if (err < 0 && !_Recover(err))
            return;
        _Wait(fds, pcmFds);
    }
}

void AlsaWaveDevice::_Wait(std::vector<pollfd>& fds, int pcmFds) {
    snd_pcm_poll_descriptors(_pcm, fds.data(), static_cast<unsigned int>(pcmFds));
    fds.back() = {_wakeFd, POLLIN, 0};
    if (::poll(fds.data(), fds.size(), kPollTimeoutMs) <= 0)
        return;
    unsigned short revents = 0;
    // The events themselves are not needed, as _Transfer asks for the available frames, but some
    // PCM plugins clear their wake-up state in this call.
    snd_pcm_poll_descriptors_revents(_pcm, fds.data(), static_cast<unsigned int>(pcmFds), &revents);
}

int AlsaWaveDevice::_Transfer() {
    const snd_pcm_sframes_t periodFrames = _format.PeriodFrames();
    while (!_stopping) {
        // Counts frames to read for capture and free frames for playback. With 2000 available and
        // a period of 960, two periods are moved and the remaining 80 wait. An xrun shows up here
        // as a negative value.
        const snd_pcm_sframes_t avail = snd_pcm_avail_update(_pcm);
        if (avail < 0)
            return static_cast<int>(avail);
        if (avail < periodFrames)
            return 0;
        const int err = _MovePeriod();
        if (err == -EAGAIN)
            return 0;
        if (err < 0)
            return err;
    }
    return 0;
}

int AlsaWaveDevice::_MovePeriod() {
    uint8_t* data = _period.data();
    if (_IsCapture()) {
        const int err = _MoveFrames(data, _format.PeriodFrames());
        if (err == 0 && _callback)
            _callback(data, _period.size());
        return err;
    }
    // Zero is silence in both sample formats, so whatever the callback leaves unwritten plays as
    // silence and not as the previous period.
    std::fill(_period.begin(), _period.end(), 0);
    if (_callback)
        _callback(data, _period.size());
    return _MoveFrames(data, _format.PeriodFrames());
}

int AlsaWaveDevice::_MoveFrames(uint8_t* data, snd_pcm_uframes_t frames) {
    const size_t blockAlign = _format.BlockAlign();
    snd_pcm_uframes_t done = 0;
    // ALSA may move fewer frames than asked. After 400 of 960 stereo float frames, the next call
    // starts at byte 400 * 8 = 3200 and asks for 560.
    while (done < frames) {
        uint8_t* at = data + done * blockAlign;
        const snd_pcm_sframes_t moved =
            _IsCapture() ? snd_pcm_readi(_pcm, at, frames - done) : snd_pcm_writei(_pcm, at, frames - done);
        if (moved < 0)
            return static_cast<int>(moved);
        done += static_cast<snd_pcm_uframes_t>(moved);
    }
    return 0;
}

bool AlsaWaveDevice::_Recover(int err) {
    const std::wstring prefix = L"ALSA device '" + _name + (_IsCapture() ? L"' capture: " : L"' playback: ");
    LogLine(prefix + AlsaText(err) + L", recovering");
    int recovered = snd_pcm_recover(_pcm, err, kRecoverSilently);
    // After an overrun the PCM is only prepared, so capture has to be started again; playback
    // restarts once its buffer is refilled.
    if (recovered >= 0 && _IsCapture())
        recovered = snd_pcm_start(_pcm);
    if (recovered < 0) {
        // The thread ends after this, but the PCM stays open until Stop and Close are called.
        LogLine(prefix + L"cannot recover: " + AlsaText(recovered) + L"; no more periods until restarted");
        return false;
    }
    return true;
}

} // namespace

std::shared_ptr<IWaveDevice> CreateSystemWaveDevice(WaveDirection direction, const std::wstring& name) {
    return std::make_shared<AlsaWaveDevice>(direction, name);
}

} // namespace Media
