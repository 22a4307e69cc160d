#pragma once

#include "media/desktop_rtp_audio_client.h"
#include "media/wave_device.h"
#include "support/fixed_device_hints.h"
#include "support/virtual_wave_factory.h"

#include <functional>
#include <memory>

namespace brvtest {

// Wraps each device a reader or writer makes, e.g. to watch its periods.
using WaveDeviceWrap =
    std::function<std::shared_ptr<Media::IWaveDevice>(std::shared_ptr<Media::IWaveDevice>)>;

// Virtual capture and playback devices (paced by their own clocks unless told otherwise) and voice clients
// that open them by name, "Default" included. Must outlive every client it made.
class VirtualVoiceDevices {
public:
    static constexpr wchar_t kDefault[] = L"Default";

    explicit VirtualVoiceDevices(test::VirtualWaveOptions options = Paced());
    static test::VirtualWaveOptions Paced();

    // A client whose reader and writer use these devices, each passed through wrap when it is set.
    std::unique_ptr<Media::DesktopRtpAudioClient> MakeClient(const WaveDeviceWrap& wrap = {});
    // The newest device of the name; null when none was made.
    std::shared_ptr<test::VirtualWaveDevice> Capture(const wchar_t* name = kDefault);
    std::shared_ptr<test::VirtualWaveDevice> Playback(const wchar_t* name = kDefault);
    // The stream manager of the newest client; valid while that client lives.
    Media::StreamAudioManager* StreamManager() const { return _streamManager; }

private:
    static Media::WaveDeviceFactory _Wrapped(Media::WaveDeviceFactory factory, const WaveDeviceWrap& wrap);

    test::VirtualWaveFactory _capture;
    test::VirtualWaveFactory _playback;
    test::FixedDeviceHints _hints{{}};
    Media::StreamAudioManager* _streamManager = nullptr;
};

} // namespace brvtest
