/*
 * Builds voice clients whose writer and reader get their devices from two virtual factories, one
 * for playback and one for capture. The factories belong to this object, so a test can fetch the
 * same devices by name and drive them while the client uses them.
 */
#include "support/virtual_voice_client.h"

#include "media/audio_reader.h"
#include "media/audio_writer.h"

namespace brvtest {

VirtualVoiceDevices::VirtualVoiceDevices(test::VirtualWaveOptions options)
    : _capture(options), _playback(options) {}

test::VirtualWaveOptions VirtualVoiceDevices::Paced() {
    test::VirtualWaveOptions options;
    options.paced = true;
    return options;
}

Media::WaveDeviceFactory VirtualVoiceDevices::_Wrapped(Media::WaveDeviceFactory factory,
                                                       const WaveDeviceWrap& wrap) {
    // Calling an empty std::function throws, so without a wrap the factory is returned unchanged.
    if (!wrap)
        return factory;
    return [factory = std::move(factory), wrap](Media::WaveDirection direction, const std::wstring& name) {
        return wrap(factory(direction, name));
    };
}

std::unique_ptr<Media::DesktopRtpAudioClient> VirtualVoiceDevices::MakeClient(const WaveDeviceWrap& wrap) {
    auto writer = std::make_unique<Media::WaveAudioWriter>(_Wrapped(_playback.Factory(), wrap), _hints);
    auto streamManager = Media::CreateStreamAudioManager();
    // The pointer must be taken before streamManager is moved into the client, which then owns the
    // manager. The next MakeClient overwrites it.
    _streamManager = streamManager.get();
    auto reader = std::make_unique<Media::WaveAudioReader>(_Wrapped(_capture.Factory(), wrap), _hints);
    return std::make_unique<Media::DesktopRtpAudioClient>(std::move(writer), std::move(streamManager),
                                                          std::move(reader));
}

std::shared_ptr<test::VirtualWaveDevice> VirtualVoiceDevices::Capture(const wchar_t* name) {
    return _capture.Device(name);
}

std::shared_ptr<test::VirtualWaveDevice> VirtualVoiceDevices::Playback(const wchar_t* name) {
    return _playback.Device(name);
}

} // namespace brvtest
