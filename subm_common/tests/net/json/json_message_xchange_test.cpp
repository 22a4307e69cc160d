/*
 * Drives a JsonMessageXchange over loopback TCP against JsonPeer, a scripted other end, and checks
 * connecting, login, idle traffic, disconnect reasons and stopping. Handlers built by the
 * fixture's Config() record into a shared LinkRecorder, and tests wait on its counts because
 * callbacks arrive on other threads: an event thread for traffic and a timer thread for idle
 * drops. An exchange needs Init() before it connects or listens, and again after Stop() or a
 * failed listen. The later suites hold a handler open or call Stop() from inside one, to pin down
 * which callbacks Stop() waits for.
 */
#include "net/json/json_message_xchange.h"

#include "env/environment.h"
#include "log/debug_log.h"
#include "net/json/json_msg_common.h"
#include "net/json/json_tcp_connect.h"
#include "net/net_manager.h"
#include "net/tcp_sock.h"
#include "support/json_peer.h"
#include "support/link_recorder.h"
#include "support/log_capture.h"
#include "text/utf8.h"

#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using jsontest::LinkRecorder;
using nettest::JsonPeer;
using nettest::Loopback;
using Network::IJsonTcpConnect;
using Network::JsonMsg;
using namespace std::chrono_literals;

// Returns a value so that it can initialise a member and thus run before the later members are
// built. Level and stream stay switched on in the environment's log afterwards, because nothing
// here sets them back.
bool EnableExchangeLog() {
    std::shared_ptr<IDebugLog> log = GetEnvironment()->GetLog();
    log->SetLoggingLevel(2);
    log->SetStreamEnabled(L"JsonMessageXchange", true);
    return true;
}

class JsonMessageXchangeTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(peer); }
    // The handlers use this fixture, so the exchange is stopped while all members are still alive.
    // A test may have released the exchange itself, hence the null check.
    void TearDown() override {
        if (exchange)
            exchange->Stop();
    }

    // Handlers that record into events; timings short unless changed.
    Network::JsonMessageXchangeConfig Config() {
        // The lambdas capture this and write to events, so a config must not be used by an
        // exchange that outlives the fixture.
        Network::JsonMessageXchangeConfig config;
        config.connectHandler = [this](const std::shared_ptr<IJsonTcpConnect>& link) {
            events.Add("connect", link);
        };
        config.messageHandler = [this](const std::shared_ptr<IJsonTcpConnect>& link,
                                       const std::shared_ptr<JsonMsg>& msg) {
            events.Add("message", link, msg);
        };
        // The reason is null when the link ended without an error, and the recorder keeps that
        // difference as hasReason.
        config.disconnectHandler = [this](const std::shared_ptr<IJsonTcpConnect>& link,
                                          const std::wstring* reason) {
            events.Add("disconnect", link, nullptr, reason);
        };
        // Idle checks run every 10 ms instead of the default 1000, so tests with timeouts of tens
        // of milliseconds see a drop soon after it is due.
        config.idleCheckPeriodMs = 10;
        return config;
    }

    // May be called again on a running exchange, which then replaces its manager as Stop() would
    // end it. The assertion leaves this helper but not the calling test.
    void Init(const Network::JsonMessageXchangeConfig& config) {
        ErrInfo err = exchange->Init(net.get(), config);
        ASSERT_TRUE(err.IsOk()) << cmn::ToUtf8(err.ToString(true));
    }

    // Uses EXPECT because a fatal assertion cannot return a value; after a failure the caller may
    // get a null link. Success means the attempt was accepted, so tests still wait for the
    // "connect" event.
    std::shared_ptr<IJsonTcpConnect> Connect(const std::wstring& peerId, JsonPeer& to) {
        std::shared_ptr<IJsonTcpConnect> link;
        const uint16_t port = to.Address().GetPort();
        ErrInfo err = exchange->ConnectToJsonServer(link, L"127.0.0.1", port, peerId);
        EXPECT_TRUE(err.IsOk()) << cmn::ToUtf8(err.ToString(true));
        return link;
    }

    // Tests listen on port 0 and let the system choose, so the real port has to be asked for. The
    // getter belongs to the concrete class, and the reference cast throws if the exchange is of
    // another type.
    Network::SockAddr ListenAddress() {
        return dynamic_cast<Network::JsonMessageXchange&>(*exchange).GetListenAddress();
    }

    // Members are initialised in this order and destroyed in reverse. Logging is on before the
    // capture and the exchange exist, and the exchange, declared last, goes before the net manager
    // whose raw pointer Init() handed to it.
    const bool logOn = EnableExchangeLog();
    test::LogCapture capture;
    std::unique_ptr<Network::INetManager> net{Network::CreateNetManager(L"XchangeTest", true)};
    LinkRecorder events;
    std::unique_ptr<JsonPeer> peer = JsonPeer::Listen();
    std::shared_ptr<Network::IJsonMessageXchange> exchange = Network::CreateJsonMessageXchange(L"Test");
};

// A link that is not null but has no manager or socket, so a test can tell an untouched out
// parameter from a cleared one.
std::shared_ptr<IJsonTcpConnect> Placeholder() {
    return std::make_shared<Network::JsonTcpConnect>(std::weak_ptr<Network::JsonTcpManager>(), nullptr,
                                                     L"old", true, nullptr, Network::SockAddr());
}

TEST_F(JsonMessageXchangeTest, ConnectBeforeInitOrAfterStopFailsAndLeavesTheOutParameter) {
    // Round 0 calls before the first Init(), round 1 after Stop(); both must give the same error.
    // The error names ConnectToJsonServerFrom because the shorter call ends up there.
    for (int round = 0; round < 2; ++round) {
        std::shared_ptr<IJsonTcpConnect> link = Placeholder();
        const std::shared_ptr<IJsonTcpConnect> before = link;
        ErrInfo err = exchange->ConnectToJsonServer(link, L"127.0.0.1", 5000, L"A#1");
        EXPECT_EQ(err.GetErrStr(), L"JsonMessageXchange: Test: (id=A#1 addr=127.0.0.1:5000): Wrong call to "
                                   L"ConnectToJsonServer() before Init()");
        EXPECT_STREQ(err.GetMethod(), "Network::JsonMessageXchange::ConnectToJsonServerFrom");
        err.SetChecked();
        EXPECT_EQ(link, before);
        Init(Config());
        exchange->Stop();
    }
    ErrInfo listen = exchange->StartJsonServer(L"127.0.0.1", 0);
    EXPECT_EQ(listen.GetErrStr(), L"JsonMessageXchange: Test: Wrong call to StartJsonServer() before Init()");
    listen.SetChecked();
}

TEST_F(JsonMessageXchangeTest, ConnectWhoseSocketCannotBeOpenedReturnsTheSocketsFailure) {
    Init(Config());
    // The listener keeps its port for the whole test, so binding the outgoing socket to that port
    // fails before any connection is tried.
    nettest::RawSocket taken = nettest::RawSocket::TcpListener(Loopback());
    const uint16_t takenPort = taken.LocalAddr().GetPort();
    std::shared_ptr<IJsonTcpConnect> link = Placeholder();
    ErrInfo err = exchange->ConnectToJsonServerFrom(link, L"127.0.0.1", takenPort, L"127.0.0.1",
                                                    peer->Address().GetPort(), L"B#1");
    EXPECT_FALSE(err.IsOk());
    EXPECT_NE(err.GetErrStr().find(L"bind() has failed"), std::wstring::npos) << cmn::ToUtf8(err.GetErrStr());
    err.SetChecked();
    // Unlike the call before Init(), a failure at the socket clears the out parameter, so the
    // placeholder is gone.
    EXPECT_FALSE(link);
    EXPECT_TRUE(capture.WaitFor(L"(id=B#1 addr=" + peer->Address().ToString() +
                                L"): Outgoing TCP connect request to: " + peer->Address().ToString() +
                                L", Failed: "));
}

TEST_F(JsonMessageXchangeTest, OutgoingLinkWithPeerIdSkipsTheLoginHandler) {
    auto config = Config();
    config.loginHandler = [this](const std::shared_ptr<IJsonTcpConnect>& link,
                                 const std::shared_ptr<JsonMsg>& msg) {
        events.Add("login", link, msg);
        return std::wstring(L"never");
    };
    Init(config);
    // The peer ID given here already names the link. Had the login handler run, the ID would have
    // become "never" and the first ping would have been used up as a login.
    auto link = Connect(L"A#client.0", *peer);
    ASSERT_TRUE(events.WaitCount("connect", 1));
    ASSERT_TRUE(peer->WaitConnections(1));
    // The recorder's reference has to be locked; it must lead to the same object that the connect
    // call returned.
    EXPECT_EQ(events.Events().front().link.lock(), link);
    EXPECT_TRUE(capture.WaitFor(L"TCP notification: outgoing TCP connected OK to address: \"" +
                                peer->Address().ToString() + L"\""));
    ASSERT_TRUE(peer->SendMessage(L"ping", 1));
    ASSERT_TRUE(events.WaitCount("message", 1));
    EXPECT_EQ(events.Count("login"), 0u);
    EXPECT_EQ(link->GetPeerId(), L"A#client.0");
}

TEST_F(JsonMessageXchangeTest, LoginHandlerNamesAnAcceptedLink) {
    auto config = Config();
    config.loginHandler = [this](const std::shared_ptr<IJsonTcpConnect>& link,
                                 const std::shared_ptr<JsonMsg>& msg) {
        events.Add("login", link, msg);
        // An empty result leaves the link unnamed, so the next message goes to login again. Ping 1
        // is turned down, ping 2 names the link "desk-1", and ping 3 is the first to reach the
        // message handler.
        return std::wstring(msg->_msgId == 2 ? L"desk-1" : L"");
    };
    Init(config);
    ASSERT_TRUE(exchange->StartJsonServer(L"127.0.0.1", 0).IsOk());
    // A second start is accepted without an error and leaves just a log line; the first listener
    // goes on serving.
    ErrInfo again = exchange->StartJsonServer(L"127.0.0.1", 0);
    EXPECT_TRUE(again.IsOk());
    EXPECT_TRUE(capture.WaitFor(L"JsonMessageXchange: Test: JSON server already started"));
    auto client = JsonPeer::Connect(ListenAddress());
    ASSERT_TRUE(client);
    ASSERT_TRUE(events.WaitCount("connect", 1));
    EXPECT_TRUE(capture.WaitFor(L"TCP notification: Incoming TCP connection from address: "));
    for (uint32_t id = 1; id <= 3; ++id)
        ASSERT_TRUE(client->SendMessage(L"ping", id));
    ASSERT_TRUE(events.WaitCount("message", 1));
    const auto all = events.Events();
    // One connect, two logins and one message: the messages used for login are not passed on to
    // the message handler.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[1].kind, "login");
    EXPECT_EQ(all[2].kind, "login");
    EXPECT_EQ(all[3].kind, "message");
    EXPECT_EQ(all[3].msg->_msgId, 3u);
    auto link = all[3].link.lock();
    ASSERT_TRUE(link);
    EXPECT_FALSE(link->IsOutgoing());
    EXPECT_EQ(link->GetPeerId(), L"desk-1");
    EXPECT_TRUE(capture.WaitFor(L"(id=desk-1 addr=" + link->GetRemoteAddrText() +
                                L"): login handler has assigned peer ID"));
}

// A failed listen takes the whole manager down, not just the listener, so even an outgoing connect
// is refused afterwards until Init() is called again.
TEST_F(JsonMessageXchangeTest, ListenFailureStopsTheManager) {
    Init(Config());
    nettest::RawSocket taken = nettest::RawSocket::TcpListener(Loopback());
    ErrInfo err = exchange->StartJsonServer(L"127.0.0.1", taken.LocalAddr().GetPort());
    EXPECT_FALSE(err.IsOk());
    err.SetChecked();
    EXPECT_TRUE(
        capture.WaitFor(L"JsonMessageXchange: Test: Listen: " + taken.LocalAddr().ToString() + L", Error: "));
    std::shared_ptr<IJsonTcpConnect> link;
    ErrInfo connect = exchange->ConnectToJsonServer(link, L"127.0.0.1", peer->Address().GetPort(), L"A");
    EXPECT_NE(connect.GetErrStr().find(L"before Init()"), std::wstring::npos);
    connect.SetChecked();
}

TEST_F(JsonMessageXchangeTest, PeerCloseGivesNoReasonAndSocketErrorItsText) {
    Init(Config());
    auto closed = Connect(L"A", *peer);
    ASSERT_TRUE(events.WaitCount("connect", 1));
    ASSERT_TRUE(peer->WaitConnections(1));
    peer->Close();
    ASSERT_TRUE(events.WaitCount("disconnect", 1));
    EXPECT_FALSE(events.Events().back().hasReason);
    EXPECT_TRUE(
        capture.WaitFor(L"(id=A addr=" + peer->Address().ToString() + L"): TCP notification: Disconnect "));

    auto reset = Connect(L"B", *peer);
    ASSERT_TRUE(events.WaitCount("connect", 2));
    ASSERT_TRUE(peer->WaitConnections(2));
    // The ping has to lie unread at the peer when it closes, since closing a socket with unread
    // data sends a reset instead of an orderly end.
    peer->SetReading(false);
    auto* socket = dynamic_cast<Network::TcpSock*>(reset->GetSocket().get());
    ASSERT_TRUE(socket);
    ASSERT_TRUE(reset->Post(Network::JsonMsgPing()).IsOk());
    // Closing earlier could find the ping still queued on this side, with nothing unread at the
    // peer, and the link could end in the orderly way.
    ASSERT_TRUE(nettest::WaitUntil([&] { return !socket->HasPendingOutput(); }));
    peer->Close(); // with unread bytes: a reset
    ASSERT_TRUE(events.WaitCount("disconnect", 2));
    const auto last = events.Events().back();
    EXPECT_EQ(last.link.lock(), reset);
    ASSERT_TRUE(last.hasReason);
    // Searching backwards from position 0 can match nowhere but at the start, so this tests for a
    // prefix, including its leading space.
    EXPECT_EQ(last.text.rfind(L" ErrType=", 0), 0u) << cmn::ToUtf8(last.text);
    EXPECT_TRUE(
        capture.WaitFor(L"(id=B addr=" + peer->Address().ToString() + L"): TCP notification: Error: "));
}

TEST_F(JsonMessageXchangeTest, TimerSendsIdleAndDropsASilentServer) {
    auto config = Config();
    // Room for several idle sends before the drop even when the timer thread runs late.
    config.peerIdleTimeoutMs = 600;
    // 600 / 20 allows about thirty idle sends before the drop, while the test asks for two.
    config.idleSendIntervalMs = 20;
    Init(config);
    auto link = Connect(L"A", *peer);
    ASSERT_TRUE(events.WaitCount("disconnect", 1));
    const auto all = events.Events();
    EXPECT_FALSE(all.back().hasReason);
    EXPECT_NE(all.back().thread, std::this_thread::get_id());
    EXPECT_NE(all.back().thread, all.front().thread); // the timer thread, not the event thread
    // Once the peer has seen the end it has read everything sent before it.
    ASSERT_TRUE(peer->WaitEnded(1));
    EXPECT_GE(peer->FramesNamed(L"idle").size(), 2u);
    // One more check by hand must not report the dropped link a second time.
    exchange->CheckIdle();
    EXPECT_EQ(events.Count("disconnect"), 1u);
}

TEST_F(JsonMessageXchangeTest, ServerThatIdlesStaysConnected) {
    auto config = Config();
    config.peerIdleTimeoutMs = 150;
    config.idleSendIntervalMs = 30;
    Init(config);
    // The server's idle every 20 ms stays well inside the 150 ms timeout, so the link should never
    // look silent.
    peer->SetIdleSend(20);
    auto link = Connect(L"A", *peer);
    ASSERT_TRUE(events.WaitCount("connect", 1));
    // Several timeouts pass; idle from the server keeps the link and reaches no handler.
    ASSERT_TRUE(nettest::WaitUntil([&] { return peer->FramesNamed(L"idle").size() >= 15; }));
    EXPECT_EQ(events.EndCount(), 0u);
    EXPECT_EQ(events.Count("message"), 0u);
    EXPECT_EQ(link->GetState(), Network::TcpState::Connected);
}

// With the desktop's own numbers: idle after 1000 ms without sending, a silent server dropped after more
// than 3500 ms, at the next check.
TEST_F(JsonMessageXchangeTest, DesktopTimingsDropASilentServerWithinAboutOneSecondMore) {
    auto config = Config();
    config.peerIdleTimeoutMs = 3500;
    config.idleSendIntervalMs = 1000;
    // Puts the production period back in place of the 10 ms from Config(), since the upper bound
    // below depends on it.
    config.idleCheckPeriodMs = Network::JsonMessageXchangeConfig::kIdleCheckPeriodMs;
    Init(config);
    // Taken before connecting, so the measured time cannot be shorter than the life of the link,
    // and the lower bounds hold however slow the connect is.
    const auto started = std::chrono::steady_clock::now();
    auto link = Connect(L"A", *peer);
    ASSERT_TRUE(events.WaitCount("disconnect", 1));
    const auto dropped = std::chrono::steady_clock::now();
    EXPECT_GT(dropped - started, 3500ms);
    // The silence passes 3500 ms and the next check comes up to 1000 ms later, so the drop is due
    // by about 4500 ms; the remaining 500 ms is for scheduling.
    EXPECT_LT(dropped - started, 5000ms);
    const auto idles = peer->FramesNamed(L"idle");
    ASSERT_GE(idles.size(), 1u);
    EXPECT_GE(idles.front().at - started, 1000ms);
    // Arrival times: one idle may be delivered a little later than it was sent.
    for (size_t i = 1; i < idles.size(); ++i)
        EXPECT_GE(idles[i].at - idles[i - 1].at, 950ms);
    EXPECT_EQ(events.Count("disconnect"), 1u);
}

// With reinit set, a second Init() replaces the running manager in place of a call to Stop(). Both
// have to wait in the same way.
struct StopCase {
    const char* name;
    bool reinit;
};

// GoogleTest finds this by argument type and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class JsonMessageXchangeStop : public JsonMessageXchangeTest, public testing::WithParamInterface<StopCase> {};

TEST_P(JsonMessageXchangeStop, WaitsForACheckInProgressAndClosesLinksSilently) {
    std::promise<void> release;
    // Shared, so that the handler can hold its own copy and wait on it more than once.
    std::shared_future<void> released = release.get_future().share();
    auto config = Config();
    config.peerIdleTimeoutMs = 60;
    config.disconnectHandler = [&, released](const std::shared_ptr<IJsonTcpConnect>& link,
                                             const std::wstring*) {
        events.Add("disconnect", link);
        released.wait();
    };
    Init(config);
    auto silent = Connect(L"silent", *peer);
    ASSERT_TRUE(events.WaitCount("disconnect", 1)); // the check now waits in the handler
    auto second = JsonPeer::Listen();
    // Keeps this link alive under the 60 ms timeout, so the one disconnect counted later can come
    // from the silent link alone.
    second->SetIdleSend(10);
    auto kept = Connect(L"kept", *second);
    ASSERT_TRUE(events.WaitCount("connect", 2));

    // Runs on its own thread because the call has to block while the handler is held; called here
    // directly, it would never reach the release below.
    auto stopping = std::async(std::launch::async, [&] {
        if (GetParam().reinit)
            Init(Config());
        else
            exchange->Stop();
    });
    EXPECT_EQ(stopping.wait_for(100ms), std::future_status::timeout);
    release.set_value();
    ASSERT_EQ(stopping.wait_for(20s), std::future_status::ready);
    stopping.get();
    // The link of the replaced or stopped manager went without a handler call.
    ASSERT_TRUE(second->WaitEnded(1));
    EXPECT_EQ(events.Count("disconnect"), 1u);
    // Closing without a handler call still takes the socket away from a link object that the test
    // goes on holding.
    EXPECT_FALSE(kept->GetSocket());
    if (GetParam().reinit) {
        // Shows that the new manager works in both directions. It is the third connect after
        // "silent" and "kept", and the second connection at this peer.
        auto fresh = Connect(L"fresh", *second);
        ASSERT_TRUE(events.WaitCount("connect", 3));
        ASSERT_TRUE(second->WaitConnections(2));
        ASSERT_TRUE(second->SendMessage(L"ping", 1));
        ASSERT_TRUE(events.WaitCount("message", 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, JsonMessageXchangeStop,
                         testing::Values(StopCase{"Stop", false}, StopCase{"Init", true}),
                         [](const testing::TestParamInfo<StopCase>& info) { return info.param.name; });

// A handler held on the event thread while Stop runs: Stop returns only after it, and the exchange can
// go at once. Ended by the peer, the link has already left its manager; a message keeps it there.
struct HeldCallbackCase {
    // Chooses which callback is held: the message handler, with the link still open, or the
    // disconnect handler, after the peer has closed.
    const char* name;
    bool byMessage;
};

void PrintTo(const HeldCallbackCase& c, std::ostream* os) {
    *os << c.name;
}

class JsonMessageXchangeHeldCallback : public JsonMessageXchangeTest,
                                       public testing::WithParamInterface<HeldCallbackCase> {};

TEST_P(JsonMessageXchangeHeldCallback, StopWaitsForItAndNothingCallsInAfterwards) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto config = Config();
    // Runs on in the handler's own storage once released; the exchange must still hold it.
    const auto hold = [this, released](const char* kind, const std::shared_ptr<IJsonTcpConnect>& link) {
        events.Add(kind, link);
        released.wait();
        events.Add("released", link);
    };
    if (GetParam().byMessage)
        config.messageHandler = [hold](const auto& link, const auto&) { hold("message", link); };
    else
        config.disconnectHandler = [hold](const auto& link, const std::wstring*) {
            hold("disconnect", link);
        };
    Init(config);
    auto link = Connect(L"A", *peer);
    ASSERT_TRUE(events.WaitCount("connect", 1));
    // The peer needs its accepted connection before it can send on it or close it.
    ASSERT_TRUE(peer->WaitConnections(1));
    if (GetParam().byMessage)
        ASSERT_TRUE(peer->SendMessage(L"ping", 1));
    else
        peer->Close();
    ASSERT_TRUE(events.WaitCount(GetParam().byMessage ? "message" : "disconnect", 1));

    auto stopping = std::async(std::launch::async, [&] {
        exchange->Stop();
        // Dropping the exchange right after Stop() makes a late callback into it fail visibly.
        // TearDown() then finds the pointer null and skips its own Stop().
        exchange.reset();
    });
    EXPECT_EQ(stopping.wait_for(100ms), std::future_status::timeout);
    release.set_value();
    ASSERT_EQ(stopping.wait_for(20s), std::future_status::ready);
    // Read without waiting: the handler's last step must already be done by the time Stop() has
    // returned.
    EXPECT_EQ(events.Count("released"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, JsonMessageXchangeHeldCallback,
                         testing::Values(HeldCallbackCase{"PeerClose", false},
                                         HeldCallbackCase{"Message", true}),
                         [](const testing::TestParamInfo<HeldCallbackCase>& info) {
                             return info.param.name;
                         });

// Stop from a handler cannot wait for its own callback: it returns, and the handler goes on.
class JsonMessageXchangeStopInHandler : public JsonMessageXchangeTest,
                                        public testing::WithParamInterface<const char*> {};

TEST_P(JsonMessageXchangeStopInHandler, ReturnsWithoutWaitingForItself) {
    // Compared as std::string, because == on two const char* would compare addresses.
    const bool idleDrop = std::string(GetParam()) == "IdleDrop";
    auto config = Config();
    if (idleDrop)
        config.peerIdleTimeoutMs = 60;
    config.disconnectHandler = [this](const std::shared_ptr<IJsonTcpConnect>& link, const std::wstring*) {
        // If Stop() waited for the callback it is called from, the next line would never run and
        // the wait for "disconnect" would fail.
        exchange->Stop();
        events.Add("disconnect", link);
    };
    Init(config);
    auto link = Connect(L"A", *peer);
    ASSERT_TRUE(events.WaitCount("connect", 1));
    ASSERT_TRUE(peer->WaitConnections(1));
    if (!idleDrop)
        peer->Close();
    ASSERT_TRUE(events.WaitCount("disconnect", 1));
}

// PeerClose reaches the handler from the event thread, IdleDrop from the timer thread, so Stop()
// is tried from inside both.
INSTANTIATE_TEST_SUITE_P(Table, JsonMessageXchangeStopInHandler, testing::Values("PeerClose", "IdleDrop"),
                         [](const testing::TestParamInfo<const char*>& info) { return info.param; });

// Config() changes just the check period and the handlers, so the zero idle values here also apply
// to each test that does not set its own.
TEST(JsonMessageXchangeConfig, DefaultsAreTheDesktopsPeriods) {
    const Network::JsonMessageXchangeConfig config;
    EXPECT_EQ(config.replyTimeoutMs, 10000u);
    EXPECT_EQ(config.idleCheckPeriodMs, 1000u);
    EXPECT_EQ(config.peerIdleTimeoutMs, 0u);
    EXPECT_EQ(config.idleSendIntervalMs, 0u);
}

} // namespace
