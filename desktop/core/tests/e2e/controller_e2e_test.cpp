/*
 * Runs a desktop brain with its real server client against two fake servers over loopback,
 * covering login, stored state, conversation lists, talk requests, the switch between servers and
 * malformed input. StartBrain configures the brain and subscribes to the list events before Init
 * and Start, so the tests miss none of them. What the brain sent is read from the frames the
 * servers keep, and what it did with incoming messages from its stored records and from
 * ListEvents. The two sides run on threads of their own, so tests wait for a condition before they
 * check the details.
 */
#include "brain/desktop_brain.h"
#include "client/abonent_json_client.h"
#include "controller/desktop_events.h"
#include "messages/json_msg_lists.h"
#include "messages/json_msg_setup.h"
#include "messages/json_msg_simple.h"
#include "records/record_types.h"
#include "storage/typed_values.h"
#include "support/fake_intercom_server.h"
#include "support/hub_config.h"
#include "support/intercom_server_pair.h"
#include "support/log_capture.h"
#include "support/net_test_support.h"
#include "support/temp_dir.h"
#include "sync/event_ids.h"
#include "text/utf8.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace BrvDesktop;
using namespace Network::Brevant;
using brvtest::FakeIntercomServer;
using desktoptest::ConnectMessage;
using desktoptest::Dump;
using desktoptest::Received;

// The lists the brain hands on as list reset and list update events, kept until the end of the test.
struct ListEvents {
    // Guards both vectors: the brain's handlers append while the test thread polls the sizes.
    std::mutex mutex;
    std::vector<std::shared_ptr<ConversationList>> resets;
    // The first of each pair holds the changed conversations, the second the deleted ones.
    std::vector<std::pair<std::shared_ptr<ConversationList>, std::shared_ptr<AbonentRefList>>> updates;

    // Takes the lock itself, so it must not be called by a thread that already holds the mutex,
    // which is not recursive.
    size_t Resets() {
        std::lock_guard lock(mutex);
        return resets.size();
    }
    size_t Updates() {
        std::lock_guard lock(mutex);
        return updates.size();
    }
};

// Fills in the partner's id and name and leaves the rest at its defaults; a test sets further
// fields where it needs them.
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
    // The servers listen before any brain exists, so the first connection attempts can succeed.
    void SetUp() override { ASSERT_TRUE(servers.Start()); }
    // The brain is missing if SetUp failed, since the test body is then skipped but TearDown still
    // runs. Otherwise it is stopped and destroyed here, while the servers and lists it works with
    // are still alive.
    void TearDown() override {
        if (!brain)
            return;
        brain->Stop();
        brain->Deinit();
        brain.reset();
    }

    // Builds, configures and starts the brain; edit changes the configuration before the start.
    void StartBrain(const std::function<void(DesktopConfig&)>& edit = nullptr) {
        Core::BaseBrainConfig config = test::HubConfigIn(dir.WPath());
        DesktopBrainParts parts;
        desktoptest::UseFastServerClient(parts);
        brain = std::make_unique<DesktopBrain>(config, std::move(parts));
        servers.ConfigureBrain(*brain, edit);
        // The event id decides the type of the event, so each handler casts without a check. The
        // lists are shared pointers, so keeping them past the handler is enough to hold on to
        // their contents.
        brain->Subscribe(Sync::kAbonentListResetEventId, [this](const Sync::Event& e) {
            std::lock_guard lock(lists.mutex);
            lists.resets.push_back(static_cast<const AbonentListResetEvent&>(e).List);
        });
        brain->Subscribe(Sync::kAbonentListUpdatedEventId, [this](const Sync::Event& e) {
            const auto& update = static_cast<const AbonentListUpdatedEvent&>(e);
            std::lock_guard lock(lists.mutex);
            lists.updates.emplace_back(update.Changed, update.Deleted);
        });
        ASSERT_TRUE(brain->Init().IsOk());
        ASSERT_TRUE(brain->Start().IsOk());
    }

    // Reads through the storage proxy, as the brain is running while the test thread asks. The
    // result can be null as long as no state is stored.
    std::shared_ptr<const DesktopConnectionStateValue> State() {
        return Storage::ValueCast<DesktopConnectionStateValue>(
            brain->_keyStorageProxy->Get(DesktopConnectionStateKey()));
    }
    std::shared_ptr<const DesktopConfigValue> Config() {
        return Storage::ValueCast<DesktopConfigValue>(brain->_keyStorageProxy->Get(DesktopConfigKey()));
    }
    // Each poll takes one snapshot, so a condition on several fields sees them from the same
    // record. A missing state counts as not there yet.
    bool WaitState(const std::function<bool(const DesktopConnectionState&)>& pred) {
        return nettest::WaitUntil([&] {
            const auto state = State();
            return state && pred(*state);
        });
    }
    bool WaitAllLoggedIn() { return servers.WaitAllLoggedIn(*brain->GetServerClient()); }

    test::TempDir dir;
    test::LogCapture log;
    desktoptest::IntercomServerPair servers;
    // Short names for members of servers, which must be declared before them to be constructed
    // first.
    FakeIntercomServer& serverA = servers.a;
    FakeIntercomServer& serverB = servers.b;
    ListEvents lists;
    // Declared last and so destroyed first, before the lists its handlers write to.
    std::unique_ptr<DesktopBrain> brain;
};

// The default of -1 matches none of the expected values 0, 1 and 2, so a frame that lacks a key
// does not pass.
bool HasLinkStates(const JSON::Value& v, int a1, int a2, int b1, int b2) {
    return v.GetInt(L"ConnectionStateA1", -1) == a1 && v.GetInt(L"ConnectionStateA2", -1) == a2 &&
           v.GetInt(L"ConnectionStateB1", -1) == b1 && v.GetInt(L"ConnectionStateB2", -1) == b2;
}

// Looks through all frames received so far on every poll, so frames sent on the way to the
// expected state do no harm. Gives false if none fits before the wait ends.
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
    // A is configured on both networks and must see two logins; B has one network left and sees
    // one.
    for (size_t network = 0; network < 2; ++network)
        ASSERT_TRUE(serverA.WaitFrameNamed(L"login", 2)) << network;
    ASSERT_TRUE(serverB.WaitFrameNamed(L"login", 1));
    const auto config = Config();
    for (size_t network = 0; network < 2; ++network) {
        const auto logins = Received(serverA, L"login", network);
        // Exactly one login per link: a repeated one would fail here.
        ASSERT_EQ(logins.size(), 1u) << network;
        EXPECT_EQ(logins[0].GetString(L"peer-id", L""), config->ClientUniq);
        // Every login names both addresses of the desktop, not just the one of the network it
        // travels on.
        EXPECT_EQ(logins[0].GetString(L"rtp-addr", L""), L"127.0.1.10");
        EXPECT_EQ(logins[0].GetString(L"rtp-addr2", L""), L"127.0.2.10");
        EXPECT_EQ(logins[0].GetUInt(L"rtp-port", 0), config->DesktopRtpPort);
        EXPECT_EQ(logins[0].GetString(L"chan-name-0", L"?"), config->AbonentName);
    }
    // Index 1 is the second network, where the desktop has no address for B and so must not
    // connect.
    EXPECT_TRUE(Received(serverB, L"login", 1).empty());

    // All three links up: 1 each, the unconfigured endpoint 2.
    for (FakeIntercomServer* server : {&serverA, &serverB})
        EXPECT_TRUE(SomeFrameHas(*server, L"connections_state", [](const JSON::Value& v) {
            return HasLinkStates(v, 1, 1, 1, 2);
        })) << Dump(*server);

    // Each link is already counted when its connect event is handled.
    for (const std::wstring& line : log.Lines())
        if (line.find(L"JSON/TCP connected.") != std::wstring::npos) {
            EXPECT_EQ(line.find(L"active_connections=0"), std::wstring::npos) << cmn::ToUtf8(line);
        }

    // B goes away: its configured link is reported down to A.
    serverB.Shutdown();
    // B's first endpoint goes from 1 to 0, as it is configured but down. Its second one stays at
    // 2, as it is still not configured.
    EXPECT_TRUE(SomeFrameHas(serverA, L"connections_state", [](const JSON::Value& v) {
        return HasLinkStates(v, 1, 1, 0, 2);
    })) << Dump(serverA);
    // Losing B must leave both links to A alone.
    EXPECT_TRUE(serverA.IsConnected(0));
    EXPECT_TRUE(serverA.IsConnected(1));
}

TEST_F(ControllerE2eTest, ConnectAndSetupAreStoredRenameIsAnsweredAndListIsAsked) {
    StartBrain();
    ASSERT_TRUE(WaitAllLoggedIn());
    // The connect comes from A alone, yet the list requests checked below go out on the links to
    // both servers.
    ASSERT_NE(serverA.Send(ConnectMessage(0)), 0u);
    ASSERT_TRUE(WaitState([](const DesktopConnectionState& s) { return s.ConnectedToServer; }));
    // A snapshot from before the rename, used at the end to show that the operator id has not
    // changed.
    const auto config = Config();
    {
        const auto state = State();
        EXPECT_EQ(state->ActiveServer, 0);
        // Both addresses of the active server are filled in from the configuration, one per
        // network, whichever link brought the message.
        EXPECT_EQ(state->ActiveServerIpAddr1, L"127.0.1.1");
        EXPECT_EQ(state->ActiveServerIpAddr2, L"127.0.2.1");
        EXPECT_EQ(state->ClientIpAddr1, L"127.0.1.10");
        EXPECT_EQ(state->ClientIpAddr2, L"127.0.2.10");
        EXPECT_EQ(state->ClientRtpPort, config->DesktopRtpPort);
        EXPECT_EQ(state->ActiveServerRtpPort, 7000u);
        EXPECT_EQ(state->SamplingRate, 16000u);
        EXPECT_FLOAT_EQ(state->InputGain, -6.5f);
        EXPECT_EQ(state->RtpQueueParams.RecvDelay, 40u);
        EXPECT_EQ(state->RtpQueueParams.RecvDelayMax, 80u);
        EXPECT_TRUE(state->Enabled);
    }
    // The list is asked of every connected server, once per link.
    for (FakeIntercomServer* server : {&serverA, &serverB}) {
        // Two frames per server are one for each network.
        ASSERT_TRUE(server->WaitFrameNamed(L"req-conversations-list", 2)) << Dump(*server);
        for (const auto& f : server->FramesNamed(L"req-conversations-list")) {
            const JSON::Value* abonent = f.frame.value.FindItem(L"Abonent");
            ASSERT_NE(abonent, nullptr);
            EXPECT_EQ(abonent->GetString(L"Id", L""), config->AbonentUniq);
        }
    }

    // Carries a nominal level but no gain. A field left out must not overwrite the stored one, so
    // the gain keeps the -6.5 from the connect message.
    JsonMsgSetup levels;
    levels.NominalLevel = -18.0f;
    levels.Enabled = true;
    ASSERT_NE(serverA.Send(levels), 0u);
    ASSERT_TRUE(WaitState([](const DesktopConnectionState& s) { return s.NominalLevel == -18.0f; }));
    EXPECT_FLOAT_EQ(State()->InputGain, -6.5f); // not carried: kept
    EXPECT_TRUE(State()->ConnectedToServer);

    // Sent by B while A is the active server: a rename is accepted from either of them.
    JsonMsgSetup rename;
    rename.DeviceName = L"console-7";
    rename.Enabled = true;
    ASSERT_NE(serverB.Send(rename), 0u);
    // The new name is stored first and then told to both servers in a setup message, which the
    // loop below waits for.
    ASSERT_TRUE(nettest::WaitUntil([&] { return Config()->ClientName == L"console-7"; }));
    const auto named = [](const JSON::Value& v) { return v.GetString(L"device-name", L"") == L"console-7"; };
    for (FakeIntercomServer* server : {&serverA, &serverB})
        EXPECT_TRUE(SomeFrameHas(*server, L"setup", named)) << Dump(*server);
    // The rename changes the name shown, not the id by which the servers know the operator.
    EXPECT_EQ(Config()->AbonentUniq, config->AbonentUniq);
    // The rename does not drop the links.
    for (FakeIntercomServer* server : {&serverA, &serverB})
        for (size_t network = 0; network < 2; ++network)
            EXPECT_EQ(server->ConnectionCount(network), 1u);
}

TEST_F(ControllerE2eTest, ConversationListsBecomeEvents) {
    StartBrain();
    ASSERT_TRUE(WaitAllLoggedIn());
    JsonMsgConversationsList list;
    // Lists are addressed to an operator, so the message carries the id of this desktop.
    list.Abonent.Id = Config()->AbonentUniq;
    list.Conversations = std::make_shared<ConversationList>(
        ConversationList{Cell(L"desk-1", L"Desk one"), Cell(L"desk-2", L"Desk two")});
    // The wait below ends at one event; the size is checked again at the end, after the update has
    // gone through as well.
    ASSERT_NE(serverA.Send(list), 0u);
    ASSERT_TRUE(nettest::WaitUntil([&] { return lists.Resets() == 1; }));

    // The update comes from the other server and names one changed and one deleted conversation,
    // which arrive together in a single event.
    JsonMsgConversationsListUpdate update;
    update.Abonent.Id = Config()->AbonentUniq;
    BrevantCommon::ConversationInfo talking = Cell(L"desk-1", L"Desk one");
    talking.SelfState = static_cast<int32_t>(BrevantCommon::VoiceState::Speak);
    update.Conversations = std::make_shared<ConversationList>(ConversationList{talking});
    BrevantCommon::IntercomAbonentRef gone;
    gone.Id = L"desk-2";
    update.DeletedConversations = std::make_shared<AbonentRefList>(AbonentRefList{gone});
    ASSERT_NE(serverB.Send(update), 0u);
    ASSERT_TRUE(nettest::WaitUntil([&] { return lists.Updates() == 1; }));

    // Held to the end of the test because the vectors are read directly from here on; Resets() and
    // Updates() would lock again and must not be used below.
    std::lock_guard lock(lists.mutex);
    ASSERT_EQ(lists.resets.size(), 1u); // one event for the four links
    ASSERT_NE(lists.resets[0], nullptr);
    ASSERT_EQ(lists.resets[0]->size(), 2u);
    EXPECT_EQ((*lists.resets[0])[0].PartnerInfo.Ref.Id, L"desk-1");
    EXPECT_EQ((*lists.resets[0])[1].PartnerInfo.Name, L"Desk two");
    // References into the stored pair, valid while the lock keeps the vector from growing.
    const auto& [changed, deleted] = lists.updates[0];
    ASSERT_NE(changed, nullptr);
    ASSERT_EQ(changed->size(), 1u);
    EXPECT_EQ((*changed)[0].SelfState, static_cast<int32_t>(BrevantCommon::VoiceState::Speak));
    ASSERT_NE(deleted, nullptr);
    ASSERT_EQ(deleted->size(), 1u);
    EXPECT_EQ((*deleted)[0].Id, L"desk-2");
}

TEST_F(ControllerE2eTest, TalkRequestGoesToEveryLinkWithOneMsgId) {
    StartBrain();
    ASSERT_TRUE(WaitAllLoggedIn());
    BrevantCommon::IntercomAbonentRef partner;
    partner.Id = L"desk-9";
    // Posted, not sent, so the running brain handles it in its own time; the waits below allow for
    // that.
    brain->Post(std::make_shared<SelfIntercomStateChangeRequestedEvent>(
        partner, static_cast<int32_t>(BrevantCommon::VoiceState::Dialog)));
    // Collects one id per link, four in all, to show that every server and network got the same
    // request.
    std::vector<uint32_t> ids;
    for (FakeIntercomServer* server : {&serverA, &serverB}) {
        ASSERT_TRUE(server->WaitFrameNamed(L"intercom-gui-action", 2)) << Dump(*server);
        for (size_t network = 0; network < 2; ++network) {
            const auto actions = Received(*server, L"intercom-gui-action", network);
            // One action on each link: it is neither missing on one network nor repeated on the
            // other.
            ASSERT_EQ(actions.size(), 1u);
            const JSON::Value& v = actions[0];
            ids.push_back(v.GetUInt(L"msg_id", 0));
            const JSON::Value* abonent = v.FindItem(L"Abonent");
            const JSON::Value* to = v.FindItem(L"Partner");
            ASSERT_NE(abonent, nullptr);
            ASSERT_NE(to, nullptr);
            EXPECT_EQ(abonent->GetString(L"Id", L""), Config()->AbonentUniq);
            EXPECT_EQ(to->GetString(L"Id", L""), L"desk-9");
            // The state travels as text, so the number from the request is turned into its name
            // for the comparison.
            EXPECT_EQ(v.GetString(L"SelfState", L""), BrevantCommon::VoiceStateToString(static_cast<int32_t>(
                                                          BrevantCommon::VoiceState::Dialog)));
        }
    }
    ASSERT_EQ(ids.size(), 4u);
    // A missing id would be read as 0 on every link, and four zeros would pass the equality check
    // below, so zero is ruled out first.
    EXPECT_NE(ids[0], 0u);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), ids[0]), 4);
}

TEST_F(ControllerE2eTest, ServerModeSwitchesTheActiveServerAndLosingEveryLinkResetsTheState) {
    StartBrain();
    ASSERT_TRUE(WaitAllLoggedIn());
    ASSERT_NE(serverA.Send(ConnectMessage(0)), 0u);
    ASSERT_TRUE(WaitState([](const DesktopConnectionState& s) { return s.ConnectedToServer; }));

    // Mode 2 with role 1 makes B active, although the connect message came from A.
    JsonMsgServerMode mode;
    mode.Mode = 2;
    mode.RedundancyRole = 1;
    ASSERT_NE(serverB.Send(mode), 0u);
    ASSERT_TRUE(WaitState([](const DesktopConnectionState& s) { return s.ActiveServer == 1; }));
    {
        const auto state = State();
        EXPECT_TRUE(state->ConnectedToServer);
        EXPECT_EQ(state->ActiveServerIpAddr1, L"127.0.1.2");
        EXPECT_EQ(state->ActiveServerIpAddr2, L"127.0.2.2");
        // The mode message names no port, so the 7000 from the earlier connect is kept while both
        // addresses change to those of B.
        EXPECT_EQ(state->ActiveServerRtpPort, 7000u);
    }

    // One server gone: still connected to the other.
    serverA.Shutdown();
    // Four links minus the two to A leave 2. Waiting for this first makes sure the client has
    // noticed the loss.
    ASSERT_TRUE(
        nettest::WaitUntil([&] { return brain->GetServerClient()->GetConnectionsState(nullptr) == 2; }));
    EXPECT_TRUE(SomeFrameHas(serverB, L"connections_state", [](const JSON::Value& v) {
        return HasLinkStates(v, 0, 0, 1, 1);
    })) << Dump(serverB);
    // The two links to B are still up, so the state must not be reset yet.
    EXPECT_TRUE(State()->ConnectedToServer);

    serverB.Shutdown();
    ASSERT_TRUE(WaitState([](const DesktopConnectionState& s) { return !s.ConnectedToServer; }));
    const auto state = State();
    // A reset leaves nothing of the old connection: the address is empty, the port is 0 and the
    // test mode is back at 255.
    EXPECT_EQ(state->ActiveServerIpAddr1, L"");
    EXPECT_EQ(state->ActiveServerRtpPort, 0u);
    EXPECT_EQ(state->TestMode, 255);
}

// Bytes a server sends that the client must drop without losing the link.
struct GarbageCase {
    const char* name;
    // A std::string and not a C string, as the bytes may include the NUL that ends a frame.
    std::string bytes;
    // What the dropped frame writes to the log.
    const wchar_t* logged;
    // The bytes end no frame: the next frame is swallowed with them.
    bool swallowsNext = false;
};

// Prints the name of the case; the bytes themselves would make a failure message unreadable.
void PrintTo(const GarbageCase& c, std::ostream* os) {
    *os << c.name;
}

// Adds the NUL that ends a frame on the wire. It is built by count, because appending the literal
// "\0" would add nothing.
std::string Frame(const std::string& text) {
    return text + std::string(1, '\0');
}

constexpr wchar_t kParseError[] = L"ErrStr=Parse error";
// Logged for frames that are valid JSON but hold a channel count out of range, such as -3 or
// 2000000000; the other cases fail in the parser.
constexpr wchar_t kWrongChans[] = L"wrong 'max-chans' value in 'setup' message!";

// Each case makes exactly one bad frame. Brackets nested 2000 deep are refused even when they are
// balanced, both as a whole frame and inside an otherwise good message.
const GarbageCase kGarbage[] = {
    {"NotJson", Frame("this is not JSON {"), kParseError},
    {"BinaryBytes", Frame("\x01\xff\xfe\x80 {\"msg\":"), kParseError},
    {"HugeMaxChans", Frame(R"({"msg":"setup","msg_id":9001,"max-chans":2000000000,"enabled":true})"),
     kWrongChans},
    {"NegativeMaxChans", Frame(R"({"msg":"setup","msg_id":9002,"max-chans":-3,"enabled":true})"),
     kWrongChans},
    {"DeepNesting", Frame(std::string(2000, '[') + std::string(2000, ']')), kParseError},
    {"DeepNestingInMessage",
     Frame(R"({"msg":"setup","msg_id":9003,"enabled":true,"x":)" + std::string(2000, '[') +
           std::string(2000, ']') + "}"),
     kParseError},
    {"UnclosedNesting", Frame(std::string(2000, '[')), kParseError},
    // An unfinished value without its NUL: the next frame becomes part of it.
    {"NoNul", R"({"msg":"setup","msg_id":9004,"enabled":true,"x":)", kParseError, true},
};

class ControllerE2eGarbageTest : public ControllerE2eTest, public testing::WithParamInterface<GarbageCase> {};

// Sends the bytes on one link, then a valid list on the same link. The arrival of the list proves
// that the link survived and that reading resumed at the right frame.
TEST_P(ControllerE2eGarbageTest, IsDroppedAndTheLinkStaysUp) {
    StartBrain();
    ASSERT_TRUE(WaitAllLoggedIn());
    serverA.SetIdleSend(0); // nothing of its own between the garbage and the next message
    // An empty conversation list is enough here, as the test counts events and does not look at
    // their contents.
    JSON::Value fields;
    fields.Item(L"Conversations").SetArray();
    ASSERT_TRUE(serverA.SendRaw(0, GetParam().bytes));
    // With no NUL after the garbage, message 100 is read as its continuation, and the NUL of
    // message 100 ends the joined frame. It is lost with the garbage, and message 101 is the first
    // one to get through.
    if (GetParam().swallowsNext) {
        ASSERT_TRUE(serverA.SendOn(0, L"conversations-list", 100, fields));
    }
    ASSERT_TRUE(serverA.SendOn(0, L"conversations-list", 101, fields));
    ASSERT_TRUE(nettest::WaitUntil([&] { return lists.Resets() >= 1; })) << Dump(serverA);
    // Still one event in the swallowing case, which shows that message 100 was not delivered.
    EXPECT_EQ(lists.Resets(), 1u);
    // Several cases are setup messages with "enabled" set to true; the flag staying false shows
    // that no part of a dropped message was applied.
    EXPECT_TRUE(
        WaitState([](const DesktopConnectionState& s) { return !s.ConnectedToServer && !s.Enabled; }));
    // One connection in total means that the link was kept, not dropped and quickly opened again.
    EXPECT_EQ(serverA.ConnectionCount(0), 1u);
    EXPECT_TRUE(serverA.IsConnected(0));
    // Both links to each of the two servers are up, so the other three were not disturbed either.
    EXPECT_EQ(brain->GetServerClient()->GetConnectionsState(nullptr), 4u);
    // The link writes the chunk's failures once it has handed on the chunk's messages.
    EXPECT_TRUE(log.WaitFor(GetParam().logged));
    // One line per bad frame; in the swallowing case the garbage and message 100 count as a single
    // frame.
    EXPECT_EQ(log.Count(GetParam().logged), 1u);
}

INSTANTIATE_TEST_SUITE_P(Bytes, ControllerE2eGarbageTest, testing::ValuesIn(kGarbage),
                         [](const testing::TestParamInfo<GarbageCase>& info) { return info.param.name; });

} // namespace
