#pragma once

#include "brain/desktop_brain.h"
#include "json/value.h"
#include "messages/json_msg_setup.h"
#include "records/desktop_config.h"
#include "support/fake_intercom_server.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace desktoptest {

// Servers A and B on loopback, each listening on one system-picked port on network 1 (127.0.1.x) and
// network 2 (127.0.2.x), for a desktop brain that keeps a link to each of the four endpoints.
class IntercomServerPair {
public:
    static constexpr uint32_t kIdleMs = 200;

    // Both servers listen; false when one cannot.
    bool Start();
    std::array<brvtest::FakeIntercomServer*, 2> Both() { return {&a, &b}; }

    // Points the configuration at the four endpoints, with the desktop's own address on each network.
    void PointAt(BrvDesktop::DesktopConfig& config) const;
    // Stores that configuration in the brain, before its start; edit changes it first.
    void ConfigureBrain(BrvDesktop::DesktopBrain& brain,
                        const std::function<void(BrvDesktop::DesktopConfig&)>& edit = nullptr) const;
    // Every link of both servers has logged in and the client counts four links connected.
    bool WaitAllLoggedIn(BrvClient::IAbonentJsonClient& client);

    brvtest::FakeIntercomServer a{L"A", {L"127.0.1.1", L"127.0.2.1"}, kIdleMs};
    brvtest::FakeIntercomServer b{L"B", {L"127.0.1.2", L"127.0.2.2"}, kIdleMs};
};

// The real server client with short retry and idle-check periods.
void UseFastServerClient(BrvDesktop::DesktopBrainParts& parts);

// A "connect" naming the active server role (0 A, 1 B), with enabled voice.
Network::Brevant::JsonMsgConnect ConnectMessage(uint32_t role);

// The frames of this name one network of the server got.
std::vector<JSON::Value> Received(brvtest::FakeIntercomServer& server, const std::wstring& name,
                                  size_t network);
// What the server got apart from "idle", for failure messages.
std::string Dump(brvtest::FakeIntercomServer& server);

} // namespace desktoptest
