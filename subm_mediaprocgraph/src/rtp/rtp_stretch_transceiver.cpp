/*
 * Joins a receiver and a sender into one two-way voice stream. Init splits a single RtpIoParams
 * into the settings of each half and opens the receiver before the sender; Start then opens the
 * gate through which Read pulls received audio and Write sends outgoing audio. After Stop or Close
 * both calls do nothing until the next Start. Receiver events are translated on their way to the
 * caller.
 */
#include "rtp/rtp_stretch_transceiver.h"

namespace Network {
namespace {

constexpr const wchar_t* kDefaultName = L"RtpStretchTransceiver";
// These two replace the receiver's own defaults for its reorder queue.
constexpr uint32_t kQueueSlots = 2;
constexpr uint32_t kLateWindow = 20;

RtpStretchReceiverParams ReceiverParams(const RtpIoParams& params) {
    RtpStretchReceiverParams receiver;
    receiver.listenA = params.listenA;
    receiver.listenB = params.listenB;
    receiver.destA = params.destA;
    receiver.destB = params.destB;
    // The cast keeps the low 8 bits: 96 stays 96, while 300 would become 44.
    receiver.payloadType = static_cast<uint8_t>(params.payloadType);
    receiver.delay = params.delay;
    receiver.delayMax = params.delayMax;
    receiver.queueSize = kQueueSlots;
    receiver.lateWindow = kLateWindow;
    receiver.useAutoSocket = params.useAutoSocket;
    receiver.stretchOnPull = params.stretchOnPull;
    return receiver;
}

RtpAudioSenderParams SenderParams(const RtpIoParams& params) {
    RtpAudioSenderParams sender;
    sender.destA = params.destA;
    sender.destB = params.destB;
    sender.payloadType = static_cast<uint8_t>(params.payloadType);
    sender.samplesPerPacket = params.samplesPerPacket;
    sender.listenA = params.listenA;
    sender.listenB = params.listenB;
    sender.useAutoSocket = params.useAutoSocket;
    return sender;
}

} // namespace

// _name is declared before the two halves, so it is already set when their names are built from
// it.
RtpStretchTransceiver::RtpStretchTransceiver(INetManager* manager, std::wstring name)
    : _name(name.empty() ? std::wstring(kDefaultName) : std::move(name)),
      _receiver(std::make_unique<RtpStretchReceiver>(_name + L".Receiver", manager)),
      _sender(std::make_unique<RtpAudioSender>(_name + L".Sender", manager)) {}

RtpStretchTransceiver::~RtpStretchTransceiver() {
    _sender->Close();
    _receiver->Close();
}

ErrInfo RtpStretchTransceiver::Init(const RtpIoParams& params) {
    _params = params;
    ErrInfo received = _receiver->Init(ReceiverParams(_params));
    if (!received.IsOk())
        return received;
    ErrInfo sent = _sender->Init(SenderParams(_params));
    if (!sent.IsOk())
        return sent;
    // Reached after both halves have opened; Start copies this flag, so a first Init that fails
    // leaves the stream unable to start.
    _initialised = true;
    return ERR_INFO("Network::RtpStretchTransceiver::Init");
}

void RtpStretchTransceiver::Close() {
    _started = false;
    _initialised = false;
    _sender->Close();
    _receiver->Close();
}

ErrInfo RtpStretchTransceiver::Start() {
    _started = _initialised;
    return ERR_INFO("Network::RtpStretchTransceiver::Start");
}

void RtpStretchTransceiver::Stop() {
    _started = false;
}

void RtpStretchTransceiver::Read(std::span<float* const> channels, size_t frames) {
    // While stopped, the channel buffers are left untouched, not filled with silence.
    if (_started)
        _receiver->Read(channels, frames);
}

void RtpStretchTransceiver::Write(const float* const* channels, int frames) {
    if (_started)
        _sender->Send(channels, frames);
}

void RtpStretchTransceiver::SetEventCallback(std::function<void(RtpInputEvent)> callback) {
    // An empty callback is passed on as empty. Wrapped in the lambda below, it would throw
    // std::bad_function_call at the first Stopped or Running.
    if (!callback) {
        _receiver->SetEventCallback(nullptr);
        return;
    }
    _receiver->SetEventCallback([callback = std::move(callback)](RtpStretchBufEvent event) {
        // Overflow matches neither branch and is not passed on.
        if (event == RtpStretchBufEvent::Stopped)
            callback(RtpInputEvent::Inactive);
        else if (event == RtpStretchBufEvent::Running)
            callback(RtpInputEvent::Active);
    });
}

std::unique_ptr<IRtpIo> CreateRtpStretchTransceiver(INetManager* manager, const std::wstring& name) {
    return std::make_unique<RtpStretchTransceiver>(manager, name);
}

} // namespace Network
