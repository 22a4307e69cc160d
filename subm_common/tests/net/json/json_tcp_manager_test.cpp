/*
 * Drives a manager of JSON links over TCP and checks what reaches the remote side, the receiver of
 * events and the log. The first fixture joins a real socket manager to a scripted peer on
 * loopback; the second uses fake sockets to hold a link in states that a real connection passes
 * too quickly. A test starts the manager, opens or accepts a link, then acts from one side and
 * waits for counted events on the other, since socket events come on another thread. Idle checks
 * are called by hand, so their moment is under the test's control. Several tests rely on order: a
 * harmless marker message sent last proves that everything before it has been handled.
 */
#include "net/json/json_tcp_manager.h"

#include "env/environment.h"
#include "json/stream_parser.h"
#include "log/debug_log.h"
#include "net/base_sock.h"
#include "net/json/json_msg_common.h"
#include "net/net_manager.h"
#include "net/tcp_sock.h"
#include "os/ticks.h"
#include "support/json_peer.h"
#include "support/link_recorder.h"
#include "support/log_capture.h"
#include "text/utf8.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

namespace {

using jsontest::LinkEvent;
using jsontest::LinkRecorder;
using nettest::JsonPeer;
using nettest::Loopback;
using Network::IJsonTcpConnect;
using Network::JsonMsg;
using Network::TcpState;
using namespace std::chrono_literals;

// Adding the character, not a string literal, puts the zero byte inside the string's length, so it
// is sent as the end mark of the frame. The text itself is read as a C string and ends at its
// first zero byte.
std::string Frame(const char* text) {
    return std::string(text) + '\0';
}

// Every link manager of these tests writes its lines (level 2) to the default log.
void EnableManagerLog() {
    std::shared_ptr<IDebugLog> log = GetEnvironment()->GetLog();
    log->SetLoggingLevel(2);
    log->SetStreamEnabled(L"JsonTcpManager", true);
}

// Member order matters here. Members are built from top to bottom and destroyed in reverse, so the
// manager goes before the socket manager whose raw pointer it was given and before the receiver it
// reports to.
class JsonTcpManagerTest : public testing::Test {
protected:
    // The peer is built by a member initializer, where no assertion can stop the test. Checking it
    // here keeps the test body from running with a null peer.
    void SetUp() override { ASSERT_TRUE(peer); }

    // Stop also runs after tests that never started the manager or have already stopped it, so it
    // has to cope with both.
    void TearDown() override {
        if (manager)
            manager->Stop();
    }

    // The defaults leave both idle settings at zero, for tests that must not lose a link to
    // silence. A failed assertion in this helper returns from the helper only; the calling test
    // goes on.
    void Start(uint64_t timeoutMs = 0, uint64_t intervalMs = 0, uint64_t replyTimeoutMs = 10000) {
        Network::JsonTcpManagerConfig config;
        config.receiver = &receiver;
        config.peerIdleTimeoutMs = timeoutMs;
        config.idleSendIntervalMs = intervalMs;
        config.replyTimeoutMs = replyTimeoutMs;
        ASSERT_TRUE(manager->Init(config).IsOk());
        ASSERT_TRUE(manager->Start().IsOk());
    }

    // An outgoing link to the peer, connected.
    std::shared_ptr<IJsonTcpConnect> Connect(const std::wstring& peerId = L"server") {
        // Returns once both sides know the link: the receiver's event and the peer's accepted
        // connection can come in either order. Both waits are for a count of 1, so this fits the
        // first link of a test. Expectations are used because a fatal assertion needs a function
        // returning void.
        std::shared_ptr<IJsonTcpConnect> link;
        ErrInfo err = manager->CreateClientConnect(link, Network::SockAddr(), peer->Address(), peerId, false);
        EXPECT_TRUE(err.IsOk()) << cmn::ToUtf8(err.ToString(true));
        EXPECT_TRUE(link);
        EXPECT_TRUE(receiver.WaitCount("connect", 1));
        EXPECT_TRUE(peer->WaitConnections(1));
        return link;
    }

    // Gives access to calls used on the concrete class, such as GetListenAddress. The cast is to a
    // reference, so a manager of another type throws std::bad_cast rather than giving null.
    Network::JsonTcpManager& Concrete() { return dynamic_cast<Network::JsonTcpManager&>(*manager); }

    // The comma expression runs the call as part of member initialization, which is earlier than
    // SetUp and than every member below.
    const bool logOn = (EnableManagerLog(), true); // before the manager asks for its stream
    test::LogCapture capture;
    std::unique_ptr<Network::INetManager> net{Network::CreateNetManager(L"JsonTcpTest", true)};
    LinkRecorder receiver;
    std::unique_ptr<JsonPeer> peer = JsonPeer::Listen();
    std::shared_ptr<Network::IJsonTcpManager> manager = Network::CreateJsonTcpManager(L"Test", net.get());
};

struct IntervalCase {
    uint64_t timeout;
    uint64_t interval;
    // The interval that Init is to leave in the configuration; the timeout must come back
    // unchanged.
    uint64_t expected;
};

// The test framework finds this function by argument lookup and uses it to print a case, for
// example 3500/2000 -> 1750.
void PrintTo(const IntervalCase& c, std::ostream* os) {
    *os << c.timeout << "/" << c.interval << " -> " << c.expected;
}

class JsonTcpManagerInterval : public testing::TestWithParam<IntervalCase> {};

// Only Init and GetConfig are called, so the manager can be built without a socket manager and
// nothing has to be started.
TEST_P(JsonTcpManagerInterval, HalvesAnIntervalTooCloseToTheTimeout) {
    Network::JsonTcpManager manager(L"Interval", nullptr, nullptr);
    Network::JsonTcpManagerConfig config;
    config.peerIdleTimeoutMs = GetParam().timeout;
    config.idleSendIntervalMs = GetParam().interval;
    EXPECT_TRUE(manager.Init(config).IsOk());
    EXPECT_EQ(manager.GetConfig().idleSendIntervalMs, GetParam().expected);
    EXPECT_EQ(manager.GetConfig().peerIdleTimeoutMs, GetParam().timeout);
}

// The rows fit a ceiling of half the timeout. With 3500 the ceiling is 1750: 2000 comes down to
// 1750, while 1750 and 1749 stay. With 1000 and 1000 the result is 500. A zero timeout sets no
// ceiling, so 1000 stays, and a zero interval stays zero.
INSTANTIATE_TEST_SUITE_P(Table, JsonTcpManagerInterval,
                         testing::Values(IntervalCase{3500, 1000, 1000}, IntervalCase{3500, 2000, 1750},
                                         IntervalCase{1000, 1000, 500}, IntervalCase{3500, 1750, 1750},
                                         IntervalCase{3500, 1749, 1749}, IntervalCase{0, 1000, 1000},
                                         IntervalCase{3500, 0, 0}));

// The fixture's Start passes its own 10000, so a changed default does not reach the fixture's
// tests by itself.
TEST(JsonTcpManagerConfig, RepliesAreAwaitedTenSecondsByDefault) {
    EXPECT_EQ(Network::JsonTcpManagerConfig().replyTimeoutMs, 10000u);
}

TEST_F(JsonTcpManagerTest, PostWritesTheExactFrame) {
    Start();
    auto link = Connect();
    EXPECT_TRUE(link->IsOutgoing());
    EXPECT_EQ(link->GetPeerId(), L"server");
    EXPECT_EQ(link->GetState(), TcpState::Connected);
    EXPECT_EQ(link->GetRemoteAddrText(), peer->Address().ToString());
    // Message ids come from a counter shared by all messages, so it is set just before the message
    // is built. Otherwise the expected bytes would depend on what ran earlier.
    JsonMsg::SetNextMsgIdForTest(41);
    const uint64_t before = link->GetLastSendTime();
    ASSERT_TRUE(link->Post(Network::JsonMsgOk(7)).IsOk());
    // Equality is allowed, because the clock may not have moved on between connecting and posting.
    EXPECT_GE(link->GetLastSendTime(), before);
    JsonPeer::Frame frame;
    ASSERT_TRUE(peer->WaitFrameNamed(L"ok", &frame));
    // The comparison is byte for byte, so it also fixes the order of the keys and the absence of
    // spaces. The 7 is the id being acknowledged and 41 is the id set above.
    EXPECT_EQ(frame.bytes, R"({"ack_msg_id":7,"msg":"ok","msg_id":41})");
}

TEST_F(JsonTcpManagerTest, MatchingReplyCompletesSendAndReachesNoHandler) {
    Start();
    auto link = Connect();
    peer->SetOnFrame([](JsonPeer& p, const JsonPeer::Frame& f) {
        // The first argument is the reply's own id, from 900 to 949: request 120 is answered by
        // message 920. The second is the acknowledged id, and that is the one which pairs the
        // reply with its request.
        if (f.IsRequest())
            p.SendOk(900 + f.MsgId() % 50, f.MsgId());
    });
    // Replies come at once, also before the sender waits; each completes its own request.
    for (int i = 0; i < 20; ++i) {
        const Network::JsonMsgPing request;
        std::shared_ptr<JsonMsg> reply;
        ErrInfo err = link->Send(request, reply);
        ASSERT_TRUE(err.IsOk()) << cmn::ToUtf8(err.ToString(true));
        ASSERT_TRUE(dynamic_cast<Network::JsonMsgOk*>(reply.get()));
        EXPECT_EQ(reply->_ackMsgId, request._msgId);
    }
    const auto frames = peer->FramesNamed(L"ping");
    ASSERT_EQ(frames.size(), 20u);
    EXPECT_TRUE(frames[0].IsRequest());
    // A marker frame after the replies: everything before it has been handled.
    ASSERT_TRUE(peer->SendMessage(L"ack", 5));
    ASSERT_TRUE(receiver.WaitCount("message", 1));
    // If a matched reply were also passed to the receiver, entries named "ok" would stand before
    // "ack" in this list.
    EXPECT_EQ(receiver.MessageNames(), std::vector<std::wstring>{L"ack"});
}

TEST_F(JsonTcpManagerTest, ErrorReplyFailsSendWithItsTextAndIsHandedOut) {
    Start();
    auto link = Connect();
    peer->SetOnFrame([](JsonPeer& p, const JsonPeer::Frame& f) {
        // The 77 is the id of the error message itself, and 4 is the code that the test reads back
        // from the reply.
        if (f.IsRequest())
            p.SendError(77, f.MsgId(), L"Abonent is busy", 4);
    });
    std::shared_ptr<JsonMsg> reply;
    ErrInfo err = link->Send(Network::JsonMsgPing(), reply);
    ASSERT_FALSE(err.IsOk());
    EXPECT_EQ(err.GetErrStr(), L"Abonent is busy");
    EXPECT_STREQ(err.GetMethod(), "Network::JsonTcpConnect::Send");
    err.SetChecked();
    // An error reply has two results at once: Send fails with the text of the message, and the
    // reply pointer is still filled so that the caller can read the code.
    auto* refusal = dynamic_cast<Network::JsonMsgError*>(reply.get());
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->_code, 4u);
}

TEST_F(JsonTcpManagerTest, UnansweredSendFailsAfterTheReplyTimeout) {
    Start(0, 0, 150);
    auto link = Connect();
    std::shared_ptr<JsonMsg> reply;
    const auto started = std::chrono::steady_clock::now();
    ErrInfo err = link->Send(Network::JsonMsgPing(), reply);
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(err.GetErrStr(), L"Reply timeout");
    err.SetChecked();
    // Only a lower limit is checked, since a busy machine may wake the sender well after 150 ms.
    EXPECT_GE(waited, 150ms);
    EXPECT_FALSE(reply);
    // A late answer is an ordinary message.
    JsonPeer::Frame request;
    // The request did go out although Send failed, so its id can be read from the peer's side and
    // answered late. By then no sender waits for it, and the reply goes to the receiver.
    ASSERT_TRUE(peer->WaitFrameNamed(L"ping", &request));
    ASSERT_TRUE(peer->SendOk(3, request.MsgId()));
    ASSERT_TRUE(receiver.WaitCount("message", 1));
    EXPECT_EQ(receiver.MessageNames(), std::vector<std::wstring>{L"ok"});
}

#if defined(BREVANT_DCHECK)
TEST_F(JsonTcpManagerTest, SendOnTheEventThreadIsCaught) {
    // Other threads are already running here. The threadsafe style starts the test program afresh
    // for the child process instead of only forking it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in the child process, so the manager is not started in the parent. The
    // expected text is a regular expression, which is why its bars and brackets are escaped.
    EXPECT_DEATH(
        {
            receiver.onEvent = [](const LinkEvent& event, const std::shared_ptr<IJsonTcpConnect>& link) {
                // The connect event is delivered on the event thread. A Send there would block the
                // very thread that has to read the reply, so the check must fire before any
                // waiting.
                std::shared_ptr<JsonMsg> reply;
                if (event.kind == "connect")
                    link->Send(Network::JsonMsgPing(), reply).SetChecked();
            };
            Start(0, 0, 150);
            Connect();
        },
        "DCHECK failed: !manager \\|\\| !manager->IsOnEventThread\\(\\)");
}
#endif

TEST_F(JsonTcpManagerTest, SendOnALinkThatIsDownFailsAtOnce) {
    Start();
    auto link = Connect();
    link->Disconnect();
    std::shared_ptr<JsonMsg> reply;
    // The test's reply timeout is 10000 ms, so a Send that waited for an answer on the closed link
    // would show as a long delay here.
    ErrInfo err = link->Send(Network::JsonMsgPing(), reply);
    EXPECT_FALSE(err.IsOk());
    err.SetChecked();
    ErrInfo posted = link->Post(Network::JsonMsgPing());
    EXPECT_FALSE(posted.IsOk());
    posted.SetChecked();
}

TEST_F(JsonTcpManagerTest, AckWithoutPendingRequestAndIdleHandling) {
    Start();
    auto link = Connect();
    // Four frames go out in one write. Both idle messages are swallowed, even the one that
    // acknowledges 77. The "ok" acknowledges 9, which nobody awaits, so it is delivered like the
    // ping. An idle let through by mistake would come before the ping and spoil the list.
    ASSERT_TRUE(peer->SendRaw(Frame(R"({"msg":"idle","msg_id":1,"ack_msg_id":77})") +
                              Frame(R"({"msg":"ok","msg_id":2,"ack_msg_id":9})") +
                              Frame(R"({"msg":"idle","msg_id":3})") + Frame(R"({"msg":"ping","msg_id":4})")));
    ASSERT_TRUE(receiver.WaitCount("message", 2));
    EXPECT_EQ(receiver.MessageNames(), (std::vector<std::wstring>{L"ok", L"ping"}));
    const auto events = receiver.Events();
    EXPECT_EQ(events.back().msg->_peer.ToString(), peer->Address().ToString());
    EXPECT_EQ(events.back().link.lock(), link);
}

TEST_F(JsonTcpManagerTest, UnreadableFramesAreDroppedAndTheLinkStaysUp) {
    Start();
    auto link = Connect();
    // One frame is not JSON and one has an unknown message name. The valid ping is last, so its
    // arrival shows that both were passed over without losing the place in the stream.
    ASSERT_TRUE(peer->SendRaw(Frame("{broken") + Frame(R"({"msg":"nope","msg_id":1})") +
                              Frame(R"({"msg":"ping","msg_id":2})")));
    ASSERT_TRUE(receiver.WaitCount("message", 1));
    EXPECT_EQ(receiver.MessageNames(), std::vector<std::wstring>{L"ping"});
    EXPECT_TRUE(capture.WaitFor(L"Can not create JsonMsg"));
    EXPECT_EQ(link->GetState(), TcpState::Connected);
    EXPECT_EQ(receiver.EndCount(), 0u);
}

TEST_F(JsonTcpManagerTest, OversizedFrameIsCutAndTheLinkStaysUp) {
    Start();
    auto link = Connect();
    std::string huge = R"({"msg":"ping","msg_id":1,"pad":")";
    // The padding alone is as long as the limit. The 34 characters of JSON around it take the
    // frame over the limit, whatever the limit's value is.
    huge.append(JSON::IStreamParser::kDefaultMaxFrameBytes, 'x');
    huge += "\"}";
    // The ack follows the oversized frame directly. It can be delivered only if reading resumes
    // after that frame's zero byte.
    ASSERT_TRUE(peer->SendRaw(Frame(huge.c_str()) + Frame(R"({"msg":"ack","msg_id":2})")));
    ASSERT_TRUE(receiver.WaitCount("message", 1));
    EXPECT_EQ(receiver.MessageNames(), std::vector<std::wstring>{L"ack"});
    EXPECT_TRUE(capture.WaitFor(L"ErrStr=Frame too long"));
    EXPECT_EQ(link->GetState(), TcpState::Connected);
}

TEST_F(JsonTcpManagerTest, ChunksSplitAtEveryPositionGiveTheSameMessages) {
    Start();
    auto link = Connect();
    auto* connection = dynamic_cast<Network::JsonTcpConnect*>(link.get());
    ASSERT_TRUE(connection);
    // In a raw literal the backslash sequences stay as typed, so the escapes reach the parser as
    // six plain characters each, and some cuts fall inside them.
    const std::string stream = Frame(R"({"msg":"ping","msg_id":1})") +
                               Frame(R"({"ack_msg_id":5,"msg":"ok","msg_id":2})") +
                               Frame(R"({"msg":"error","msg_id":3,"code":1,"txt":"\u00e9t\u00e9"})");
    const std::vector<std::wstring> expected{L"ping", L"ok", L"error"};
    // Create takes the room needed and Resize sets the length in use. Both are needed before the
    // bytes are copied to Data.
    auto chunk = [](const std::string& bytes) {
        auto packet = Network::Packet::Create(bytes.size());
        packet->Resize(bytes.size());
        std::copy(bytes.begin(), bytes.end(), packet->Data());
        return packet;
    };
    // The peer sends nothing, so the test thread is the only one feeding the link.
    size_t delivered = 0;
    // Both ends are included, so the first and last rounds pass one empty chunk and one whole
    // stream. The first frame has 25 characters and a zero, so a cut at 25 leaves its zero to open
    // the second chunk.
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        connection->OnDataReceived(nullptr, chunk(stream.substr(0, cut)));
        connection->OnDataReceived(nullptr, chunk(stream.substr(cut)));
        delivered += 3;
        // No wait is needed: OnDataReceived calls the receiver on the calling thread, so the
        // messages are counted when it returns. Each round adds the three messages of the stream.
        ASSERT_EQ(receiver.Count("message"), delivered) << "cut at " << cut;
    }
    // Small chunks spread one frame over many calls, so the parser has to keep its state across
    // all of them. The last piece may be shorter, as substr stops at the end of the stream.
    for (size_t size = 1; size <= 8; ++size) {
        for (size_t from = 0; from < stream.size(); from += size)
            connection->OnDataReceived(nullptr, chunk(stream.substr(from, size)));
        delivered += 3;
        ASSERT_EQ(receiver.Count("message"), delivered) << "chunks of " << size;
    }
    const auto names = receiver.MessageNames();
    // Each round delivers the same three messages in order, so the expected name repeats with
    // period three.
    for (size_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(names[i], expected[i % 3]) << i;
    EXPECT_EQ(dynamic_cast<Network::JsonMsgError&>(*receiver.Events().back().msg)._txt, L"\u00e9t\u00e9");
}

TEST_F(JsonTcpManagerTest, HandlerThatDisconnectsStopsTheChunk) {
    Start();
    auto link = Connect();
    receiver.onEvent = [](const LinkEvent& event, const std::shared_ptr<IJsonTcpConnect>& connection) {
        if (event.kind == "message")
            connection->Disconnect();
    };
    // The socket is taken before the handler can run, because the link gives up its own reference
    // on Disconnect and GetSocket then returns null.
    const std::shared_ptr<Network::ITcpSock> socket = link->GetSocket();
    ASSERT_TRUE(socket);
    ASSERT_TRUE(peer->SendRaw(Frame(R"({"msg":"ping","msg_id":1})") + Frame(R"({"msg":"ping","msg_id":2})") +
                              Frame(R"({"msg":"ping","msg_id":3})")));
    ASSERT_TRUE(peer->WaitEnded(1));
    // The peer may see the end before the handler returns; the chunk is done once the socket's lock is free.
    { std::lock_guard lock(dynamic_cast<Network::BaseSock&>(*socket).SockMutex()); }
    // Three frames were sent but only the first is delivered: once the handler has disconnected,
    // the rest of the chunk must not be handed out. A disconnect asked for by our own side is not
    // reported as an end either.
    EXPECT_EQ(receiver.Count("message"), 1u);
    EXPECT_EQ(receiver.EndCount(), 0u);
    EXPECT_EQ(link->GetState(), TcpState::Closed);
    EXPECT_FALSE(link->GetSocket());
}

TEST_F(JsonTcpManagerTest, AcceptedLinkWhoseHandlerDropsTheLastReferenceMidChunk) {
    Start();
    ASSERT_TRUE(manager->StartListen(Loopback()).IsOk());
    // Nobody but the manager's table holds the accepted link.
    receiver.onEvent = [](const LinkEvent& event, const std::shared_ptr<IJsonTcpConnect>& connection) {
        if (event.kind == "message")
            connection->Disconnect();
    };
    // The address is asked from the manager, as Loopback() was called without a port.
    auto client = JsonPeer::Connect(Concrete().GetListenAddress());
    ASSERT_TRUE(client);
    ASSERT_TRUE(receiver.WaitCount("accept", 1));
    ASSERT_TRUE(
        client->SendRaw(Frame(R"({"msg":"ping","msg_id":1})") + Frame(R"({"msg":"ack","msg_id":2})")));
    ASSERT_TRUE(client->WaitEnded(1));
    // The recorder notes the message once its handler has returned, which may be after the peer saw the end.
    ASSERT_TRUE(receiver.WaitCount("message", 1));
    EXPECT_EQ(receiver.Count("message"), 1u);
    // Recorded events hold weak references, so the recorder does not keep the link alive. The link
    // must outlast the callback that is running in it and go soon afterwards, hence the wait.
    EXPECT_TRUE(nettest::WaitUntil([&] { return receiver.Events().back().link.expired(); }));
    const LinkEvent accepted = receiver.Events().front();
    EXPECT_EQ(accepted.kind, "accept");
}

TEST_F(JsonTcpManagerTest, DisconnectTwiceDoesItsWorkOnceAndTellsNoHandler) {
    Start();
    auto link = Connect();
    link->Disconnect();
    link->Disconnect();
    ASSERT_TRUE(peer->WaitEnded(1));
    // Count looks at what has been captured so far and does not wait, so pending lines have to be
    // in before it is called.
    capture.Sync();
    EXPECT_EQ(capture.Count(L"Peer disconnected."), 1u);
    // The short text above would match a line from any source. Finding the full line once as well
    // proves that the single line is this link's.
    EXPECT_EQ(capture.Count(L"JsonTcpManager: Test: (addr=" + peer->Address().ToString() +
                            L"): Peer disconnected."),
              1u);
    EXPECT_EQ(receiver.EndCount(), 0u);
}

// The release holds the socket's lock and destroys the socket just when the stopping event thread goes
// for that lock to drop the socket: both must end.
TEST_F(JsonTcpManagerTest, ReleaseRacingTheSocketManagersStopEnds) {
    Start();
    auto link = Connect();
    std::atomic<bool> holding{false};
    std::atomic<bool> deselecting{false};
    // The pause stops the release midway, while it holds the socket's lock, until the stopping
    // thread reports through its own hook. That makes the two meet on every run instead of by
    // chance.
    dynamic_cast<Network::JsonTcpConnect&>(*link).SetReleasePauseForTest([&] {
        holding = true;
        // The limit of 5 s is below the 10 s allowed for both threads, so a hook that never runs
        // ends the pause and is not taken for a deadlock.
        nettest::WaitUntil([&] { return deselecting.load(); }, 5s);
    });
    auto& netManager = dynamic_cast<Network::NetManager&>(*net);
    netManager.SetDeselectHookForTest([&] { deselecting = true; });
    std::atomic<bool> released{false};
    std::atomic<bool> stopped{false};
    std::thread releaser([&] {
        link->Disconnect();
        released = true;
    });
    // The stopper may start only when the release is known to be inside its pause; otherwise the
    // stop could finish first and the two would never meet.
    ASSERT_TRUE(nettest::WaitUntil([&] { return holding.load(); }));
    std::thread stopper([&] {
        netManager.Stop();
        stopped = true;
    });
    if (!nettest::WaitUntil([&] { return released && stopped; }, 10s)) {
        // Deadlocked: leave the threads and what they use behind.
        releaser.detach();
        // Both threads must be detached before the test returns, because destroying a std::thread
        // that is still joinable ends the process.
        stopper.detach();
        // Releasing the pointer skips the destructor, so the socket manager stays valid for the
        // threads still stuck in it.
        net.release();
        FAIL() << "the release and the socket manager's stop wait for each other";
    }
    releaser.join();
    stopper.join();
    EXPECT_FALSE(link->GetSocket());
    EXPECT_TRUE(peer->WaitEnded(1));
}

TEST_F(JsonTcpManagerTest, PeerCloseIsReportedOnceAsDisconnect) {
    Start();
    auto link = Connect();
    peer->Close();
    ASSERT_TRUE(receiver.WaitCount("disconnect", 1));
    EXPECT_EQ(receiver.Count("error"), 0u);
    // The event may be recorded before the link has finished closing, so the state is waited for.
    EXPECT_TRUE(nettest::WaitUntil([&] { return link->GetState() == TcpState::Closed; }));
    EXPECT_TRUE(capture.WaitFor(L"Disconnect peer. TCP notification OnClose"));
    // Out of the table: the idle check finds nothing to report.
    Network::JsonTcpManagerConfig config;
    config.receiver = &receiver;
    // With a limit of 1 ms, a link still in the table would soon count as silent and the check
    // would report a second end.
    config.peerIdleTimeoutMs = 1;
    manager->Init(config);
    manager->CheckIdle();
    EXPECT_EQ(receiver.EndCount(), 1u);
}

TEST_F(JsonTcpManagerTest, SocketErrorIsReportedAsErrorOnly) {
    Start();
    auto link = Connect();
    // Closing with unread bytes resets the connection.
    peer->SetReading(false);
    auto* socket = dynamic_cast<Network::TcpSock*>(link->GetSocket().get());
    ASSERT_TRUE(socket);
    ASSERT_TRUE(link->Post(Network::JsonMsgPing()).IsOk());
    // Written on loopback means in the peer's buffer.
    ASSERT_TRUE(nettest::WaitUntil([&] { return !socket->HasPendingOutput(); }));
    peer->Close();
    ASSERT_TRUE(receiver.WaitEnds(1));
    // A broken connection is reported under one kind only. Both kinds count as ends, so a receiver
    // that cleans up on either must not be called twice.
    EXPECT_EQ(receiver.Count("error"), 1u);
    EXPECT_EQ(receiver.Count("disconnect"), 0u);
    EXPECT_FALSE(receiver.Events().back().text.empty());
    EXPECT_TRUE(capture.WaitFor(L"Disconnect peer. TCP notification OnError ErrType="));
}

TEST_F(JsonTcpManagerTest, AcceptBeforeStartIsRefused) {
    Network::JsonTcpManagerConfig config;
    config.receiver = &receiver;
    ASSERT_TRUE(manager->Init(config).IsOk());
    ASSERT_TRUE(manager->StartListen(Loopback()).IsOk());
    auto client = JsonPeer::Connect(Concrete().GetListenAddress());
    // The connection itself succeeds because the listening socket is open. The manager then closes
    // it, as it has not been started, and the receiver hears nothing.
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->WaitEnded(1));
    EXPECT_EQ(receiver.Count("accept"), 0u);
}

TEST_F(JsonTcpManagerTest, StopClosesEveryLinkSilently) {
    Start();
    ASSERT_TRUE(manager->StartListen(Loopback()).IsOk());
    // Read before Stop, since the address is needed afterwards to show that nobody listens there
    // any more.
    const Network::SockAddr listening = Concrete().GetListenAddress();
    auto link = Connect();
    auto client = JsonPeer::Connect(listening);
    ASSERT_TRUE(receiver.WaitCount("accept", 1));
    manager->Stop();
    EXPECT_FALSE(manager->IsStarted());
    ASSERT_TRUE(peer->WaitEnded(1));
    ASSERT_TRUE(client->WaitEnded(1));
    // Stop closes the outgoing link and the accepted one, yet neither is reported: ends are for
    // closings that the manager's user did not ask for.
    EXPECT_EQ(receiver.EndCount(), 0u);
    EXPECT_FALSE(link->GetSocket());
    EXPECT_EQ(JsonPeer::Connect(listening), nullptr);
}

TEST_F(JsonTcpManagerTest, QuietLinkGetsIdleAfterTheInterval) {
    Start(0, 60);
    auto link = Connect();
    // Taken before the ping is posted. The interval runs from the last send, so an idle message
    // that keeps to it also comes at least 60 ms after this moment.
    const auto connected = std::chrono::steady_clock::now();
    // Just after sending, nothing is due: the marker arrives first.
    ASSERT_TRUE(link->Post(Network::JsonMsgPing()).IsOk());
    manager->CheckIdle();
    ASSERT_TRUE(link->Post(Network::JsonMsgAck()).IsOk());
    ASSERT_TRUE(peer->WaitFrameNamed(L"ack"));
    // Messages keep their order on the link, so an idle sent by the check above would have arrived
    // before the ack.
    EXPECT_TRUE(peer->FramesNamed(L"idle").empty());
    JsonPeer::Frame idle;
    ASSERT_TRUE(nettest::WaitUntil([&] {
        manager->CheckIdle();
        // A wait of zero only looks. The surrounding loop does the waiting and calls the idle
        // check again on each turn.
        return peer->WaitFrameNamed(L"idle", &idle, 0ms);
    }));
    EXPECT_GE(idle.at - connected, 60ms);
    EXPECT_EQ(receiver.EndCount(), 0u);
    EXPECT_EQ(link->GetState(), TcpState::Connected);
}

TEST_F(JsonTcpManagerTest, SilentPeerIsDroppedAndReportedOnce) {
    Start(80, 0);
    auto link = Connect();
    const uint64_t lastReceive = link->GetLastRecvTime();
    ASSERT_TRUE(nettest::WaitUntil([&] {
        manager->CheckIdle();
        return receiver.EndCount() > 0;
    }));
    // Times are kept in ticks and must be converted before they are compared with a timeout in
    // milliseconds.
    EXPECT_GE(os::TicksToMs(os::GetTicks() - lastReceive), 80u);
    // The link has left the table by now, so a further check must not report it again.
    manager->CheckIdle();
    ASSERT_TRUE(peer->WaitEnded(1));
    EXPECT_EQ(receiver.Count("disconnect"), 1u);
    EXPECT_EQ(receiver.EndCount(), 1u);
    // A drop for silence is reported on the thread that called CheckIdle, not on the event thread.
    // Handlers therefore have to expect calls from both.
    EXPECT_EQ(receiver.Events().back().thread, std::this_thread::get_id());
    EXPECT_TRUE(capture.WaitFor(peer->Address().ToString() + L" : Disconnect peer. Peer idle timeout"));
    EXPECT_TRUE(capture.WaitFor(L"Peer disconnected."));
}

TEST_F(JsonTcpManagerTest, IdleCheckRacingAPeerCloseReportsExactlyOnce) {
    // With a limit of 1 ms each link is soon overdue, so the idle check and the peer's close both
    // have a reason to end it.
    Start(1, 0);
    for (int round = 0; round < 20; ++round) {
        const size_t endsBefore = receiver.EndCount();
        std::shared_ptr<IJsonTcpConnect> link;
        ASSERT_TRUE(manager->CreateClientConnect(link, {}, peer->Address(), L"race", false).IsOk());
        // The peer counts connections over its whole life, so the expected number grows with each
        // round.
        ASSERT_TRUE(peer->WaitConnections(round + 1));
        ASSERT_TRUE(nettest::WaitUntil([&] { return link->GetState() == TcpState::Connected; }));
        // Kept here because the link drops its socket when it closes, while the lock below is
        // still needed.
        const std::shared_ptr<Network::ITcpSock> socket = link->GetSocket();
        ASSERT_TRUE(socket);
        // More than 2 ms of silence puts the link past its 1 ms limit before the race begins.
        ASSERT_TRUE(
            nettest::WaitUntil([&] { return os::TicksToMs(os::GetTicks() - link->GetLastRecvTime()) > 2; }));
        peer->Close();
        manager->CheckIdle();
        // A close callback still running ends before its socket's lock is free.
        { std::lock_guard lock(dynamic_cast<Network::BaseSock&>(*socket).SockMutex()); }
        // Either side may win, so the kind of end is left open. What must hold is that the loser
        // finds the link already taken and stays quiet.
        ASSERT_EQ(receiver.EndCount(), endsBefore + 1) << "round " << round;
        ASSERT_TRUE(peer->WaitEnded(round + 1));
    }
}

// A socket manager whose TCP sockets never finish connecting, or fail to open. A socket reads as closed
// until it is opened; onOpen runs inside Open, before the socket is.
class FakeTcpSock final : public Network::ITcpSock {
public:
    FakeTcpSock(bool failOpen, std::function<void()> onOpen)
        : _failOpen(failOpen), _onOpen(std::move(onOpen)) {}
    // The callback runs while GetState still gives Closed. On a failed open the state stays
    // Closed; otherwise it becomes Connecting and never goes further, as this socket makes no
    // callbacks.
    ErrInfo Open(const Network::TcpSockParams& params) override {
        if (_onOpen)
            _onOpen();
        _params = params;
        ErrInfo err = ERR_INFO("FakeTcpSock::Open");
        if (_failOpen)
            err.SetErrStr(L"refused by the test");
        else
            _opened = true;
        return err;
    }
    void Close() override {}
    // Nothing is freed; the calls are counted, so a test can tell a link left alone (0) from one
    // released once (1).
    void Destroy() override { ++destroyed; }
    ErrInfo Send(std::shared_ptr<Network::Packet>) override { return ERR_INFO("FakeTcpSock::Send"); }
    ErrInfo Send(const void*, uint64_t) override { return ERR_INFO("FakeTcpSock::Send"); }
    const Network::TcpSockParams& GetParams() override { return _params; }
    TcpState GetState() override { return _opened ? TcpState::Connecting : TcpState::Closed; }
    int destroyed = 0;

private:
    bool _failOpen;
    std::function<void()> _onOpen;
    bool _opened = false;
    Network::TcpSockParams _params;
};

class FakeNetManager final : public Network::INetManager {
public:
    bool Start() override { return true; }
    void Stop() override {}
    bool IsRunning() override { return true; }
    std::shared_ptr<Network::IUdpSock> CreateUdpSocket() override { return nullptr; }
    // The settings are read when the socket is made, so a test has to change them before it
    // creates the link.
    std::shared_ptr<Network::ITcpSock> CreateTcpSocket() override {
        if (noSockets)
            return nullptr;
        last = std::make_shared<FakeTcpSock>(failOpen, onOpen);
        return last;
    }
    // No listening socket is ever given, whatever the settings, and StartListen has to fail on it.
    std::shared_ptr<Network::ITcpListenSock> CreateServerSocket() override { return nullptr; }
    bool IsLogging() override { return false; }
    bool noSockets = false;
    bool failOpen = false;
    std::function<void()> onOpen;
    // A second reference to the newest socket, so its parameters and its destroy count can be read
    // even after the link has let go of it.
    std::shared_ptr<FakeTcpSock> last;
};

class JsonTcpManagerFakeTest : public testing::Test {
protected:
    void Start(uint64_t timeoutMs) {
        Network::JsonTcpManagerConfig config;
        config.receiver = &receiver;
        config.peerIdleTimeoutMs = timeoutMs;
        ASSERT_TRUE(manager->Init(config).IsOk());
        ASSERT_TRUE(manager->Start().IsOk());
    }
    // Declared before the manager, which holds a pointer to it, and so destroyed after it.
    FakeNetManager net;
    LinkRecorder receiver;
    std::shared_ptr<Network::IJsonTcpManager> manager = Network::CreateJsonTcpManager(L"Fake", &net);
};

TEST_F(JsonTcpManagerFakeTest, ConnectingLinkIsNeverDroppedForSilence) {
    Start(1);
    std::shared_ptr<IJsonTcpConnect> link;
    ASSERT_TRUE(manager->CreateClientConnect(link, {}, Loopback(9), L"slow", false).IsOk());
    EXPECT_EQ(net.last->GetParams().maxSendChunk, 8192u);
    EXPECT_EQ(net.last->GetParams().recvSize, 8192u);
    EXPECT_EQ(link->GetState(), TcpState::Connecting);
    const uint64_t opened = link->GetLastRecvTime();
    // More than 5 ms pass against a limit of 1 ms, so a connected link would be overdue by now.
    ASSERT_TRUE(nettest::WaitUntil([&] { return os::TicksToMs(os::GetTicks() - opened) > 5; }));
    manager->CheckIdle();
    EXPECT_EQ(receiver.EndCount(), 0u);
    // The check moves both times of a connecting link forward. Its silence is then counted from
    // the end of connecting, and it is not dropped the moment it connects.
    EXPECT_GT(link->GetLastRecvTime(), opened);
    EXPECT_EQ(link->GetLastSendTime(), link->GetLastRecvTime());
    EXPECT_EQ(net.last->destroyed, 0);
}

// The link is in the table before its socket is opened; a check then must not take it for a closed one.
TEST_F(JsonTcpManagerFakeTest, CheckWhileTheSocketIsBeingOpenedLeavesTheLink) {
    Start(1);
    // This enters the manager again from inside CreateClientConnect, on the same thread, while the
    // socket still reads as closed. The manager must therefore not hold a lock there that
    // CheckIdle needs.
    net.onOpen = [this] { manager->CheckIdle(); };
    std::shared_ptr<IJsonTcpConnect> link;
    ASSERT_TRUE(manager->CreateClientConnect(link, {}, Loopback(9), L"opening", false).IsOk());
    EXPECT_EQ(receiver.EndCount(), 0u);
    EXPECT_EQ(net.last->destroyed, 0);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->GetState(), TcpState::Connecting);
}

TEST_F(JsonTcpManagerFakeTest, FailedOpenReturnsItsFailureAndLeavesNoLink) {
    Start(0);
    net.failOpen = true;
    std::shared_ptr<IJsonTcpConnect> link;
    ErrInfo err = manager->CreateClientConnect(link, {}, Loopback(9), L"x", false);
    // The socket's own failure text comes back unchanged, so the caller sees the real cause.
    EXPECT_EQ(err.GetErrStr(), L"refused by the test");
    err.SetChecked();
    EXPECT_FALSE(link);
    // The link was already in the table when opening failed. It must be taken out again and its
    // socket destroyed exactly once.
    EXPECT_EQ(net.last->destroyed, 1);
}

TEST_F(JsonTcpManagerFakeTest, NoSocketFromTheSocketManager) {
    Start(0);
    net.noSockets = true;
    std::shared_ptr<IJsonTcpConnect> link;
    ErrInfo err = manager->CreateClientConnect(link, {}, Loopback(9), L"x", false);
    EXPECT_EQ(err.GetErrStr(), L"Can not create TCP socket");
    EXPECT_STREQ(err.GetMethod(), "Network::JsonTcpManager::CreateClientConnect");
    err.SetChecked();
    EXPECT_FALSE(link);
    ErrInfo listen = manager->StartListen(Loopback());
    EXPECT_EQ(listen.GetErrStr(), L"Can not create listen sock");
    listen.SetChecked();
}

TEST(JsonTcpManagerLifetime, LinkOutlivesItsManagerAndSocketManager) {
    EnableManagerLog();
    auto peer = JsonPeer::Listen();
    ASSERT_TRUE(peer);
    LinkRecorder receiver;
    std::shared_ptr<IJsonTcpConnect> kept;
    // Two links are kept for two ways of ending: one is disconnected by its holder, the other is
    // closed by the manager's Stop.
    std::shared_ptr<IJsonTcpConnect> stopped;
    {
        std::unique_ptr<Network::INetManager> net{Network::CreateNetManager(L"Lifetime", true)};
        auto manager = Network::CreateJsonTcpManager(L"Lifetime", net.get());
        Network::JsonTcpManagerConfig config;
        config.receiver = &receiver;
        manager->Init(config);
        manager->Start();
        ASSERT_TRUE(manager->CreateClientConnect(kept, {}, peer->Address(), L"kept", false).IsOk());
        ASSERT_TRUE(manager->CreateClientConnect(stopped, {}, peer->Address(), L"stopped", false).IsOk());
        ASSERT_TRUE(receiver.WaitCount("connect", 2));
        kept->Disconnect();
        manager->Stop();
        // The links stay with their holders; the managers go.
    }
    EXPECT_FALSE(kept->GetSocket());
    EXPECT_EQ(stopped->GetState(), TcpState::Closed);
    ErrInfo err = stopped->Post(Network::JsonMsgPing());
    EXPECT_FALSE(err.IsOk());
    err.SetChecked();
    // The managers are gone here, so a link must not reach for them when it is disconnected again
    // or, below, destroyed.
    stopped->Disconnect();
    // The address text stays readable without a socket, so the link has to keep it itself.
    EXPECT_EQ(stopped->GetRemoteAddrText(), peer->Address().ToString());
    kept.reset();
    stopped.reset();
    EXPECT_EQ(receiver.EndCount(), 0u);
}

} // namespace

namespace {

TEST(JsonTcpManagerTraffic, MessagesOtherThanIdleAreLoggedAtLevelFour) {
    std::shared_ptr<IDebugLog> log = GetEnvironment()->GetLog();
    log->SetLoggingLevel(4);
    log->SetStreamEnabled(L"JsonTcpManager", true);
    // The socket manager's stream is on as well, which the IsLogging check below confirms, so its
    // lines are also covered by the search for "idle" at the end.
    log->SetStreamEnabled(L"NetManager", true);
    test::LogCapture capture;
    auto peer = JsonPeer::Listen();
    ASSERT_TRUE(peer);
    LinkRecorder receiver;
    std::unique_ptr<Network::INetManager> net{Network::CreateNetManager(L"Traffic", true)};
    ASSERT_TRUE(net->IsLogging());
    auto manager = Network::CreateJsonTcpManager(L"Traffic", net.get());
    Network::JsonTcpManagerConfig config;
    config.receiver = &receiver;
    manager->Init(config);
    manager->Start();
    std::shared_ptr<IJsonTcpConnect> link;
    ASSERT_TRUE(manager->CreateClientConnect(link, {}, peer->Address(), L"T", false).IsOk());
    ASSERT_TRUE(receiver.WaitCount("connect", 1));
    ASSERT_TRUE(peer->WaitConnections(1));
    // The idle message takes 70 and the ping 71, which is why the posted line below shows 71.
    JsonMsg::SetNextMsgIdForTest(70);
    ASSERT_TRUE(link->Post(Network::JsonMsgIdle()).IsOk());
    ASSERT_TRUE(link->Post(Network::JsonMsgPing()).IsOk());
    ASSERT_TRUE(peer->SendMessage(L"idle", 1));
    ASSERT_TRUE(peer->SendMessage(L"ack", 2));
    // The peer sent its idle before the ack, so a count of one reached by the ack means the idle
    // was handled and not delivered.
    ASSERT_TRUE(receiver.WaitCount("message", 1));
    const std::wstring prefix = L"JsonTcpManager: Traffic: (addr=" + peer->Address().ToString() + L"): ";
    EXPECT_TRUE(capture.WaitFor(prefix + LR"(==> post: {"msg":"ping","msg_id":71})"));
    EXPECT_TRUE(capture.WaitFor(prefix + LR"(<== recv: {"msg":"ack","msg_id":2})"));
    // Checked last, after the lines for the ping and the ack were seen. Any line for an idle
    // message would have been written before them, so a count of zero is final in both directions.
    EXPECT_EQ(capture.Count(L"\"idle\""), 0u);
    manager->Stop();
}

} // namespace
