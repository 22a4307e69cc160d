#include "brain/desktop_brain.h"
#include "client/abonent_json_client.h"
#include "controller/desktop_events.h"
#include "messages/json_msg_lists.h"
#include "messages/json_msg_setup.h"
#include "messages/json_msg_simple.h"
#include "net_test_support.h"
#include "records/record_types.h"
#include "storage/typed_values.h"
#include "support/fake_intercom_server.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace BrvDesktop;
using namespace Network::Brevant;
using brvtest::FakeIntercomServer;

BrvClient::AbonentJsonClientTimings FastTimings() {
    BrvClient::AbonentJsonClientTimings timings;
    timings.retryMs = 200;
    timings.idleCheckPeriodMs = 200;
    return timings;
}

// The lists the brain hands on as events 7 and 8, kept until the end of the test.
struct ListEvents {
    std::mutex mutex;
    std::vector<std::shared_ptr<ConversationList>> resets;
    std::vector<std::pair<std::shared_ptr<ConversationList>, std::shared_ptr<AbonentRefList>>> updates;

    size_t Resets() {
        std::lock_guard lock(mutex);
        return resets.size();
    }
    size_t Updates() {
        std::lock_guard lock(mutex);
        return updates.size();
    }
};

BrevantCommon::ConversationInfo Cell(const std::wstring& id, const std::wstring& name) {
    BrevantCommon::ConversationInfo cell;
    cell.PartnerInfo.Ref.Id = id;
    cell.PartnerInfo.Name = name;
    return cell;
}

// A desktop brain with the real server client talking over loopback to servers A and B, each listening
// on one port on both networks.
class ControllerE2eTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(serverA.StartOnOnePort());
        ASSERT_TRUE(serverB.StartOnOnePort());
    }
    void TearDown() override {
        if (!brain)
            return;
        brain->Stop();
        brain->Deinit();
        brain.reset();
    }

    // Builds, configures and starts the brain; edit changes the configuration before the start.
    void StartBrain(const std::function<void(DesktopConfig&)>& edit = nullptr) {
        Core::BaseBrainConfig config;
        config.storageDirectoryName = L"storage";
        config.editDirectoryName = L"storage-edit";
        config.baseDirectory = dir.WPath();
        DesktopBrainParts parts;
        parts.createServerClient = [](Sync::IEventSender* owner, std::shared_ptr<Network::INetManager> m) {
            return BrvClient::CreateAbonentJsonClient(owner, std::move(m), FastTimings());
        };
        brain = std::make_unique<DesktopBrain>(config, std::move(parts));
        auto stored = Storage::GetValue<DesktopConfigValue>(*brain->_keyStorage, DesktopConfigKey());
        ASSERT_NE(stored, nullptr);
        auto c = std::make_shared<DesktopConfigValue>(*stored);
        c->ServerIpAddrA1 = serverA.AddressText(0);
        c->ServerIpAddrA2 = serverA.AddressText(1);
        c->ServerJsonPortA = serverA.Port(0);
        c->ServerIpAddrB1 = serverB.AddressText(0);
        c->ServerIpAddrB2 = serverB.AddressText(1);
        c->ServerJsonPortB = serverB.Port(0);
        c->DesktopIpAddr1 = L"127.0.1.10";
        c->DesktopIpAddr2 = L"127.0.2.10";
        if (edit)
            edit(*c);
        brain->_keyStorage->Set(DesktopConfigKey(), c, nullptr);
        brain->Subscribe(kAbonentListResetEventId, [this](const Sync::Event& e) {
            std::lock_guard lock(lists.mutex);
            lists.resets.push_back(static_cast<const AbonentListResetEvent&>(e).List);
        });
        brain->Subscribe(kAbonentListUpdatedEventId, [this](const Sync::Event& e) {
            const auto& update = static_cast<const AbonentListUpdatedEvent&>(e);
            std::lock_guard lock(lists.mutex);
            lists.updates.emplace_back(update.Changed, update.Deleted);
        });
        ASSERT_TRUE(brain->Init().IsOk());
        ASSERT_TRUE(brain->Start().IsOk());
    }

    std::shared_ptr<const DesktopConnectionStateValue> State() {
        return Storage::ValueCast<DesktopConnectionStateValue>(
            brain->_keyStorageProxy->Get(DesktopConnectionStateKey()));
    }
    std::shared_ptr<const DesktopConfigValue> Config() {
        return Storage::ValueCast<DesktopConfigValue>(brain->_keyStorageProxy->Get(DesktopConfigKey()));
    }
    bool WaitState(const std::function<bool(const DesktopConnectionState&)>& pred) {
        return nettest::WaitUntil([&] {
            const auto state = State();
            return state && pred(*state);
        });
    }
    // Every link of both servers has logged in.
    bool WaitAllLoggedIn() {
        for (FakeIntercomServer* server : {&serverA, &serverB})
            if (!server->WaitFrameNamed(L"login", 2) || !server->WaitConnected(0) ||
                !server->WaitConnected(1))
                return false;
        return nettest::WaitUntil([&] {
            return brain->GetServerClient()->GetConnectionsState(nullptr) == 4;
        });
    }
    // The frames of this name each network of the server got.
    static std::vector<JSON::Value> Received(FakeIntercomServer& server, const std::wstring& name,
                                             size_t network) {
        std::vector<JSON::Value> found;
        for (const auto& f : server.FramesNamed(name))
            if (f.network == network)
                found.push_back(f.frame.value);
        return found;
    }
    static JsonMsgConnect ConnectMessage(uint32_t role) {
        JsonMsgConnect message;
        message.RtpPort = 7000;
        message.SamplingRate = 16000;
        message.RedundRole = role;
        message.GainIn = {-6.5f};
        message.RtpDelay = 40;
        message.RtpDelayMax = 80;
        message.Enabled = true;
        return message;
    }

    test::TempDir dir;
    test::LogCapture log;
    FakeIntercomServer serverA{L"A", {L"127.0.1.1", L"127.0.2.1"}, 200};
    FakeIntercomServer serverB{L"B", {L"127.0.1.2", L"127.0.2.2"}, 200};
    ListEvents lists;
    std::unique_ptr<DesktopBrain> brain;
};

// What the server got apart from "idle", for failure messages.
std::string Dump(FakeIntercomServer& server) {
    std::string text;
    for (const auto& f : server.Frames())
        if (f.frame.Name() != L"idle")
            text += std::to_string(f.network) + " " + f.frame.bytes + "\n";
    return text;
}

bool HasLinkStates(const JSON::Value& v, int a1, int a2, int b1, int b2) {
    return v.GetInt(L"ConnectionStateA1", -1) == a1 && v.GetInt(L"ConnectionStateA2", -1) == a2 &&
           v.GetInt(L"ConnectionStateB1", -1) == b1 && v.GetInt(L"ConnectionStateB2", -1) == b2;
}

bool SomeFrameHas(FakeIntercomServer& server, const std::wstring& name,
                  const std::function<bool(const JSON::Value&)>& pred) {
    return nettest::WaitUntil([&] {
        for (const auto& f : server.FramesNamed(name))
            if (pred(f.frame.value))
                return true;
        return false;
    });
}

TEST_F(ControllerE2eTest, LogsInOnEveryLinkAndReportsLinkStates) {
    // B on network 2 is not configured.
    StartBrain([](DesktopConfig& c) { c.ServerIpAddrB2.clear(); });
    for (size_t network = 0; network < 2; ++network)
        ASSERT_TRUE(serverA.WaitFrameNamed(L"login", 2)) << network;
    ASSERT_TRUE(serverB.WaitFrameNamed(L"login", 1));
    const auto config = Config();
    for (size_t network = 0; network < 2; ++network) {
        const auto logins = Received(serverA, L"login", network);
        ASSERT_EQ(logins.size(), 1u) << network;
        EXPECT_EQ(logins[0].GetString(L"peer-id", L""), config->ClientUniq);
        EXPECT_EQ(logins[0].GetString(L"rtp-addr", L""), L"127.0.1.10");
        EXPECT_EQ(logins[0].GetString(L"rtp-addr2", L""), L"127.0.2.10");
        EXPECT_EQ(logins[0].GetUInt(L"rtp-port", 0), config->DesktopRtpPort);
        EXPECT_EQ(logins[0].GetString(L"chan-name-0", L"?"), config->AbonentName);
    }
    EXPECT_TRUE(Received(serverB, L"login", 1).empty());

    // All three links up: 1 each, the unconfigured endpoint 2.
    for (FakeIntercomServer* server : {&serverA, &serverB})
        EXPECT_TRUE(SomeFrameHas(*server, L"connections_state",
                                 [](const JSON::Value& v) { return HasLinkStates(v, 1, 1, 1, 2); }))
            << Dump(*server);

    // B goes away: its configured link is reported down to A.
    serverB.Shutdown();
    EXPECT_TRUE(SomeFrameHas(serverA, L"connections_state",
                             [](const JSON::Value& v) { return HasLinkStates(v, 1, 1, 0, 2); }))
        << Dump(serverA);
    EXPECT_TRUE(serverA.IsConnected(0));
    EXPECT_TRUE(serverA.IsConnected(1));
}

} // namespace
