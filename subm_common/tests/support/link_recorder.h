#pragma once

#include "net/json/i_json_tcp_connect.h"
#include "net/json/json_msg.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace jsontest {

using namespace std::chrono_literals;
constexpr std::chrono::milliseconds kDeadline = 20s;

// One notice of a receiver or of the exchange's handlers.
struct LinkEvent {
    std::string kind; // "accept", "connect", "disconnect", "message", "error", "login"
    std::weak_ptr<Network::IJsonTcpConnect> link;
    std::shared_ptr<Network::JsonMsg> msg;
    std::wstring text; // the error's text, the disconnect reason
    bool hasReason = false;
    std::thread::id thread;
};

// Records what a link manager reports, in order. Keeps the links weakly only, so handlers see the
// manager's own lifetimes. onEvent runs inside the callback, before the event is recorded.
class LinkRecorder final : public Network::IJsonTcpReceiver {
public:
    void OnAccept(const std::shared_ptr<Network::IJsonTcpConnect>& connection) override;
    void OnConnect(const std::shared_ptr<Network::IJsonTcpConnect>& connection) override;
    void OnDisconnect(const std::shared_ptr<Network::IJsonTcpConnect>& connection) override;
    void OnMessage(const std::shared_ptr<Network::IJsonTcpConnect>& connection,
                   const std::shared_ptr<Network::JsonMsg>& msg) override;
    void OnError(const std::shared_ptr<Network::IJsonTcpConnect>& connection, ErrInfo err) override;

    void Add(const char* kind, const std::shared_ptr<Network::IJsonTcpConnect>& connection,
             std::shared_ptr<Network::JsonMsg> msg = nullptr, const std::wstring* text = nullptr);
    size_t Count(const std::string& kind);
    // Events that end a link: "disconnect" and "error".
    size_t EndCount();
    bool WaitCount(const std::string& kind, size_t count, std::chrono::milliseconds deadline = kDeadline);
    bool WaitEnds(size_t count, std::chrono::milliseconds deadline = kDeadline);
    std::vector<LinkEvent> Events();
    std::vector<std::wstring> MessageNames();

    std::function<void(const LinkEvent&, const std::shared_ptr<Network::IJsonTcpConnect>&)> onEvent;

private:
    std::mutex _mutex;
    std::condition_variable _cv;
    std::vector<LinkEvent> _events;
};

} // namespace jsontest
