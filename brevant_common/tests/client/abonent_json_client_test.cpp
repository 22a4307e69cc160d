/*
 * Runs the real client over loopback TCP against two in-process fake servers, A and B, and checks
 * what it posts, what it sends and when it reconnects. The client works on its own thread and
 * hands events to EventRecorder, while the test thread polls the recorder, the servers and the
 * client's link states until a deadline. SetUp starts the servers, StartClient starts the client
 * and then gives it its links, and TearDown stops it before the fixture's members go. Timing tests
 * compare recorded arrival times with the configured timings, and one filter test moves time by
 * hand instead of waiting.
 */
#include "client/abonent_json_client.h"

#include "client/server_tcp_events.h"
#include "messages/json_msg_setup.h"
#include "messages/json_msg_simple.h"
#include "net/i_net_manager.h"
#include "net/i_tcp_sock.h"
#include "net/json/i_json_tcp_connect.h"
#include "net/json/json_msg.h"
#include "support/fake_intercom_server.h"
#include "support/net_test_support.h"
#include "sync/event_ids.h"
#include "sync/event_listener.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using BrvClient::JsonClientConfig;
using brvtest::FakeIntercomServer;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

// How far measured gaps may stray from the configured timings on a loaded machine.
constexpr Ms kEarlySlack = 100ms;
constexpr Ms kLateSlack = 500ms;

// Each wide character is cut to one char, so only ASCII text comes through intact. It serves the
// failure messages.
std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// Records the events the client posts, with their arrival times.
class EventRecorder final : public Sync::IEventSender {
public:
    struct Entry {
        Sync::EventPtr event;
        Clock::time_point at;
    };

    // Both ways of sending only record the event and return, so the client's thread never waits
    // for a handler.
    void Send(const Sync::EventPtr& event) override { Post(event); }
    void Post(const Sync::EventPtr& event) override {
        // Events arrive on the client's side while the test thread reads, so _entries is touched
        // only under this lock.
        std::lock_guard lock(_mutex);
        _entries.push_back({event, Clock::now()});
        _cv.notify_all();
    }

    // Returns a copy in arrival order, so the caller can walk it without the lock while more
    // events come in.
    std::vector<Entry> Entries(int32_t id) {
        std::lock_guard lock(_mutex);
        std::vector<Entry> found;
        for (const Entry& entry : _entries)
            if (entry.event->GetId() == id)
                found.push_back(entry);
        return found;
    }
    // Server message entries whose message has this name.
    std::vector<const BrvClient::ServerTcpMessageEvent*> Messages(const std::wstring& name) {
        // The raw pointers stay valid after the copy from Entries() is gone, because _entries
        // keeps its own hold on each event and nothing is ever removed from it.
        std::vector<const BrvClient::ServerTcpMessageEvent*> found;
        for (const Entry& entry : Entries(Sync::kServerTcpMessageEventId)) {
            // The unchecked cast rests on the id filter: events with this id are taken to be
            // ServerTcpMessageEvent.
            const auto* message = static_cast<const BrvClient::ServerTcpMessageEvent*>(entry.event.get());
            if (message->GetMessage()->_name == name)
                found.push_back(message);
        }
        return found;
    }
    // Reaching the count is enough and more events may already be there. A test that needs an
    // exact number has to compare it afterwards.
    bool WaitCount(int32_t id, size_t count, std::chrono::milliseconds deadline = nettest::kDeadline) {
        return nettest::WaitUntil([&] { return Entries(id).size() >= count; }, deadline);
    }
    bool WaitMessages(const std::wstring& name, size_t count,
                      std::chrono::milliseconds deadline = nettest::kDeadline) {
        return nettest::WaitUntil([&] { return Messages(name).size() >= count; }, deadline);
    }

private:
    std::mutex _mutex;
    std::condition_variable _cv;
    std::vector<Entry> _entries;
    // Holds the events (and their links) until the end of the test.
};

// Retries, wake-ups and idle checks are shortened so that reconnects take a fraction of a second.
// Timings not set here keep their defaults.
BrvClient::AbonentJsonClientTimings FastTimings() {
    BrvClient::AbonentJsonClientTimings timings;
    timings.retryMs = 300;
    timings.wakeMs = 50;
    // Kept at the full 10 s, so a remembered msg_id does not expire during a short test that runs
    // on the real clock.
    timings.filterPeriodMs = 10000;
    timings.idleCheckPeriodMs = 100;
    return timings;
}

// A millisecond clock that moves only when the test moves it; shared with the client's filter.
struct ManualClock {
    // Atomic because the client's thread may read the time while the test advances it.
    std::shared_ptr<std::atomic<int64_t>> nowMs = std::make_shared<std::atomic<int64_t>>(1);

    BrvClient::JsonMsgFilter::Clock Function() const {
        // The lambda holds its own share of the counter, so the client's filter can still read it
        // after the ManualClock itself is destroyed.
        return [now = nowMs] { return now->load(); };
    }
    void Advance(int64_t ms) { *nowMs += ms; }
};

// The tests look at this message's name and msg_id only; no test here reads the port or the rate
// back.
Network::Brevant::JsonMsgConnect ConnectMessage() {
    Network::Brevant::JsonMsgConnect message;
    message.RtpPort = 40000;
    message.SamplingRate = 16000;
    return message;
}

// The network index picks both the address and the port from the same server endpoint, while self
// fills the address field that follows them.
JsonClientConfig LinkTo(FakeIntercomServer& server, size_t network, const wchar_t* self) {
    return {server.Name(), server.AddressText(network), server.Port(network), self, 0};
}

class AbonentJsonClientTest : public testing::Test {
protected:
    EventRecorder events;
    std::shared_ptr<Network::INetManager> netManager{
        Network::CreateNetManager(L"DesktopIntercomClientNetmanager", true)};
    // Null until a test creates the client, which is why TearDown checks it first.
    std::shared_ptr<BrvClient::IAbonentJsonClient> client;
    // Each server has one loopback address per network. Sending "idle" every 200 ms keeps a link
    // well inside the client's default 3500 ms idle timeout.
    FakeIntercomServer serverA{L"A", {L"127.0.1.1", L"127.0.2.1"}, 200};
    FakeIntercomServer serverB{L"B", {L"127.0.1.2", L"127.0.2.2"}, 200};

    void SetUp() override {
        ASSERT_TRUE(serverA.Start());
        ASSERT_TRUE(serverB.Start());
    }
    void TearDown() override {
        // The client has to go first: it holds a plain pointer to events, and the servers are
        // declared after it, so they would otherwise be destroyed before it.
        if (client) {
            ErrInfo err = client->Stop();
            // The result is marked as checked and dropped, since a test may leave the client
            // already stopped and Stop then reports an error.
            err.SetChecked();
        }
        client.reset();
    }
    void StartClient(const std::vector<JsonClientConfig>& list,
                     const BrvClient::AbonentJsonClientTimings& timings = FastTimings()) {
        client = BrvClient::CreateAbonentJsonClient(&events, netManager, timings);
        // The client must be running before it gets its links, and a failed start leaves this
        // helper before SetConfig.
        ErrInfo err = client->Start();
        ASSERT_TRUE(err.IsOk()) << Narrow(err.ToString(true));
        client->SetConfig(&list, false);
    }
    bool WaitConnected(uint32_t count) {
        // With a null list the call only returns the number of connected links.
        return nettest::WaitUntil([&] { return client->GetConnectionsState(nullptr) >= count; });
    }
    // The pass counter exists only on the concrete class, so this relies on the factory having
    // made an AbonentJsonClient.
    uint64_t Passes() { return static_cast<BrvClient::AbonentJsonClient&>(*client).GetPassCountForTest(); }
    // Returns once the client thread has made at least one whole pass after the call began.
    bool WaitWholePass() {
        // Two steps are needed because a pass may be under way at the call. With start = 5, count
        // 6 may only end that running pass, while 7 ends one that began afterwards.
        const uint64_t start = Passes();
        return nettest::WaitUntil([&] { return Passes() >= start + 2; });
    }
};

// The other tests shorten these values, so this one pins the real ones. At one "idle" per 1000 ms,
// a 3500 ms timeout spans three send intervals with 500 ms to spare.
TEST(AbonentJsonClientTimings, DefaultsAreTheProgramOnes) {
    const BrvClient::AbonentJsonClientTimings timings;
    EXPECT_EQ(timings.retryMs, 5000);
    EXPECT_EQ(timings.wakeMs, 1000);
    EXPECT_EQ(timings.filterPeriodMs, 10000);
    EXPECT_FALSE(timings.filterClock);
    EXPECT_EQ(timings.peerIdleTimeoutMs, 3500u);
    EXPECT_EQ(timings.idleSendIntervalMs, 1000u);
    EXPECT_EQ(timings.idleCheckPeriodMs, 1000u);
    EXPECT_EQ(timings.connectTimeoutMs, 20000u);
}

TEST_F(AbonentJsonClientTest, LinksAreNamedAfterServerExchangeAndPosition) {
    StartClient({LinkTo(serverA, 0, L"127.0.1.1"), LinkTo(serverB, 1, L"127.0.2.2")});
    ASSERT_TRUE(events.WaitCount(Sync::kServerTcpConnectEventId, 2));
    std::vector<std::wstring> names;
    for (const auto& entry : events.Entries(Sync::kServerTcpConnectEventId))
        names.push_back(static_cast<const BrvClient::ServerTcpConnectEvent*>(entry.event.get())
                            ->GetConnection()
                            ->GetPeerId());
    // The two links connect in no fixed order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"A#Brevant-JSON-client.0", L"B#Brevant-JSON-client.1"}));
    // The connect events alone are not taken as proof of the state, so the test also waits for the
    // count before it reads the list.
    ASSERT_TRUE(WaitConnected(2));
    std::vector<BrvClient::JsonClientState> states;
    EXPECT_EQ(client->GetConnectionsState(&states), 2u);
    ASSERT_EQ(states.size(), 2u);
    // States come back in the order of the configured list, whichever link connected first.
    EXPECT_EQ(states[0].ServerAddress, L"127.0.1.1");
    EXPECT_EQ(states[0].ServerPort, serverA.Port(0));
    // 2 is a connected link; the test with the hanging connect sees 1 while an attempt is still
    // running.
    EXPECT_EQ(states[1].State, 2);
}

// Duplicates are told apart by server and msg_id together. The two copies of id 1 from A make one
// event and id 1 from B makes another, so three frames give two "call" events.
TEST_F(AbonentJsonClientTest, MessageOnBothNetworksIsPostedOnceAndServersNeverCollide) {
    StartClient({LinkTo(serverA, 0, L"127.0.1.1"), LinkTo(serverA, 1, L"127.0.2.1"),
                 LinkTo(serverB, 0, L"127.0.1.1")});
    ASSERT_TRUE(serverA.WaitConnected(0) && serverA.WaitConnected(1) && serverB.WaitConnected(0));
    ASSERT_TRUE(WaitConnected(3));
    ASSERT_NE(serverA.SendMessage(L"call"), 0u); // msg_id 1 on both networks
    ASSERT_NE(serverB.SendMessage(L"call"), 0u); // msg_id 1 as well
    // Distinct markers on every link: once all arrived, every earlier frame has been handled.
    ASSERT_TRUE(serverA.SendOn(0, L"hang_up", 100) && serverA.SendOn(1, L"hang_up", 101));
    ASSERT_TRUE(serverB.SendOn(0, L"hang_up", 102));
    ASSERT_TRUE(events.WaitMessages(L"hang_up", 3));
    const auto calls = events.Messages(L"call");
    ASSERT_EQ(calls.size(), 2u);
    // The peer id begins with the server's one-letter name, so differing first letters show that
    // one call came from each server.
    EXPECT_NE(calls[0]->GetConnection()->GetPeerId().substr(0, 1),
              calls[1]->GetConnection()->GetPeerId().substr(0, 1));
    // A third copy of msg_id 1 from A counts as new.
    ASSERT_TRUE(serverA.SendOn(0, L"call", 1));
    // The second copy used up the remembered key, so this one finds nothing to match and is posted
    // as the third "call".
    EXPECT_TRUE(events.WaitMessages(L"call", 3));
    // The servers send "idle" all along, and the client must keep it to itself.
    EXPECT_TRUE(events.Messages(L"idle").empty());
}

// A single link has no second copy to expect, so nothing is filtered: two frames with msg_id 5
// give two events, where filtering would have swallowed the second.
TEST_F(AbonentJsonClientTest, OneLinkPostsEveryCopy) {
    StartClient({LinkTo(serverA, 0, L"127.0.1.1")});
    ASSERT_TRUE(serverA.WaitConnected(0));
    ASSERT_TRUE(serverA.SendOn(0, L"call", 5) && serverA.SendOn(0, L"call", 5));
    EXPECT_TRUE(events.WaitMessages(L"call", 2));
}

TEST_F(AbonentJsonClientTest, SendToAllCarriesOneMsgIdOnEveryLink) {
    StartClient({LinkTo(serverA, 0, L"127.0.1.1"), LinkTo(serverA, 1, L"127.0.2.1"),
                 LinkTo(serverB, 0, L"127.0.1.1")});
    ASSERT_TRUE(WaitConnected(3));
    Network::Brevant::JsonMsgReqConversationsList request;
    const uint32_t msgId = client->Send(request);
    // Send writes the new msg_id into the message as well as returning it.
    EXPECT_EQ(msgId, request._msgId);
    ASSERT_TRUE(serverA.WaitFrameNamed(request._name, 2));
    ASSERT_TRUE(serverB.WaitFrameNamed(request._name, 1));
    auto frames = serverA.FramesNamed(request._name);
    for (const auto& frame : serverB.FramesNamed(request._name))
        frames.push_back(frame);
    ASSERT_EQ(frames.size(), 3u);
    for (const auto& frame : frames)
        EXPECT_EQ(frame.frame.MsgId(), msgId);
    // The first two frames are A's, since B's was appended last, so this shows that A got one copy
    // on each network.
    EXPECT_NE(frames[0].network, frames[1].network);
    const uint32_t okId = client->SendOk(msgId);
    ASSERT_TRUE(serverB.WaitFrameNamed(L"ok", 1));
    EXPECT_EQ(serverB.FramesNamed(L"ok")[0].frame.MsgId(), okId);
    // An "ok" travels under a msg_id of its own and names the message it confirms in a separate
    // field.
    EXPECT_EQ(serverB.FramesNamed(L"ok")[0].frame.AckMsgId(), msgId);
}

TEST_F(AbonentJsonClientTest, RefusedServerIsTriedOncePerRetryPeriod) {
    // The socket is kept to the end of the test so that its port stays taken and no other program
    // can start to answer there.
    nettest::RawSocket closed = nettest::RawSocket::TcpListener(nettest::Loopback(0, L"127.0.1.1"), false);
    const BrvClient::AbonentJsonClientTimings timings = FastTimings();
    StartClient({{L"A", L"127.0.1.1", closed.LocalAddr().GetPort(), L"127.0.1.1", 0}}, timings);
    // Three failures give two gaps to measure.
    ASSERT_TRUE(events.WaitCount(Sync::kServerTcpDisconnectEventId, 3));
    const auto failures = events.Entries(Sync::kServerTcpDisconnectEventId);
    // The next attempt waits out the retry period, and the client thread sees it at its next wake-up.
    for (size_t i = 1; i < failures.size(); ++i) {
        const auto gap = failures[i].at - failures[i - 1].at;
        // With a 300 ms retry and a 50 ms wake-up, a gap may lie between 200 and 850 ms once the
        // slack is counted.
        EXPECT_GE(gap, Ms(timings.retryMs) - kEarlySlack);
        EXPECT_LE(gap, Ms(timings.retryMs + timings.wakeMs) + kLateSlack);
    }
    EXPECT_EQ(client->GetConnectionsState(nullptr), 0u);
}

TEST_F(AbonentJsonClientTest, SameConfigurationTwiceRestartsNothing) {
    const std::vector<JsonClientConfig> list{LinkTo(serverA, 0, L"127.0.1.1")};
    StartClient(list);
    ASSERT_TRUE(serverA.WaitConnected(0));
    client->SetConfig(&list, false);
    // The client thread must have looked at the repeated list before the checks below mean
    // anything; without this wait they could pass too early.
    ASSERT_TRUE(WaitWholePass());
    // A message over the link after that pass still arrives: the link was kept.
    ASSERT_TRUE(serverA.SendOn(0, L"hang_up", 7));
    ASSERT_TRUE(events.WaitMessages(L"hang_up", 1));
    // A restart would show as a second connection at the server and a second connect event at the
    // client.
    EXPECT_EQ(serverA.ConnectionCount(0), 1u);
    EXPECT_EQ(events.Entries(Sync::kServerTcpConnectEventId).size(), 1u);
    // A list that differs restarts the link; the client's own drop posts no disconnect event.
    const std::vector<JsonClientConfig> other{LinkTo(serverA, 0, L"127.0.1.2")};
    client->SetConfig(&other, false);
    ASSERT_TRUE(serverA.WaitConnections(0, 2));
    // The first connection must also end, or the server would be left with two links from one
    // client.
    EXPECT_TRUE(serverA.WaitEnded(0, 1));
    EXPECT_TRUE(events.Entries(Sync::kServerTcpDisconnectEventId).empty());
    // A reconnect request drops and makes the link again at once.
    client->SetConfig(nullptr, true);
    // The null list leaves the configuration as it was, so the third connection goes to the same
    // endpoint as the second.
    EXPECT_TRUE(serverA.WaitConnections(0, 3));
}

TEST_F(AbonentJsonClientTest, FailoverKeepsServerBAndRetriesServerA) {
    StartClient({LinkTo(serverA, 0, L"127.0.1.1"), LinkTo(serverB, 0, L"127.0.1.1")});
    ASSERT_TRUE(WaitConnected(2));
    serverA.Shutdown();
    // The first event is the loss of the working link; the later ones come from refused attempts.
    ASSERT_TRUE(events.WaitCount(Sync::kServerTcpDisconnectEventId, 1));
    // A refused attempt ends in a disconnect event too: the link is tried again and again.
    ASSERT_TRUE(events.WaitCount(Sync::kServerTcpDisconnectEventId, 3));
    // B has to keep delivering while A is being retried, so a failing link must not hold up the
    // other.
    ASSERT_NE(serverB.SendMessage(L"server_mode"), 0u);
    ASSERT_TRUE(events.WaitMessages(L"server_mode", 1));
    EXPECT_EQ(client->GetConnectionsState(nullptr), 1u);
    // The client still has A's old port in its list, so the restarted server is found only if it
    // listens there again.
    ASSERT_TRUE(serverA.Start());
    ASSERT_TRUE(serverA.WaitConnected(0));
    EXPECT_TRUE(WaitConnected(2));
}

TEST_F(AbonentJsonClientTest, SilentServerIsDroppedAfterItsIdleTimeoutAndReconnected) {
    BrvClient::AbonentJsonClientTimings timings = FastTimings();
    timings.peerIdleTimeoutMs = 600;
    StartClient({LinkTo(serverA, 0, L"127.0.1.1")}, timings);
    ASSERT_TRUE(WaitConnected(1) && serverA.WaitConnected(0));
    // "idle" is switched off before the marker is sent, which makes the marker the last thing the
    // client hears.
    serverA.SetIdleSend(0);
    ASSERT_TRUE(serverA.SendOn(0, L"server_mode", 1));
    ASSERT_TRUE(events.WaitMessages(L"server_mode", 1));
    const Clock::time_point lastHeard = events.Entries(Sync::kServerTcpMessageEventId).back().at;
    ASSERT_TRUE(events.WaitCount(Sync::kServerTcpDisconnectEventId, 1));
    const auto silence = events.Entries(Sync::kServerTcpDisconnectEventId)[0].at - lastHeard;
    // No early slack here: a link dropped before its full 600 ms of silence would be an error.
    EXPECT_GE(silence, Ms(timings.peerIdleTimeoutMs));
    // The silence is noticed only at the next idle check, so the limit is 600 + 100 ms plus 500 ms
    // of slack.
    EXPECT_LE(silence, Ms(timings.peerIdleTimeoutMs + timings.idleCheckPeriodMs) + kLateSlack);
    // Without "idle" the new link would run into the same timeout.
    serverA.SetIdleSend(200);
    EXPECT_TRUE(serverA.WaitConnections(0, 2));
    EXPECT_TRUE(WaitConnected(1));
}

TEST_F(AbonentJsonClientTest, RestartedServerNumberingFromOneAfterQuietIsHeard) {
    // The second link's server end is not there: msg_id 1 arrives on one link only and stays remembered.
    nettest::RawSocket closed = nettest::RawSocket::TcpListener(nettest::Loopback(0, L"127.0.2.1"), false);
    // Time for the filter stands still until the test moves it, while connects and retries still
    // run on real time.
    ManualClock clock;
    BrvClient::AbonentJsonClientTimings timings = FastTimings();
    timings.filterClock = clock.Function();
    StartClient({LinkTo(serverA, 0, L"127.0.1.1"),
                 {L"A", L"127.0.2.1", closed.LocalAddr().GetPort(), L"127.0.2.1", 0}},
                timings);
    // Only the first link can connect, but two are configured for A, so the filter is in use and
    // waits for a second copy that never comes.
    ASSERT_TRUE(serverA.WaitConnected(0));
    ASSERT_EQ(serverA.Send(ConnectMessage()), 1u);
    ASSERT_TRUE(events.WaitMessages(L"connect", 1));
    // A key exactly as old as the period already counts as expired, so advancing by 10000 ms is
    // just enough.
    clock.Advance(timings.filterPeriodMs); // the quiet period: only "idle" goes over the link
    serverA.CloseLinks();
    serverA.RestartNumbering();
    // Waiting for the second connection keeps the next message from going to the link that was
    // just closed.
    ASSERT_TRUE(serverA.WaitConnections(0, 2));
    ASSERT_TRUE(serverA.WaitConnected(0));
    // This is msg_id 1 from A again. If the old key still counted, it would pass for the missing
    // second copy and be dropped.
    ASSERT_EQ(serverA.Send(ConnectMessage()), 1u);
    EXPECT_TRUE(events.WaitMessages(L"connect", 2));
}

TEST_F(AbonentJsonClientTest, HangingConnectFailsAfterItsBoundAndIsRetried) {
    // Both sockets must outlive the attempts: the listener's queue has to stay full so that a
    // connect hangs instead of being accepted or refused.
    nettest::RawSocket filler;
    nettest::RawSocket silent =
        nettest::RawSocket::FullTcpListener(nettest::Loopback(0, L"127.0.1.1"), filler);
    ASSERT_NE(silent.Handle(), os::kInvalidSocket);
    BrvClient::AbonentJsonClientTimings timings = FastTimings();
    timings.connectTimeoutMs = 300;
    StartClient({{L"A", L"127.0.1.1", silent.LocalAddr().GetPort(), L"127.0.1.1", 0}}, timings);
    std::vector<BrvClient::JsonClientState> states;
    // State 1 is an attempt in progress, which shows that the connect really hangs before it
    // fails.
    ASSERT_TRUE(nettest::WaitUntil([&] {
        client->GetConnectionsState(&states);
        return states.size() == 1 && states[0].State == 1;
    }));
    ASSERT_TRUE(events.WaitCount(Sync::kServerTcpDisconnectEventId, 2));
    const auto failures = events.Entries(Sync::kServerTcpDisconnectEventId);
    const auto* first = static_cast<const BrvClient::ServerTcpDisconnectEvent*>(failures[0].event.get());
    // The reason separates a timeout from a refusal, which would post the same kind of event.
    EXPECT_NE(first->GetReason().find(L"connect() timed out"), std::wstring::npos)
        << Narrow(first->GetReason());
    // The second attempt begins after the first has failed and must run out its own 300 ms.
    EXPECT_GE(failures[1].at - failures[0].at, Ms(timings.connectTimeoutMs));
}

TEST_F(AbonentJsonClientTest, StartAndStopRefuseTheirRepeat) {
    client = BrvClient::CreateAbonentJsonClient(&events, netManager, FastTimings());
    // A client that was never started counts as stopped, so Stop gives the same error as a
    // repeated one.
    ErrInfo stop = client->Stop();
    stop.SetChecked();
    EXPECT_EQ(stop.GetErrStr(), L"AbonentJsonClient: already stopped.");
    ASSERT_TRUE(client->Start().IsOk());
    ErrInfo again = client->Start();
    again.SetChecked();
    EXPECT_EQ(again.GetErrStr(), L"AbonentJsonClient: already started.");
    EXPECT_TRUE(client->Stop().IsOk());
    EXPECT_TRUE(client->Start().IsOk()); // a stopped client starts again
}

TEST_F(AbonentJsonClientTest, EmptyListDropsEveryLinkAndSendWritesNothing) {
    StartClient({LinkTo(serverA, 0, L"127.0.1.1")});
    ASSERT_TRUE(serverA.WaitConnected(0));
    const std::vector<JsonClientConfig> none;
    client->SetConfig(&none, false);
    ASSERT_TRUE(serverA.WaitEnded(0, 1));
    // The list begins with a stale entry, so finding it empty proves that the client clears what
    // it is given.
    std::vector<BrvClient::JsonClientState> states{{L"x", 1, 2}};
    EXPECT_TRUE(
        nettest::WaitUntil([&] { return client->GetConnectionsState(&states) == 0 && states.empty(); }));
    Network::Brevant::JsonMsgIntercomGuiAction action;
    // With no links a message still gets a non-zero msg_id and Send still returns it.
    EXPECT_EQ(client->Send(action), action._msgId);
    EXPECT_NE(action._msgId, 0u);
}

} // namespace
