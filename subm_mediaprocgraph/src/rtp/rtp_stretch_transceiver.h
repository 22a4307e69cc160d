#pragma once

#include "rtp/i_rtp_io.h"
#include "rtp/rtp_audio_sender.h"
#include "rtp/rtp_stretch_receiver.h"

#include <memory>
#include <string>

namespace Network {

class INetManager;

// The voice stream as a receiver and a sender over one socket manager. started and initialised are
// plain flags: the owner writes them only while no Read or Write runs.
class RtpStretchTransceiver final : public IRtpIo {
public:
    RtpStretchTransceiver(INetManager* manager, std::wstring name);
    ~RtpStretchTransceiver() override;

    ErrInfo Init(const RtpIoParams& params) override;
    void Close() override;
    ErrInfo Start() override;
    void Stop() override;
    bool IsStarted() override { return _started; }
    std::wstring GetName() override { return _params.name; }
    void Read(std::span<float* const> channels, size_t frames) override;
    void Write(const float* const* channels, int frames) override;
    bool GetStreamState() override { return _receiver->IsStreamOk(); }
    void SetEventCallback(std::function<void(RtpInputEvent)> callback) override;

    RtpStretchReceiver& GetReceiverForTest() { return *_receiver; }
    RtpAudioSender& GetSenderForTest() { return *_sender; }

private:
    const std::wstring _name;
    RtpIoParams _params;
    std::unique_ptr<RtpStretchReceiver> _receiver;
    std::unique_ptr<RtpAudioSender> _sender;
    bool _initialised = false;
    bool _started = false;
};

// The stream manager's transceiver; an empty name gives "RtpStretchTransceiver".
std::unique_ptr<IRtpIo> CreateRtpStretchTransceiver(INetManager* manager, const std::wstring& name);

} // namespace Network
