/*
 * Plays the far end for a desktop brain under test: two fake servers, four links. Start must come
 * first, because the system picks the ports and PointAt copies them into the configuration.
 * ConfigureBrain then stores that configuration before the brain starts, and WaitAllLoggedIn waits
 * until both sides agree that the links are up. UseFastServerClient replaces the brain's client
 * factory so that retries take fractions of a second, while Received and Dump read back the frames
 * a server has recorded.
 */
#include "support/intercom_server_pair.h"

#include "client/abonent_json_client.h"
#include "storage/typed_values.h"
#include "support/net_test_support.h"

#include <memory>
#include <utility>

namespace desktoptest {

namespace {

constexpr uint32_t kRetryMs = 200;
constexpr uint32_t kIdleCheckMs = 200;
// Long enough that a server made silent by a test keeps its links.
constexpr uint32_t kPeerIdleTimeoutMs = 20000;
constexpr size_t kNetworks = 2;
// Two servers times kNetworks; WaitAllLoggedIn compares for equality, so this must change along
// with the number of endpoints.
constexpr uint32_t kAllLinks = 4;

} // namespace

bool IntercomServerPair::Start() {
    // When A cannot listen, B is not started at all.
    return a.StartOnOnePort() && b.StartOnOnePort();
}

void IntercomServerPair::PointAt(BrvDesktop::DesktopConfig& config) const {
    config.ServerIpAddrA1 = a.AddressText(0);
    config.ServerIpAddrA2 = a.AddressText(1);
    config.ServerJsonPortA = a.Port(0);
    config.ServerIpAddrB1 = b.AddressText(0);
    config.ServerIpAddrB2 = b.AddressText(1);
    config.ServerJsonPortB = b.Port(0);
    config.DesktopIpAddr1 = L"127.0.1.10";
    config.DesktopIpAddr2 = L"127.0.2.10";
}

void IntercomServerPair::ConfigureBrain(BrvDesktop::DesktopBrain& brain,
                                        const std::function<void(BrvDesktop::DesktopConfig&)>& edit) const {
    using BrvDesktop::DesktopConfigValue;
    const auto stored =
        Storage::GetValue<DesktopConfigValue>(*brain._keyStorage, BrvDesktop::DesktopConfigKey());
    // Edits a copy of the stored record, so an object the storage may still hand out is not
    // altered; with nothing stored, the defaults are the base.
    auto config =
        stored ? std::make_shared<DesktopConfigValue>(*stored) : std::make_shared<DesktopConfigValue>();
    PointAt(*config);
    // Runs after PointAt, so a test can override even the addresses and ports.
    if (edit)
        edit(*config);
    brain._keyStorage->Set(BrvDesktop::DesktopConfigKey(), config, nullptr);
}

bool IntercomServerPair::WaitAllLoggedIn(BrvClient::IAbonentJsonClient& client) {
    for (brvtest::FakeIntercomServer* server : Both()) {
        if (!server->WaitFrameNamed(L"login", kNetworks))
            return false;
        for (size_t network = 0; network < kNetworks; ++network)
            if (!server->WaitConnected(network))
                return false;
    }
    // The client is asked last and polled: a login seen by a server does not yet mean that the
    // client has counted the link.
    return nettest::WaitUntil([&] { return client.GetConnectionsState(nullptr) == kAllLinks; });
}

void UseFastServerClient(BrvDesktop::DesktopBrainParts& parts) {
    parts.createServerClient = [](Sync::IEventSender* owner, std::shared_ptr<Network::INetManager> manager) {
        BrvClient::AbonentJsonClientTimings timings;
        timings.retryMs = kRetryMs;
        timings.idleCheckPeriodMs = kIdleCheckMs;
        // At 20000 ms against a check every 200 ms, about 100 checks pass before silence counts as
        // a lost link.
        timings.peerIdleTimeoutMs = kPeerIdleTimeoutMs;
        return BrvClient::CreateAbonentJsonClient(owner, std::move(manager), timings);
    };
}

Network::Brevant::JsonMsgConnect ConnectMessage(uint32_t role) {
    Network::Brevant::JsonMsgConnect message;
    message.RtpPort = 7000;
    message.SamplingRate = 16000;
    message.RedundRole = role;
    message.GainIn = {-6.5f};
    message.RtpDelay = 40;
    message.RtpDelayMax = 80;
    message.Enabled = true;
    return message;
}

std::vector<JSON::Value> Received(brvtest::FakeIntercomServer& server, const std::wstring& name,
                                  size_t network) {
    std::vector<JSON::Value> found;
    for (const auto& f : server.FramesNamed(name))
        if (f.network == network)
            found.push_back(f.frame.value);
    return found;
}

std::string Dump(brvtest::FakeIntercomServer& server) {
    std::string text;
    // Idle frames repeat all the time and would bury the ones that explain a failure.
    for (const auto& f : server.Frames())
        if (f.frame.Name() != L"idle")
            text += std::to_string(f.network) + " " + f.frame.bytes + "\n";
    return text;
}

} // namespace desktoptest
