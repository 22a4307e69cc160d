/*
 * Exercises the socket manager's event thread over loopback: its log lines, when sockets become
 * active, stop and restart, idle waiting and prompt wake-up. Tests build managers through
 * MakeManager, with or without the thread running, and keep ownership of the sockets they create.
 * Registration happens on the event thread, so tests poll the active count instead of checking it
 * straight after a call. The pass count serves as a clock: where a test needs proof that the
 * thread has been round, it waits for that number to advance.
 */
#include "net/net_manager.h"

#include "net/i_tcp_listen_sock.h"
#include "net/i_tcp_sock.h"
#include "net/i_udp_sock.h"
#include "net/tcp_sock.h"
#include "support/log_capture.h"
#include "support/log_settings.h"
#include "support/net_test_support.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

using namespace nettest;
using Network::NetManager;

// The factory's result is downcast to the concrete NetManager, and the unique_ptr takes ownership,
// so the manager is destroyed with the test's scope.
std::unique_ptr<NetManager> MakeManager(const wchar_t* name, bool start) {
    return std::unique_ptr<NetManager>(static_cast<NetManager*>(Network::CreateNetManager(name, start)));
}

// Call this before making the manager: the "created" line already tells whether logging is on. The
// stream name has no manager suffix, so it reaches the manager "Loud" without naming it.
void EnableSocketLogging(test::LogSettings& settings, int level) {
    settings.SetLevel(level);
    settings.EnableStream(L"NetManager");
}

TEST(NetManagerTest, WritesItsLifeLinesAndNoSocketLinesWhenLoggingIsOff) {
    test::LogCapture capture;
    {
        auto manager = MakeManager(L"Quiet", true);
        auto socket = manager->CreateUdpSocket();
        socket->Destroy();
        // A finished pass proves that the thread really ran before the scope ends and the manager
        // is destroyed.
        ASSERT_TRUE(WaitUntil([&] { return manager->GetPassCount() > 0; }));
    }
    // The inner scope has destroyed the manager, so its "ended" and "destroyed" lines belong to
    // the capture; Sync comes before the counts.
    capture.Sync();
    EXPECT_EQ(capture.Count(L"NetManager \"Quiet\" created; logging is OFF"), 1u);
    EXPECT_EQ(capture.Count(L"NetManager \"Quiet\" started"), 1u);
    EXPECT_EQ(capture.Count(L"NetManager \"Quiet\" ended"), 1u);
    EXPECT_EQ(capture.Count(L"NetManager \"Quiet\" destroyed"), 1u);
    // Socket lines start with the manager's name and a colon, while the life lines put the name in
    // quotes, so this text matches socket lines alone.
    EXPECT_EQ(capture.Count(L"Quiet: "), 0u);
}

TEST(NetManagerTest, LogsSocketLinesWhenItsStreamIsOnAtLevelFour) {
    test::LogSettings settings;
    EnableSocketLogging(settings, 4);
    test::LogCapture capture;
    auto manager = MakeManager(L"Loud", true);
    EXPECT_TRUE(manager->IsLogging());
    auto socket = manager->CreateUdpSocket();
    socket->Destroy();
    EXPECT_TRUE(capture.WaitFor(L"NetManager \"Loud\" created; logging is ON"));
    EXPECT_TRUE(capture.WaitFor(L"Loud: Create UDP socket ("));
    // The socket was never opened, so the line shows -1 in place of a handle.
    EXPECT_TRUE(capture.WaitFor(L"Loud: Destroy socket -1 ("));
}

TEST(NetManagerTest, NamedStreamTurnsOnOneManager) {
    test::LogSettings settings;
    settings.SetLevel(4);
    settings.EnableStream(L"NetManager-Chosen");
    EXPECT_TRUE(MakeManager(L"Chosen", false)->IsLogging());
    EXPECT_FALSE(MakeManager(L"Other", false)->IsLogging());
    // The stream stays on, but level 3 is too low. A fresh manager is made for the check, so the
    // test says nothing about how a living manager reacts to a changed level.
    settings.SetLevel(3);
    EXPECT_FALSE(MakeManager(L"Chosen", false)->IsLogging());
}

TEST(NetManagerTest, SocketDestroyedBeforeRegistrationNeverBecomesActive) {
    // Without a running thread nothing can be registered yet, so both Destroy calls below surely
    // come before the first pass.
    auto manager = MakeManager(L"Pending", false);
    EXPECT_FALSE(manager->IsRunning());
    auto doomed = manager->CreateUdpSocket();
    doomed->Destroy();
    // A second Destroy must be harmless.
    doomed->Destroy();
    ASSERT_TRUE(manager->Start());
    // Without a finished pass the count of zero would prove nothing, as the thread might not have
    // looked yet.
    ASSERT_TRUE(WaitUntil([&] { return manager->GetPassCount() > 0; }));
    EXPECT_EQ(manager->GetActiveCount(), 0u);
    // The counterpart: a socket that is not destroyed does get registered, and its Destroy takes
    // the count from 1 back to 0.
    auto kept = manager->CreateUdpSocket();
    EXPECT_TRUE(WaitUntil([&] { return manager->GetActiveCount() == 1; }));
    kept->Destroy();
    EXPECT_TRUE(WaitUntil([&] { return manager->GetActiveCount() == 0; }));
}

TEST(NetManagerTest, StaleDestroyDoesNotRemoveANewerSocket) {
    auto manager = MakeManager(L"Stale", true);
    auto old = manager->CreateUdpSocket();
    ASSERT_TRUE(WaitUntil([&] { return manager->GetActiveCount() == 1; }));
    manager->Stop();
    EXPECT_EQ(manager->GetActiveCount(), 0u);
    // The old socket is no longer registered; its Destroy must not hit a socket made later.
    old->Destroy();
    // Dropping the test's reference lets the next socket be given the same memory, the case in
    // which a removal remembered by address would hit the wrong socket.
    old.reset();
    UdpRecorder recorder;
    auto fresh = manager->CreateUdpSocket();
    Network::UdpSockParams params;
    params.recvAddr = Loopback();
    params.receiver = &recorder;
    ASSERT_TRUE(fresh->Open(params).IsOk());
    ASSERT_TRUE(manager->Start());
    RawSocket sender = RawSocket::Udp(Loopback());
    ASSERT_TRUE(sender.SendTo({7}, LocalAddrOf(fresh.get())));
    // An arriving datagram shows that the new socket is served after the restart, which is
    // stronger evidence than the count alone.
    EXPECT_TRUE(recorder.WaitDatagrams(1));
    EXPECT_EQ(manager->GetActiveCount(), 1u);
    fresh->Destroy();
}

TEST(NetManagerTest, StopLeavesSocketsWithTheirOwnersAndRestartsEmpty) {
    auto manager = MakeManager(L"Restart", true);
    UdpRecorder recorder;
    auto socket = manager->CreateUdpSocket();
    Network::UdpSockParams params;
    params.recvAddr = Loopback();
    params.receiver = &recorder;
    ASSERT_TRUE(socket->Open(params).IsOk());
    ASSERT_TRUE(WaitUntil([&] { return manager->GetActiveCount() == 1; }));
    manager->Stop();
    EXPECT_FALSE(manager->IsRunning());
    // Stopping a stopped manager must do nothing, and Start must still work after it.
    manager->Stop();
    ASSERT_TRUE(manager->Start());
    // The count is compared with its present value, not with zero, because passes from before the
    // stop may still be included.
    const uint64_t passes = manager->GetPassCount();
    ASSERT_TRUE(WaitUntil([&] { return manager->GetPassCount() > passes; }));
    EXPECT_EQ(manager->GetActiveCount(), 0u);
    // Stop drops the registration only: the socket keeps its parameters and still needs its
    // owner's Destroy.
    EXPECT_TRUE(socket->GetParams().recvAddr.IsSet());
    socket->Destroy();
}

// Counts passes while the sockets wait; an idle manager sleeps in its wait.
TEST(NetManagerTest, IdleManagerDoesNotSpin) {
    auto manager = MakeManager(L"Idle", true);
    UdpRecorder udpRecorder;
    auto bound = manager->CreateUdpSocket();
    Network::UdpSockParams params;
    params.recvAddr = Loopback();
    params.receiver = &udpRecorder;
    ASSERT_TRUE(bound->Open(params).IsOk());
    auto unbound = manager->CreateUdpSocket();
    // Default parameters carry no receive address, so this socket can send but is not bound for
    // receiving.
    ASSERT_TRUE(unbound->Open(Network::UdpSockParams()).IsOk());
    RawSocket peer = RawSocket::Udp(Loopback());
    ASSERT_TRUE(unbound->Send("x", 1, peer.LocalAddr()).IsOk());
    // A reply that the unbound socket never reads.
    Network::SockAddr from;
    // The unbound socket's port is learnt from the datagram it sent, which gives the peer an
    // address to reply to.
    peer.ReceiveFrom(&from);
    peer.SendTo({1}, from);

    RawSocket listener = RawSocket::TcpListener(Loopback());
    TcpRecorder tcpRecorder;
    auto tcp = manager->CreateTcpSocket();
    Network::TcpSockParams tcpParams;
    tcpParams.remoteAddr = listener.LocalAddr();
    tcpParams.owner = &tcpRecorder;
    ASSERT_TRUE(tcp->Open(tcpParams).IsOk());
    RawSocket accepted = listener.Accept();
    ASSERT_TRUE(WaitUntil([&] { return tcp->GetState() == Network::TcpState::Connected; }));

    auto server = manager->CreateServerSocket();
    Network::TcpListenSockParams listenParams;
    listenParams.localAddr = Loopback();
    ASSERT_TRUE(server->Open(listenParams).IsOk());
    // A connection that nobody accepts (no listen manager).
    RawSocket waiting = RawSocket::TcpConnect(dynamic_cast<Network::BaseSock*>(server.get())->GetLocalAddr());

    // All four sockets must be registered before the measurement, or the passes that take them in
    // would be counted as spinning.
    ASSERT_TRUE(WaitUntil([&] { return manager->GetActiveCount() == 4; }));
    const uint64_t before = manager->GetPassCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(700)); // the window being measured
    // Two of the sockets have input waiting that nobody takes, the UDP reply and the pending
    // connection. If the manager waited on either, its wait would return at once each time and the
    // count would far exceed 5 in 700 ms.
    EXPECT_LE(manager->GetPassCount() - before, 5u);
    bound->Destroy();
    unbound->Destroy();
    tcp->Destroy();
    server->Destroy();
}

TEST(NetManagerTest, SendOnAnIdleManagerLeavesAtOnce) {
    auto manager = MakeManager(L"Wake", true);
    RawSocket listener = RawSocket::TcpListener(Loopback());
    TcpRecorder recorder;
    // Atomic because the connect callback writes it on the event thread while the test thread
    // reads it.
    std::atomic<uint64_t> connectedIn{0};
    recorder.onConnect = [&](Network::ITcpSock*) { connectedIn = manager->GetPassCount(); };
    auto tcp = manager->CreateTcpSocket();
    Network::TcpSockParams params;
    params.remoteAddr = listener.LocalAddr();
    params.owner = &recorder;
    ASSERT_TRUE(tcp->Open(params).IsOk());
    RawSocket peer = listener.Accept();
    ASSERT_TRUE(recorder.WaitNotice(L"connect"));
    // The connecting pass did work and the one after it looked without waiting; then the long wait.
    ASSERT_TRUE(WaitUntil([&] { return manager->GetPassCount() >= connectedIn + 2; }));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(tcp->Send("hello", 5).IsOk());
    EXPECT_EQ(peer.Receive(5), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
    // Half of kIdleWaitMs tells a send that wakes the thread from one whose bytes lie queued until
    // the long wait runs out.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(NetManager::kIdleWaitMs / 2));
    tcp->Destroy();
}

#if defined(BREVANT_DCHECK)
// The receive callback runs on the event thread, so Stop is called there by the very thread it is
// meant to end. The test exists only in builds with BREVANT_DCHECK, because that check is what
// ends the process.
TEST(NetManagerDeathTest, StopOnItsOwnEventThreadIsCaught) {
    // This style runs the death statement in a freshly started test process, since forking a
    // process that has threads is unreliable.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto manager = MakeManager(L"SelfStop", true);
            UdpRecorder recorder;
            recorder.onReceive = [&](Network::IUdpSock*, const UdpRecorder::Datagram&) { manager->Stop(); };
            auto socket = manager->CreateUdpSocket();
            Network::UdpSockParams params;
            params.recvAddr = Loopback();
            params.receiver = &recorder;
            if (socket->Open(params).IsOk()) {
                RawSocket sender = RawSocket::Udp(Loopback());
                sender.SendTo({7}, LocalAddrOf(socket.get()));
                // Only one datagram is sent, so waiting for two keeps the child process here until
                // the callback has tripped the check.
                recorder.WaitDatagrams(2);
            }
            socket->Destroy();
        },
        "DCHECK failed: !_OnEventThread\\(\\)");
}
#endif

TEST(NetManagerTest, ManagerWithoutThreadStartsLater) {
    auto manager = MakeManager(L"Later", false);
    EXPECT_FALSE(manager->IsRunning());
    EXPECT_TRUE(manager->Start());
    // Starting a running manager also reports success.
    EXPECT_TRUE(manager->Start());
    EXPECT_TRUE(manager->IsRunning());
    manager->Stop();
    EXPECT_FALSE(manager->IsRunning());
}

} // namespace
