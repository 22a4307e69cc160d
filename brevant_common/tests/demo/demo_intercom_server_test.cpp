/*
 * Runs the demo servers in the test's own process and talks to them over real loopback links. The
 * fixture starts the servers and opens one JSON link to each network of server A; the helpers
 * build requests, send them, and turn received frames back into cells. Requests from the operator
 * go out on both links from one message object, and the tests check that the two copies count as
 * one request whose answer reaches both links. The last test needs no server and checks only the
 * built-in conversation table.
 */
#include "demo_intercom_server.h"

#include "demo_conversations.h"
#include "intercom/intercom_enums.h"
#include "messages/json_msg_lists.h"
#include "messages/json_msg_setup.h"
#include "messages/json_msg_simple.h"
#include "support/json_peer.h"
#include "support/net_test_support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using BrevantCommon::ConversationInfo;
using BrevantCommon::VoiceState;
using brvdemo::DemoIntercomServer;
using nettest::JsonPeer;

// The tests bind their UDP sockets to this address and SendLogin names it as the RTP address. The
// two must agree, or voice sent back by server A would miss the socket that waits for it.
constexpr wchar_t kClientHost[] = L"127.0.1.10";
constexpr wchar_t kOperator[] = L"#00DE3000.00";

// Records and messages hold voice states as plain int32_t, so an enum value must be cast before it
// is stored, compared or masked.
int32_t State(VoiceState state) {
    return static_cast<int32_t>(state);
}

// A failed serialization marks the test as failed but doesn't stop it; the caller still gets
// whatever is in the value.
JSON::Value ValueOf(const Network::JsonMsg& message) {
    JSON::Value value;
    ErrInfo err = message.Serialize(value);
    EXPECT_TRUE(err.IsOk());
    return value;
}

// Reads full lists as well as updates through the update message, because the tests need just the
// cells and both kinds carry them alike. A value without conversations gives an empty vector, so
// size checks fail cleanly instead of dereferencing nothing.
std::vector<ConversationInfo> ListOf(const JSON::Value& value) {
    Network::Brevant::JsonMsgConversationsListUpdate list;
    ErrInfo err = list.Deserialize(value);
    EXPECT_TRUE(err.IsOk());
    return list.Conversations ? *list.Conversations : std::vector<ConversationInfo>();
}

// Gives an empty string both when there is no Abonent and when it has no Id.
std::wstring AbonentIdOf(const JSON::Value& value) {
    const JSON::Value* abonent = value.FindItem(L"Abonent");
    return abonent ? abonent->GetString(L"Id", L"") : L"";
}

// The demo servers and one link of a client to each network of server A.
class DemoIntercomServerTest : public testing::Test {
protected:
    // Leaves links[0] on network 0 and links[1] on network 1. Waiting for the server's side of
    // each link matters: answers go out on both, and one sent before the second link was
    // registered would never reach it.
    void SetUp() override {
        ASSERT_TRUE(demo.Start());
        for (size_t network = 0; network < 2; ++network) {
            links.push_back(JsonPeer::Connect(demo.Server(DemoIntercomServer::kServerA).Address(network)));
            ASSERT_NE(links.back(), nullptr);
            ASSERT_TRUE(demo.Server(DemoIntercomServer::kServerA).WaitConnected(network));
        }
    }

    // Goes out on one link only, unlike the operator's requests. The address and port given here
    // are where server A sends voice, so a test that wants to hear it must pass the port of a
    // bound socket.
    bool SendLogin(JsonPeer& link, uint16_t rtpPort) {
        Network::Brevant::JsonMsgLogin login;
        login.PeerId = L"#00DE3000";
        login.RtpAddr = kClientHost;
        login.RtpPort = rtpPort;
        login.NumChans = 1;
        return link.SendValue(ValueOf(login));
    }
    // The same request on both links, as the client sends it.
    void SendToBoth(const Network::JsonMsg& message) {
        // An ASSERT in a void helper leaves only the helper, so after a failed send the test
        // itself goes on and fails at its next wait.
        for (auto& link : links)
            ASSERT_TRUE(link->SendValue(ValueOf(message)));
    }
    void AskForList() {
        Network::Brevant::JsonMsgReqConversationsList request;
        request.Abonent.Id = kOperator;
        SendToBoth(request);
    }
    // SelfState holds the state the operator wants for his own side; the partner's resulting state
    // is worked out by the server.
    void Ask(const std::wstring& partnerId, VoiceState wanted) {
        Network::Brevant::JsonMsgIntercomGuiAction action;
        action.Abonent.Id = kOperator;
        action.Partner.Id = partnerId;
        action.SelfState = State(wanted);
        SendToBoth(action);
    }
    // An unknown id gives a default cell, with an empty name and state Off, so comparing it with a
    // real name or an active state fails without reading past the end.
    static ConversationInfo CellOf(const std::vector<ConversationInfo>& cells, const std::wstring& id) {
        auto cell = std::find_if(cells.begin(), cells.end(),
                                 [&](const ConversationInfo& c) { return c.PartnerInfo.Ref.Id == id; });
        return cell == cells.end() ? ConversationInfo() : *cell;
    }

    // Declared before the links so that it is destroyed after them: the client ends close while
    // the servers still exist.
    DemoIntercomServer demo{brvdemo::DemoConversations()};
    std::vector<std::unique_ptr<JsonPeer>> links;
};

TEST_F(DemoIntercomServerTest, AnswersLoginWithConnectAndSendsVoiceBack) {
    // Port 0 lets the system choose, and the chosen port then goes into the login.
    nettest::RawSocket client = nettest::RawSocket::Udp(nettest::Loopback(0, kClientHost));
    ASSERT_TRUE(SendLogin(*links[0], client.LocalAddr().GetPort()));
    JsonPeer::Frame connect;
    ASSERT_TRUE(links[0]->WaitFrameNamed(L"connect", &connect));
    EXPECT_EQ(connect.value.GetUInt(L"rtp-port", 0), demo.VoicePort());
    EXPECT_EQ(connect.value.GetUInt(L"sampling-rate", 0), DemoIntercomServer::kSamplingRate);
    // The fallback 9 differs from the expected 0, so a missing member fails here instead of
    // passing as zero.
    EXPECT_EQ(connect.value.GetUInt(L"redund-role", 9), 0u);
    EXPECT_TRUE(connect.value.GetBool(L"enabled", false));
    // The other link of A hears it too, with the same msg_id.
    JsonPeer::Frame copy;
    ASSERT_TRUE(links[1]->WaitFrameNamed(L"connect", &copy));
    EXPECT_EQ(copy.MsgId(), connect.MsgId());

    // Voice sent to A comes back to the address the login gave, from any port the client sends from.
    nettest::RawSocket sender = nettest::RawSocket::Udp(nettest::Loopback(0, kClientHost));
    const std::vector<uint8_t> datagram = {0x02, 100 << 1, 0, 1, 0, 0, 0, 16, 0, 0, 0, 0, 1, 2, 3, 4};
    ASSERT_TRUE(sender.SendTo(datagram, demo.Voice()->Address(0)));
    EXPECT_EQ(client.ReceiveFrom(), datagram);
}

TEST_F(DemoIntercomServerTest, SendsTheWholeListOncePerRequest) {
    AskForList();
    Ask(L"ab-08", VoiceState::Listen); // its update follows the list on each link
    for (auto& link : links) {
        // The list is sent before the update, so once the update is here the list is already among
        // the link's frames and can be counted without another wait.
        ASSERT_TRUE(link->WaitFrameNamed(L"conversations-list-update"));
        const auto lists = link->FramesNamed(L"conversations-list");
        // Two copies of the request were sent, one per link, yet each link may show one list only.
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(AbonentIdOf(lists[0].value), kOperator);
        const auto cells = ListOf(lists[0].value);
        EXPECT_EQ(cells.size(), brvdemo::DemoConversations().size());
        EXPECT_EQ(CellOf(cells, L"ab-01").PartnerInfo.Name, L"Dispatcher");
    }
}

TEST_F(DemoIntercomServerTest, TalkAndListenRequestsChangeTheCell) {
    // One request and its outcome: wanted is sent, self and partner are the states expected
    // afterwards.
    struct Case {
        const wchar_t* id;
        VoiceState wanted;
        VoiceState self;
        VoiceState partner;
    };
    // The order matters because states carry over on the one server: the second ab-06 row starts
    // from Listen and Speak left by the first, and the list requested at the end looks for the
    // Dialog set on ab-08.
    const Case cases[] = {
        {L"ab-08", VoiceState::Dialog, VoiceState::Dialog, VoiceState::Listen}, // a silent partner listens
        {L"ab-06", VoiceState::Listen, VoiceState::Listen, VoiceState::Speak},  // a caller goes on talking
        {L"ab-06", VoiceState::Dialog, VoiceState::Dialog, VoiceState::Dialog},
        {L"ab-04", VoiceState::Off, VoiceState::Off, VoiceState::Off},       // stops listening to us
        {L"ab-11", VoiceState::Dialog, VoiceState::Dialog, VoiceState::Off}, // disconnected: silent
    };
    size_t updates = 0;
    for (const Case& c : cases) {
        Ask(c.id, c.wanted);
        ++updates;
        for (auto& link : links) {
            // Frames pile up on a link, so the wait is for the running total. In the third case,
            // for example, it lasts until three updates are there, and the newest is then the
            // answer to this request.
            ASSERT_TRUE(nettest::WaitUntil([&] {
                return link->FramesNamed(L"conversations-list-update").size() >= updates;
            })) << c.id;
            const auto update = link->FramesNamed(L"conversations-list-update").back();
            const auto cells = ListOf(update.value);
            // An update carries the changed cell alone, not the whole list.
            ASSERT_EQ(cells.size(), 1u) << c.id;
            EXPECT_EQ(cells[0].PartnerInfo.Ref.Id, c.id);
            EXPECT_EQ(cells[0].SelfState, State(c.self)) << c.id;
            EXPECT_EQ(cells[0].PartnerState, State(c.partner)) << c.id;
            EXPECT_EQ(AbonentIdOf(update.value), kOperator);
        }
        EXPECT_EQ(CellOf(demo.Conversations(), c.id).SelfState, State(c.self)) << c.id;
    }
    // The next list carries the changed states.
    AskForList();
    ASSERT_TRUE(links[0]->WaitFrameNamed(L"conversations-list"));
    EXPECT_EQ(CellOf(ListOf(links[0]->FramesNamed(L"conversations-list")[0].value), L"ab-08").SelfState,
              State(VoiceState::Dialog));
}

// The port in this login has no socket behind it; none is needed, as no voice is expected.
TEST_F(DemoIntercomServerTest, ServerBKeepsItsLinksQuiet) {
    auto link = JsonPeer::Connect(demo.Server(DemoIntercomServer::kServerB).Address(1));
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(SendLogin(*link, 6799));
    // Waiting for an idle frame gives the server time to react to the login. An answer sent before
    // it would be among the frames checked below.
    ASSERT_TRUE(link->WaitFrameNamed(L"idle"));
    for (const auto& frame : link->Frames())
        EXPECT_EQ(frame.Name(), L"idle");
}

TEST(DemoConversations, ShowEveryKindOfCell) {
    const auto cells = brvdemo::DemoConversations();
    EXPECT_GE(cells.size(), 30u);
    std::set<int32_t> types, cellTypes, statuses, caps;
    std::set<std::pair<int32_t, int32_t>> states;
    std::set<std::wstring> ids;
    size_t calling = 0;
    for (const auto& cell : cells) {
        types.insert(cell.PartnerInfo.Ref.Type);
        cellTypes.insert(cell.PartnerInfo.CellType);
        statuses.insert(cell.PartnerStatus);
        caps.insert(cell.PartnerInfo.Caps);
        states.insert({cell.SelfState, cell.PartnerState});
        ids.insert(cell.PartnerInfo.Ref.Id);
        // States are tested as bit masks. A partner is calling when its Speak bit is set while our
        // own Listen bit is clear, so a cell in Dialog on our side never counts.
        const bool heard = (cell.SelfState & State(VoiceState::Listen)) != 0;
        if ((cell.PartnerState & State(VoiceState::Speak)) != 0 && !heard)
            ++calling;
    }
    // The set drops repeats, so equal sizes prove that no two cells share an id; CellOf and the
    // requests rely on that.
    EXPECT_EQ(ids.size(), cells.size());
    EXPECT_EQ(types, (std::set<int32_t>{BrevantCommon::Abonent, BrevantCommon::Group,
                                        BrevantCommon::GatewayChannel}));
    EXPECT_EQ(cellTypes.size(), 3u);
    EXPECT_EQ(statuses.size(), 2u);
    EXPECT_EQ(caps.size(), 2u);
    // Looks at our own side only: each of the four states must occur in at least one cell,
    // whatever the partner's state is.
    for (VoiceState self : {VoiceState::Off, VoiceState::Listen, VoiceState::Speak, VoiceState::Dialog})
        EXPECT_TRUE(
            std::any_of(states.begin(), states.end(), [&](auto s) { return s.first == State(self); }));
    EXPECT_GE(calling, 3u);
}

} // namespace
