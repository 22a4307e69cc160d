#pragma once

#include "error/err_info.h"
#include "net/sock_addr.h"
#include "rtp/rtp_input_event.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace Network {

struct RtpIoParams {
    std::wstring name;
    SockAddr listenA; // local addresses to receive on; unset: not used
    SockAddr listenB;
    SockAddr destA; // server addresses to send to; unset: not used
    SockAddr destB;
    int32_t payloadType = 0;
    int32_t samplesPerPacket = 0;
    int32_t delayMax = 9; // ms
    int32_t delay = 5;    // ms
    bool useAutoSocket = false;
    bool stretchOnPull = false;
};

// A bidirectional voice stream. Read and Write run on the media clock's thread; the other calls on the
// thread that resets or stops the voice chain, never during a Read or Write.
class IRtpIo {
public:
    virtual ~IRtpIo() = default;
    virtual ErrInfo Init(const RtpIoParams& params) = 0;
    virtual void Close() = 0;
    virtual ErrInfo Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsStarted() = 0;
    virtual std::wstring GetName() = 0;
    // frames samples into each channel buffer; nothing when not started.
    virtual void Read(std::span<float* const> channels, size_t frames) = 0;
    // channels[c][0 .. frames − 1] for every channel of the payload type; nothing when not started.
    virtual void Write(const float* const* channels, int frames) = 0;
    virtual bool GetStreamState() = 0;
    // Runs on the media clock's thread; an empty callback means no report.
    virtual void SetEventCallback(std::function<void(RtpInputEvent)> callback) = 0;
};

} // namespace Network
