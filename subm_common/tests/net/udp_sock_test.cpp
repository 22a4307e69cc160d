/*
 * Checks the plain UDP socket through real loopback traffic: opening, sending, receiving, closing
 * and error reporting. Most tests take a socket from the fixture's manager, bind it to a free port
 * and let a recorder collect what is delivered, while raw sockets play the other side. Since
 * delivery happens in the background, tests wait on the recorder before they compare contents.
 * Later datagrams serve as markers that earlier ones have been dealt with. One test replaces the
 * manager with a stub to reach the failure that comes after a successful bind.
 */
#include "net/udp_sock.h"

#include "net/net_manager.h"
#include "support/log_capture.h"
#include "support/log_settings.h"
#include "support/net_test_support.h"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace {

using namespace nettest;
using Network::IUdpSock;
using Network::SockAddr;
using Network::UdpSockParams;

class UdpSockTest : public testing::Test {
protected:
    // Declared in the fixture, so it outlives the sockets and recorders that are local to a test
    // body.
    std::unique_ptr<Network::INetManager> manager{Network::CreateNetManager(L"UdpTest", true)};

    // An open socket bound to a port the system picks, delivering to recorder.
    std::shared_ptr<IUdpSock> OpenBound(UdpRecorder& recorder,
                                        uint32_t recvSize = UdpSockParams::kDefaultRecvSize) {
        // The recorder must stay alive until the socket is closed or destroyed. A failed open is
        // reported as a test failure, but the socket is still returned, so the caller goes on with
        // a closed one.
        auto socket = manager->CreateUdpSocket();
        UdpSockParams params;
        params.recvAddr = Loopback();
        params.recvSize = recvSize;
        params.receiver = &recorder;
        ErrInfo err = socket->Open(params);
        EXPECT_TRUE(err.IsOk()) << cmn_ToNarrow(err.ToString(true));
        return socket;
    }

    // Cuts each wide character down to a char, which is good enough for ASCII error text in a
    // failure message but not for other characters.
    static std::string cmn_ToNarrow(const std::wstring& text) {
        return std::string(text.begin(), text.end());
    }
};

// Expected outcome for one datagram size. Both flags false means that it vanishes silently: no
// delivery and no error, as for the empty datagram.
struct SizeCase {
    size_t size;
    bool delivered;
    bool failure;
};

// GoogleTest finds this by argument lookup and prints "1433 bytes" in place of the raw bytes of
// the struct.
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.size << " bytes";
}

class UdpSizeTest : public UdpSockTest, public testing::WithParamInterface<SizeCase> {};

// Example: 1432 bytes is delivered, so two datagrams are expected, the payload and the marker.
// With 1433 bytes the payload becomes one error and just the marker arrives, so one is expected.
// The marker also proves that the socket keeps reading after the error.
TEST_P(UdpSizeTest, DeliversUpToTheReceiveSize) {
    const SizeCase& c = GetParam();
    UdpRecorder recorder;
    auto socket = OpenBound(recorder);
    const SockAddr target = LocalAddrOf(socket.get());
    RawSocket sender = RawSocket::Udp(Loopback());
    ASSERT_TRUE(sender.SendTo(Pattern(c.size), target));
    ASSERT_TRUE(sender.SendTo({0xEE}, target)); // marker: everything before it has been handled
    const size_t expected = c.delivered ? 2 : 1;
    ASSERT_TRUE(recorder.WaitDatagrams(expected));
    // Taken as a local copy, so the checks below all look at the same set.
    const auto datagrams = recorder.Datagrams();
    ASSERT_EQ(datagrams.size(), expected);
    if (c.delivered) {
        EXPECT_EQ(datagrams[0].bytes, Pattern(c.size));
    }
    EXPECT_EQ(datagrams.back().bytes, std::vector<uint8_t>{0xEE});
    EXPECT_EQ(datagrams.back().from, sender.LocalAddr());
    if (c.failure) {
        // An oversized datagram is reported once and none of its bytes are delivered, not even a
        // shortened part.
        ASSERT_EQ(recorder.Errors().size(), 1u);
        EXPECT_EQ(recorder.Errors()[0], L"UDP socket: recv failed");
        EXPECT_EQ(recorder.ErrorCodes()[0], os::kErrMessageSize);
    } else {
        EXPECT_TRUE(recorder.Errors().empty());
    }
    socket->Destroy();
}

// The pair 1432 and 1433 pins the exact limit of the default receive size; 9000 shows that going
// far over it ends the same way.
INSTANTIATE_TEST_SUITE_P(Table, UdpSizeTest,
                         testing::Values(SizeCase{0, false, false}, SizeCase{1, true, false},
                                         SizeCase{1432, true, false}, SizeCase{1433, false, true},
                                         SizeCase{9000, false, true}));

TEST_F(UdpSockTest, UnboundSocketSendsButReceivesNothing) {
    test::LogSettings settings;
    settings.SetLevel(5);
    settings.EnableStream(L"NetManager");
    // A second manager is created after the log settings are in place, and its own name makes its
    // lines recognizable in the capture.
    std::unique_ptr<Network::INetManager> logged{Network::CreateNetManager(L"UdpLogged", true)};
    test::LogCapture capture;
    UdpRecorder unboundRecorder;
    auto unbound = logged->CreateUdpSocket();
    UdpSockParams params;
    // No receive address is set, which is what makes the socket unbound. A receiver is given all
    // the same, to show that it stays unused.
    params.receiver = &unboundRecorder;
    ASSERT_TRUE(unbound->Open(params).IsOk());
    EXPECT_TRUE(capture.WaitFor(L"UdpLogged: UDP socket "));
    EXPECT_TRUE(capture.WaitFor(L"has been opened (unbound)"));

    RawSocket peer = RawSocket::Udp(Loopback());
    ASSERT_TRUE(unbound->Send("ping", 4, peer.LocalAddr()).IsOk());
    // Filled in with the port the system gave the unbound socket on its first send; the reply
    // below needs it.
    SockAddr from;
    EXPECT_EQ(peer.ReceiveFrom(&from), (std::vector<uint8_t>{'p', 'i', 'n', 'g'}));
    // A reply reaches the socket's implicit port but is not read.
    ASSERT_TRUE(peer.SendTo({1, 2, 3}, from));
    // The same peer does reach a bound socket, so the empty recorder is not due to the peer
    // failing to send.
    UdpRecorder boundRecorder;
    auto bound = OpenBound(boundRecorder);
    ASSERT_TRUE(peer.SendTo({9}, LocalAddrOf(bound.get())));
    ASSERT_TRUE(boundRecorder.WaitDatagrams(1));
    EXPECT_TRUE(unboundRecorder.Datagrams().empty());
    unbound->Destroy();
    bound->Destroy();
}

TEST_F(UdpSockTest, BindToAnAddressInUseFailsAndLeavesTheSocketClosed) {
    RawSocket holder = RawSocket::Udp(Loopback());
    const SockAddr taken = holder.LocalAddr();
    auto socket = manager->CreateUdpSocket();
    UdpSockParams params;
    params.recvAddr = taken;
    ErrInfo err = socket->Open(params);
    ASSERT_FALSE(err.IsOk());
    err.SetChecked();
    EXPECT_EQ(err.GetErrType(), ErrInfo::kSystemError);
    // The message shows -1 as the socket number, followed by the address that was refused. Only
    // the stable parts of the text are compared, since the system's own error text varies.
    const std::wstring expected = L"UdpTest: UDP socket -1 (";
    EXPECT_EQ(err.GetErrStr().rfind(expected, 0), 0u)
        << std::string(err.GetErrStr().begin(), err.GetErrStr().end());
    EXPECT_NE(err.GetErrStr().find(L") bind() has failed to \"" + taken.ToString() + L"\"; Error: "),
              std::wstring::npos);
    EXPECT_STREQ(err.GetMethod(), "Network::UdpSock::Open");
    EXPECT_EQ(socket->Send("x", 1, taken).GetErrStr().rfind(L"Invalid socket", 0), 0u);
    // A failed Open does not spoil the object: with a free address the same socket opens.
    params.recvAddr = Loopback();
    EXPECT_TRUE(socket->Open(params).IsOk());
    socket->Destroy();
}

// A manager whose registration always fails.
class RefusingManager final : public Network::INetManagerImpl {
public:
    bool Start() override { return true; }
    void Stop() override {}
    bool IsRunning() override { return true; }
    std::shared_ptr<IUdpSock> CreateUdpSocket() override { return nullptr; }
    std::shared_ptr<Network::ITcpSock> CreateTcpSocket() override { return nullptr; }
    std::shared_ptr<Network::ITcpListenSock> CreateServerSocket() override { return nullptr; }
    bool IsLogging() override { return false; }
    const std::wstring& GetName() override { return _name; }
    bool IsSocketLogging() override { return false; }
    void AddTcpConnectionSocket(std::shared_ptr<Network::BaseSock>) override {}
    // This is the refusal itself. The create functions may return null because the test builds its
    // socket directly and does not ask the manager for one.
    bool SelectEvents(Network::BaseSock*) override { return false; }
    void Wake() override {}
    void DestroySocket(Network::BaseSock*) override {}

private:
    std::wstring _name = L"Refusing";
};

TEST(UdpSockRegistrationTest, FailedRegistrationAfterBindLeavesTheSocketClosed) {
    RefusingManager refusing;
    // Declared after the manager it points to, so it is destroyed first.
    Network::UdpSock socket(&refusing);
    UdpSockParams params;
    // The address is free, so the bind succeeds and the error can come from the registration step
    // alone. Open must then undo the bind, which IsOpen confirms.
    params.recvAddr = Loopback();
    ErrInfo err = socket.Open(params);
    ASSERT_FALSE(err.IsOk());
    err.SetChecked();
    EXPECT_EQ(err.GetErrStr(), L"UDP socket: post-open in netmanager failed");
    EXPECT_FALSE(socket.IsOpen());
}

TEST_F(UdpSockTest, SendGoesToTheDefaultDestinationOrFails) {
    UdpRecorder recorder;
    auto socket = OpenBound(recorder);
    RawSocket peer = RawSocket::Udp(Loopback());
    // With no address in the call and no default set, there is nowhere to send to, and Send
    // reports that itself.
    ErrInfo undefined = socket->Send("a", 1, SockAddr());
    undefined.SetChecked();
    EXPECT_EQ(undefined.GetErrStr().rfind(L"UDP socket: send address undefined", 0), 0u);
    EXPECT_STREQ(undefined.GetMethod(), "Network::UdpSock::Send");

    // The default can be changed while the socket is open, and the stored parameters follow it.
    ASSERT_TRUE(socket->SetSendAddr(peer.LocalAddr()).IsOk());
    EXPECT_EQ(socket->GetParams().sendAddr, peer.LocalAddr());
    ASSERT_TRUE(socket->Send("b", 1, SockAddr()).IsOk());
    EXPECT_EQ(peer.ReceiveFrom(), std::vector<uint8_t>{'b'});

    RawSocket other = RawSocket::Udp(Loopback());
    // An explicit address takes precedence over the default for this datagram.
    ASSERT_TRUE(socket->Send("c", 1, other.LocalAddr()).IsOk());
    EXPECT_EQ(other.ReceiveFrom(), std::vector<uint8_t>{'c'});
    socket->Destroy();
}

TEST_F(UdpSockTest, ClosedSocketRefusesSendAndSetSendAddr) {
    auto socket = manager->CreateUdpSocket();
    // The explicit address takes Send past its check for a missing destination, so the error names
    // SendDirect as its method.
    ErrInfo send = socket->Send("a", 1, Loopback(9));
    send.SetChecked();
    EXPECT_EQ(send.GetErrStr().rfind(L"Invalid socket", 0), 0u);
    EXPECT_STREQ(send.GetMethod(), "Network::UdpSock::SendDirect");
    ErrInfo set = socket->SetSendAddr(Loopback(9));
    set.SetChecked();
    EXPECT_EQ(set.GetErrStr(), L"UDP socket: Invalid socket");
    socket->Destroy();
}

TEST_F(UdpSockTest, NoDatagramReachesTheReceiverAfterClose) {
    UdpRecorder first;
    auto socket = OpenBound(first);
    RawSocket sender = RawSocket::Udp(Loopback());
    ASSERT_TRUE(sender.SendTo({1}, LocalAddrOf(socket.get())));
    ASSERT_TRUE(first.WaitDatagrams(1));
    const SockAddr oldAddress = LocalAddrOf(socket.get());
    socket->Close();
    // Close forgets the receiver, so the recorder is no longer referenced and a reopen has to
    // supply one again.
    EXPECT_EQ(socket->GetParams().receiver, nullptr);
    // The result is ignored because nobody needs to be listening on the old port any more.
    sender.SendTo({2}, oldAddress);

    UdpRecorder second;
    UdpSockParams params;
    params.recvAddr = Loopback();
    params.receiver = &second;
    ASSERT_TRUE(socket->Open(params).IsOk());
    ASSERT_TRUE(sender.SendTo({3}, LocalAddrOf(socket.get())));
    ASSERT_TRUE(second.WaitDatagrams(1));
    // Still one: the datagram sent between Close and the second Open was not passed to the old
    // receiver.
    EXPECT_EQ(first.Datagrams().size(), 1u);
    EXPECT_EQ(second.Datagrams()[0].bytes, std::vector<uint8_t>{3});
    socket->Destroy();
}

TEST_F(UdpSockTest, ReceiverMayCallBackIntoItsSocket) {
    UdpRecorder recorder;
    auto socket = OpenBound(recorder);
    // Anything but a lone 'q' is echoed to its sender; 'q' makes the socket close itself while it
    // is still delivering. Both calls must work from inside the callback without a deadlock.
    recorder.onReceive = [&](IUdpSock* s, const UdpRecorder::Datagram& d) {
        EXPECT_EQ(s, socket.get());
        if (d.bytes == std::vector<uint8_t>{'q'})
            s->Close();
        else
            EXPECT_TRUE(s->Send(d.bytes.data(), static_cast<int>(d.bytes.size()), d.from).IsOk());
    };
    RawSocket peer = RawSocket::Udp(Loopback());
    const SockAddr target = LocalAddrOf(socket.get());
    ASSERT_TRUE(peer.SendTo({'e', 'c', 'h', 'o'}, target));
    EXPECT_EQ(peer.ReceiveFrom(), (std::vector<uint8_t>{'e', 'c', 'h', 'o'}));
    ASSERT_TRUE(peer.SendTo({'q'}, target));
    ASSERT_TRUE(recorder.WaitDatagrams(2));
    // A null receiver is the visible sign that Close has taken effect, and it is polled for
    // because the close happens during delivery.
    EXPECT_TRUE(WaitUntil([&] { return socket->GetParams().receiver == nullptr; }));
    socket->Destroy();
}

TEST_F(UdpSockTest, RepeatedSendFailuresAreCollapsed) {
    test::LogCapture capture;
    auto socket = manager->CreateUdpSocket();
    // The socket was never opened, so all 50 sends fail in the same way; the repeats must not add
    // log lines.
    for (int i = 0; i < 50; ++i)
        socket->Send("a", 1, Loopback(9));
    // Bring the capture up to date before counting, or a count could miss lines still on their
    // way.
    capture.Sync();
    EXPECT_EQ(capture.Count(L"ErrStr=Invalid socket"), 1u);
    EXPECT_EQ(capture.Count(L"ErrState: Ok->Error, Info='UdpSock::Send'"), 1u);
    socket->Destroy();
}

} // namespace
