/*
 * Checks how the controller turns server messages, link events and configuration changes into
 * stored records and outgoing messages, without a network or a running brain thread. The fixture
 * builds a brain around a fake server client, stores the addresses, calls Init and sends the start
 * event itself. After that, messages go in through brain->Send, whose handlers run on the test
 * thread, so results can be read on the next line. The link states the controller sees are
 * whatever the test has put into client->links. Logins are posted on the link and collect in
 * link->posted, while other messages go through the client and collect in client->sent.
 */
#include "controller/desktop_server_message_controller.h"

#include "brain/desktop_brain.h"
#include "client/server_tcp_events.h"
#include "controller/desktop_events.h"
#include "messages/json_msg_lists.h"
#include "messages/json_msg_setup.h"
#include "messages/json_msg_simple.h"
#include "net/json/i_json_tcp_connect.h"
#include "net/json/json_msg.h"
#include "net/sock_addr.h"
#include "records/record_types.h"
#include "storage/typed_values.h"
#include "support/hub_config.h"
#include "support/temp_dir.h"
#include "sync/event_ids.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace BrvDesktop;
using namespace Network::Brevant;

// Records what the controller asks of the server client; the test sets the link states.
struct FakeClient final : BrvClient::IAbonentJsonClient {
    // One entry per list received, oldest first; its size tells how often the links were
    // configured and back() is the list in force.
    std::vector<std::vector<BrvClient::JsonClientConfig>> configs;
    int reconnects = 0;
    // Set by the test before it sends an event, because the controller asks for these states while
    // handling it. State 2 is a connected link.
    std::vector<BrvClient::JsonClientState> links;
    std::vector<std::shared_ptr<Network::JsonMsg>> sent;
    int starts = 0, stops = 0;

    // A null list is not recorded, but a reconnect request that comes with it still counts.
    void SetConfig(const std::vector<BrvClient::JsonClientConfig>* list, bool reconnect) override {
        if (list)
            configs.push_back(*list);
        reconnects += reconnect ? 1 : 0;
    }
    ErrInfo Start() override {
        ++starts;
        return ERR_INFO("Fake::Start");
    }
    ErrInfo Stop() override {
        ++stops;
        return ERR_INFO("Fake::Stop");
    }
    // Copies out the link states if asked and returns how many are connected; with states 2 and 1
    // it returns 1. A null pointer asks for the count alone.
    uint32_t GetConnectionsState(std::vector<BrvClient::JsonClientState>* out) override {
        if (out)
            *out = links;
        uint32_t n = 0;
        for (const auto& l : links)
            n += l.State == 2;
        return n;
    }
    uint32_t SendOk(uint32_t) override { return 0; }
    uint32_t SendError(uint32_t, const wchar_t*) override { return 0; }
    // Copies the message under its concrete type, since the caller's object may be gone later and
    // SentOf finds messages by that type. The message's own id is the return value.
    template <typename M> uint32_t Keep(const M& m) {
        sent.push_back(std::make_shared<M>(m));
        return m._msgId;
    }
    uint32_t Send(const JsonMsgIntercomGuiAction& m) override { return Keep(m); }
    uint32_t Send(const JsonMsgReqConversationsList& m) override { return Keep(m); }
    uint32_t Send(const JsonMsgSetup& m) override { return Keep(m); }
    uint32_t Send(const JsonMsgLogin& m) override { return Keep(m); }
    uint32_t Send(const JsonMsgConnect& m) override { return Keep(m); }
    uint32_t Send(const JsonMsgConnectState& m) override { return Keep(m); }
    // Picks the messages of one type in sending order. The pointers refer to objects held by sent
    // and stay valid while it keeps them.
    template <typename M> std::vector<const M*> SentOf() const {
        std::vector<const M*> out;
        for (const auto& m : sent)
            if (auto* typed = dynamic_cast<const M*>(m.get()))
                out.push_back(typed);
        return out;
    }
};

// A connected socket that only tells its parameters.
struct FakeSock final : Network::ITcpSock {
    // Holds the link's own address in localAddr, for tests that depend on where the link is bound.
    Network::TcpSockParams params;
    ErrInfo Open(const Network::TcpSockParams&) override { return ERR_INFO("Fake::Open"); }
    void Close() override {}
    void Destroy() override {}
    ErrInfo Send(std::shared_ptr<Network::Packet>) override { return ERR_INFO("Fake::Send"); }
    ErrInfo Send(const void*, uint64_t) override { return ERR_INFO("Fake::Send"); }
    const Network::TcpSockParams& GetParams() override { return params; }
    Network::TcpState GetState() override { return Network::TcpState::Connected; }
};

// The server client's first link, to server A on network 1; without a socket unless given one.
struct FakeLink final : Network::IJsonTcpConnect {
    // Keeps logins alone; a message of another type posted on the link leaves no trace here.
    std::vector<std::shared_ptr<Network::JsonMsg>> posted;
    // Null unless a test sets it, so by default the link cannot tell its local address.
    std::shared_ptr<FakeSock> socket;
    void SetPeerId(const std::wstring&) override {}
    std::wstring GetPeerId() override { return L"A#Brevant-JSON-client.0"; }
    std::shared_ptr<Network::ITcpSock> GetSocket() override { return socket; }
    bool IsOutgoing() override { return true; }
    Network::TcpState GetState() override { return Network::TcpState{2}; }
    uint64_t GetLastRecvTime() override { return 0; }
    uint64_t GetLastSendTime() override { return 0; }
    // The message is passed by reference, so a login is copied to be examined after the call.
    ErrInfo Post(const Network::JsonMsg& m) override {
        if (auto* login = dynamic_cast<const JsonMsgLogin*>(&m))
            posted.push_back(std::make_shared<JsonMsgLogin>(*login));
        return ERR_INFO("Fake::Post");
    }
    ErrInfo Send(const Network::JsonMsg&, std::shared_ptr<Network::JsonMsg>&) override {
        return ERR_INFO("Fake::Send");
    }
    void Disconnect() override {}
    std::wstring GetRemoteAddrText() override { return L"127.0.1.1:15351"; }
};

class ControllerTest : public testing::Test {
protected:
    // Addresses are stored before Init and the start event, so the first link list already
    // contains them. Just A on network 1 and B on network 2 get one, which leaves two of the four
    // endpoints unconfigured.
    void SetUp() override {
        Core::BaseBrainConfig config = test::HubConfigIn(dir.WPath());
        DesktopBrainParts parts;
        // Returns the fixture's own client, so the test and the brain work on the same object.
        parts.createServerClient = [this](Sync::IEventSender*, std::shared_ptr<Network::INetManager>) {
            return client;
        };
        brain = std::make_unique<DesktopBrain>(config, std::move(parts));
        // Starts from the configuration the brain made, which keeps its ids and names. Stored
        // records are handed out as const, so every change here is made to a copy and stored
        // again.
        auto c = std::make_shared<DesktopConfigValue>(*Config());
        c->ServerIpAddrA1 = L"127.0.1.1";
        c->DesktopIpAddr1 = L"127.0.1.10";
        c->ServerIpAddrB2 = L"127.0.2.2";
        c->DesktopIpAddr2 = L"127.0.2.10";
        Store(DesktopConfigKey(), c);
        ASSERT_TRUE(brain->Init().IsOk());
        // The start event's handlers, run here on the test thread as the hub thread would.
        brain->Send(std::make_shared<Sync::EventBase<Sync::kBrainStartedEventId>>());
    }
    // Also runs after the test that has called Deinit itself, so a second Deinit has to be
    // harmless.
    void TearDown() override { brain->Deinit(); }
    // Gives the record as it is now; after a change it must be read again, as an older pointer
    // still shows the old contents.
    std::shared_ptr<const DesktopConfigValue> Config() {
        return Storage::GetValue<DesktopConfigValue>(*brain->_keyStorage, DesktopConfigKey());
    }
    std::shared_ptr<const DesktopConnectionStateValue> State() {
        return Storage::GetValue<DesktopConnectionStateValue>(*brain->_keyStorage,
                                                              DesktopConnectionStateKey());
    }
    void Store(const std::wstring& key, Storage::ValuePtr value) {
        brain->_keyStorage->Set(key, value, nullptr);
    }
    // Delivers the message as if it had arrived on the fixture's link, that is from server A on
    // network 1.
    void Receive(std::shared_ptr<Network::JsonMsg> m) {
        brain->Send(std::make_shared<BrvClient::ServerTcpMessageEvent>(link, std::move(m)));
    }
    // Builds the connect message with port 7000 and 16000 Hz. It holds no addresses: those in the
    // resulting state come from the configuration. Role 0 makes server A the active one.
    std::shared_ptr<JsonMsgConnect> Connect(uint32_t role) {
        auto m = std::make_shared<JsonMsgConnect>();
        m->RtpPort = 7000;
        m->SamplingRate = 16000;
        m->RedundRole = role;
        return m;
    }

    test::TempDir dir;
    std::shared_ptr<FakeClient> client = std::make_shared<FakeClient>();
    std::shared_ptr<FakeLink> link = std::make_shared<FakeLink>();
    std::unique_ptr<DesktopBrain> brain;
};

TEST_F(ControllerTest, StartsClientWritesDisconnectedStateAndConfiguresLinks) {
    // SetUp has already done all the work; this test just looks at what Init and the start event
    // left behind.
    EXPECT_EQ(client->starts, 1);
    ASSERT_NE(State(), nullptr);
    EXPECT_FALSE(State()->ConnectedToServer);
    EXPECT_EQ(State()->TestMode, 255);
    ASSERT_EQ(client->configs.size(), 1u);
    const auto& links = client->configs.back();
    ASSERT_EQ(links.size(), 2u); // endpoints without an address are left out
    EXPECT_EQ(links[0], (BrvClient::JsonClientConfig{L"A", L"127.0.1.1", 15351, L"127.0.1.10", 0}));
    EXPECT_EQ(links[1], (BrvClient::JsonClientConfig{L"B", L"127.0.2.2", 15351, L"127.0.2.10", 0}));
}

TEST_F(ControllerTest, OtherConfigChangesDoNotTouchTheLinks) {
    auto c = std::make_shared<DesktopConfigValue>(*Config());
    // The queue length is neither part of a link nor a name told to the server, so no new link
    // list and no setup message may follow.
    c->RecordQueueSizeMs = 250;
    Store(DesktopConfigKey(), c);
    EXPECT_EQ(client->configs.size(), 1u);
    EXPECT_TRUE(client->SentOf<JsonMsgSetup>().empty());
}

TEST_F(ControllerTest, LinkUpSendsLoginAndLinkStates) {
    // A on network 1 is connected and B on network 2 is not; the other two endpoints have no entry
    // at all.
    client->links = {{L"127.0.1.1", 15351, 2}, {L"127.0.2.2", 15351, 1}};
    brain->Send(std::make_shared<BrvClient::ServerTcpConnectEvent>(link));
    ASSERT_EQ(link->posted.size(), 1u);
    // A cast to a reference throws if the posted message is not a login, so no null check is
    // needed.
    const auto& login = dynamic_cast<const JsonMsgLogin&>(*link->posted[0]);
    EXPECT_EQ(login.PeerType, 2);
    EXPECT_EQ(login.PeerId, Config()->ClientUniq);
    EXPECT_EQ(login.RtpPort, 6799u);
    EXPECT_EQ(login.NumChans, 1u);
    // There is one channel, and it carries the operator's name from the configuration.
    EXPECT_EQ(login.ChanName, std::vector<std::wstring>{Config()->AbonentName});
    const auto states = client->SentOf<JsonMsgConnectState>();
    ASSERT_EQ(states.size(), 1u);
    // Link state 2 is reported as 1, and B's state 1 as 0. An endpoint that has no address is
    // reported as 2, so the server can tell it from a link that is down.
    EXPECT_EQ(states[0]->ConnectionStateA1, 1u);
    EXPECT_EQ(states[0]->ConnectionStateA2, 2u); // configured without address: no link entry
    EXPECT_EQ(states[0]->ConnectionStateB2, 0u);
}

TEST_F(ControllerTest, ConnectStoresConnectedStateAndAsksForTheList) {
    Receive(Connect(0));
    ASSERT_TRUE(State()->ConnectedToServer);
    EXPECT_EQ(State()->ActiveServerRtpPort, 7000u);
    EXPECT_EQ(State()->SamplingRate, 16000u);
    // Port and rate are taken from the message; the addresses below are looked up in the
    // configuration for the active server and this desktop.
    EXPECT_EQ(State()->ActiveServerIpAddr1, L"127.0.1.1");
    EXPECT_EQ(State()->ClientIpAddr2, L"127.0.2.10");
    EXPECT_EQ(State()->ClientRtpPort, 6799u);
    const auto requests = client->SentOf<JsonMsgReqConversationsList>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]->Abonent.Id, Config()->AbonentUniq);

    // Comparing the shared pointers shows that the same object is still stored, which equal
    // contents alone would not prove. The list is asked for again all the same, so the requests go
    // from 1 to 2.
    const auto stored = State();
    Receive(Connect(0));
    EXPECT_EQ(State(), stored); // nothing stored the second time
    EXPECT_EQ(client->SentOf<JsonMsgReqConversationsList>().size(), 2u);
}

TEST_F(ControllerTest, SetupRenamesClientAndCarriesLevels) {
    auto setup = std::make_shared<JsonMsgSetup>();
    setup->DeviceName = L"console-7";
    // The gain is a list in the message; its first entry becomes the single InputGain of the
    // state.
    setup->GainIn = {4.5f};
    // NaN has to pass through unchanged. It is unequal even to itself, so the check below needs
    // isnan.
    setup->NominalLevel = NAN;
    Receive(setup);
    // One message changes two records: the device name goes to the configuration, the levels to
    // the connection state.
    EXPECT_EQ(Config()->ClientName, L"console-7");
    EXPECT_EQ(State()->InputGain, 4.5f);
    EXPECT_TRUE(std::isnan(State()->NominalLevel));
}

TEST_F(ControllerTest, NameChangeAfterLinkUpSendsSetup) {
    // A setup message needs a connected link, so the link comes up before the name changes.
    client->links = {{L"127.0.1.1", 15351, 2}};
    brain->Send(std::make_shared<BrvClient::ServerTcpConnectEvent>(link));
    auto c = std::make_shared<DesktopConfigValue>(*Config());
    c->AbonentName = L"Operator 1";
    Store(DesktopConfigKey(), c);
    const auto setups = client->SentOf<JsonMsgSetup>();
    ASSERT_EQ(setups.size(), 1u);
    // The new operator name travels as the name of the single channel.
    EXPECT_EQ(setups[0]->ChanName, std::vector<std::wstring>{L"Operator 1"});
}

TEST_F(ControllerTest, LastLinkLostResetsConnectedState) {
    Receive(Connect(0));
    ASSERT_TRUE(State()->ConnectedToServer);
    // Cleared before the event: the controller finds no connected link left, which is what resets
    // the state.
    client->links.clear();
    brain->Send(std::make_shared<BrvClient::ServerTcpDisconnectEvent>(link, L""));
    EXPECT_FALSE(State()->ConnectedToServer);
}

TEST_F(ControllerTest, NewLinkListResetsConnectedState) {
    Receive(Connect(0));
    auto renamed = std::make_shared<DesktopConfigValue>(*Config());
    // A name is not part of a link, so the list stays equal and the connected state survives the
    // store.
    renamed->ClientName = L"other name"; // same links
    Store(DesktopConfigKey(), renamed);
    EXPECT_TRUE(State()->ConnectedToServer);
    // Copies the configuration again, so the new server address is the one difference from the
    // record stored just before.
    auto moved = std::make_shared<DesktopConfigValue>(*Config());
    moved->ServerIpAddrA1 = L"127.0.1.3";
    Store(DesktopConfigKey(), moved);
    EXPECT_FALSE(State()->ConnectedToServer);
    EXPECT_EQ(client->configs.back()[0].ServerAddress, L"127.0.1.3");
}

// A link of the replaced list may still bring up "connect" or come up itself before the server client
// drops it (without an event); only links of the new list count.
struct ReplacedListCase {
    // Becomes part of the test name, so it may hold just letters, digits and underscores.
    const char* name;
    std::function<void(DesktopConfig&)> edit;
    // Tells whether the link to A on network 1, which the fixture's link stands for, is also in
    // the edited list.
    bool linkKept;
};

// GoogleTest finds this by argument type and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const ReplacedListCase& c, std::ostream* os) {
    *os << c.name;
}

class ControllerReplacedListTest : public ControllerTest,
                                   public testing::WithParamInterface<ReplacedListCase> {};

// Connects, replaces the link list, then lets the old link bring another connect and come up
// itself. If the edit kept that link, the state is connected again and a login, link states and a
// list request go out; otherwise nothing happens.
TEST_P(ControllerReplacedListTest, OnlyLinksOfTheNewListCount) {
    // The link tells its own address through a socket alone, and OwnAddressChanged differs from
    // the link in nothing but that address.
    link->socket = std::make_shared<FakeSock>();
    link->socket->params.localAddr = Network::SockAddr(L"127.0.1.10", 0);
    Receive(Connect(0));
    ASSERT_TRUE(State()->ConnectedToServer);
    auto c = std::make_shared<DesktopConfigValue>(*Config());
    GetParam().edit(*c);
    Store(DesktopConfigKey(), c);
    // Any change of the list resets the state, even when this link is kept, so the second connect
    // has something to restore.
    ASSERT_FALSE(State()->ConnectedToServer);
    // The first connect has already asked for the list once, so the later count is taken relative
    // to this.
    const size_t requests = client->SentOf<JsonMsgReqConversationsList>().size();

    Receive(Connect(0));
    client->links = {{L"127.0.1.1", 15351, 2}};
    brain->Send(std::make_shared<BrvClient::ServerTcpConnectEvent>(link));
    const bool kept = GetParam().linkKept;
    EXPECT_EQ(State()->ConnectedToServer, kept);
    EXPECT_EQ(client->SentOf<JsonMsgReqConversationsList>().size(), requests + (kept ? 1 : 0));
    EXPECT_EQ(link->posted.size(), kept ? 1u : 0u); // the login
    EXPECT_EQ(client->SentOf<JsonMsgConnectState>().size(), kept ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ControllerReplacedListTest,
    testing::Values(
        ReplacedListCase{"EmptyList",
                         [](DesktopConfig& c) {
                             // Both configured addresses go, which leaves the new list without an
                             // entry.
                             c.ServerIpAddrA1.clear();
                             c.ServerIpAddrB2.clear();
                         },
                         false},
        ReplacedListCase{"ServerMoved", [](DesktopConfig& c) { c.ServerIpAddrA1 = L"127.0.1.3"; }, false},
        ReplacedListCase{"PortChanged", [](DesktopConfig& c) { c.ServerJsonPortA = 15400; }, false},
        ReplacedListCase{"OwnAddressChanged", [](DesktopConfig& c) { c.DesktopIpAddr1 = L"127.0.1.11"; },
                         false},
        ReplacedListCase{"OnlyTheOtherServerMoved", [](DesktopConfig& c) { c.ServerIpAddrB2 = L"127.0.2.3"; },
                         true}),
    [](const testing::TestParamInfo<ReplacedListCase>& info) { return info.param.name; });

TEST_F(ControllerTest, ServerModeSwitchesTheActiveServer) {
    Receive(Connect(0));
    auto mode = std::make_shared<JsonMsgServerMode>();
    // Role 1 alone does not make B active: with mode 1 server A stays in use, and mode 2 from the
    // same role makes the switch.
    mode->Mode = 1;
    mode->RedundancyRole = 1;
    Receive(mode);
    EXPECT_EQ(State()->ActiveServer, 0);
    // The same object can be changed and sent again, because the first Receive has finished with
    // it.
    mode->Mode = 2;
    Receive(mode);
    EXPECT_EQ(State()->ActiveServer, 1);
    EXPECT_EQ(State()->ActiveServerIpAddr2, L"127.0.2.2");
}

TEST_F(ControllerTest, TalkRequestsGoOutOnlyWithAConnectedLink) {
    auto request = std::make_shared<SelfIntercomStateChangeRequestedEvent>(
        BrevantCommon::IntercomAbonentRef{BrevantCommon::Group, L"g"}, 3);
    // Dropped means not kept for later: once a link is up, the second send yields exactly one
    // action, not two.
    brain->Send(request); // no connected link: dropped
    EXPECT_TRUE(client->SentOf<JsonMsgIntercomGuiAction>().empty());
    client->links = {{L"127.0.1.1", 15351, 2}};
    brain->Send(request);
    const auto actions = client->SentOf<JsonMsgIntercomGuiAction>();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0]->Partner.Id, L"g");
    EXPECT_EQ(actions[0]->SelfState, 3);
}

TEST_F(ControllerTest, ConfigStoredAfterDeinitReachesNoController) {
    // Storage still accepts records after Deinit, but the controller must no longer react. The
    // count of 1 is the list configured in SetUp.
    brain->Deinit();
    auto moved = std::make_shared<DesktopConfigValue>(*Config());
    moved->ServerIpAddrA1 = L"127.0.1.3";
    Store(DesktopConfigKey(), moved);
    EXPECT_EQ(client->configs.size(), 1u);
}

TEST_F(ControllerTest, StoppingStopsTheClient) {
    // The stopping event is sent directly, since this fixture does not start the brain and so does
    // not stop it either.
    brain->Send(std::make_shared<Sync::EventBase<Sync::kBrainStoppingEventId>>());
    EXPECT_EQ(client->stops, 1);
}

} // namespace
