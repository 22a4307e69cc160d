/*
 * Drives the listening TCP socket with raw clients on loopback: opening and its failure texts,
 * accepting, refusing, reopening, and running out of descriptors. A connection goes from the
 * client through the event thread to AcceptRecorder::OnAccept, whose result decides its fate: an
 * owner gets it registered, null gets it closed. The recorder is used by the event thread and the
 * test thread at once, so its lists are locked and tests poll Accepted or the manager's active
 * count. Registered connections appear in that count next to the listening socket.
 */
#include "net/tcp_listen_sock.h"

#include "net/net_manager.h"
#include "net/tcp_sock.h"
#include "support/log_capture.h"
#include "support/net_test_support.h"
#include "support/platform/no_free_descriptors.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace nettest;
using Network::ITcpListenSock;
using Network::TcpListenSockParams;
using Network::TcpSock;

// Hands every accepted connection to one recorder, or refuses it; keeps the connections.
class AcceptRecorder final : public Network::ITcpListenSockManager {
public:
    // Runs on the event thread. The parameters are copied before the refusal, so refused
    // connections count as seen too; the owner is not yet set in that copy.
    Network::ITcpSockManager* OnAccept(ITcpListenSock*, std::shared_ptr<TcpSock> connection) override {
        std::lock_guard lock(_mutex);
        _seen.push_back(connection->GetParams());
        if (refuse)
            return nullptr;
        // The recorder's own reference lets the test use the connection later and destroy it.
        _connections.push_back(connection);
        return &owner;
    }
    // Tests observe accept failures through the log, so the error is only marked as checked.
    void OnError(ITcpListenSock*, ErrInfo err) override { err.SetChecked(); }

    size_t Accepted() {
        std::lock_guard lock(_mutex);
        return _seen.size();
    }
    // Returns a copy, so the caller can read it after the lock is released.
    Network::TcpSockParams Seen(size_t i) {
        std::lock_guard lock(_mutex);
        return _seen.at(i);
    }
    // The index counts kept connections only and agrees with Seen's index as long as nothing was
    // refused; an index past the end throws.
    std::shared_ptr<TcpSock> Connection(size_t i) {
        std::lock_guard lock(_mutex);
        return _connections.at(i);
    }
    void DestroyAll() {
        std::lock_guard lock(_mutex);
        for (auto& c : _connections)
            c->Destroy();
        _connections.clear();
    }

    // Not guarded by the mutex, so set it before the socket listens and OnAccept can run.
    bool refuse = false;
    // Receives the data and notices of all accepted connections. OnAccept hands out its address,
    // so the recorder must outlive them.
    TcpRecorder owner;

private:
    std::mutex _mutex;
    std::vector<Network::TcpSockParams> _seen;
    std::vector<std::shared_ptr<TcpSock>> _connections;
};

class TcpListenSockTest : public testing::Test {
protected:
    std::unique_ptr<Network::NetManager> manager{
        static_cast<Network::NetManager*>(Network::CreateNetManager(L"ListenTest", true))};

    // The values 1000 and 777 are a template for accepted connections; a test below looks for them
    // there. The acceptor is passed by address and must live as long as the socket listens.
    std::shared_ptr<ITcpListenSock> Listen(AcceptRecorder& acceptor, Network::SockAddr at = Loopback()) {
        auto server = manager->CreateServerSocket();
        TcpListenSockParams params;
        params.localAddr = at;
        params.maxSendChunk = 1000;
        params.recvSize = 777;
        params.listenManager = &acceptor;
        ErrInfo err = server->Open(params);
        EXPECT_TRUE(err.IsOk());
        return server;
    }

    // The address is asked from the open socket, because clients must connect to where it was
    // really bound.
    static Network::SockAddr AddressOf(const std::shared_ptr<ITcpListenSock>& server) {
        return dynamic_cast<Network::BaseSock*>(server.get())->GetLocalAddr();
    }
};

TEST_F(TcpListenSockTest, UnsetLocalAddressFails) {
    auto server = manager->CreateServerSocket();
    ErrInfo err = server->Open(TcpListenSockParams());
    err.SetChecked();
    EXPECT_EQ(err.GetErrStr(), L"server socket: undefined local address for listening");
    EXPECT_STREQ(err.GetMethod(), "Network::TcpListenSock::Open");
    EXPECT_FALSE(dynamic_cast<Network::BaseSock*>(server.get())->IsOpen());
    server->Destroy();
}

TEST_F(TcpListenSockTest, AddressInUseGivesTheBindText) {
    RawSocket taken = RawSocket::TcpListener(Loopback());
    auto server = manager->CreateServerSocket();
    TcpListenSockParams params;
    params.localAddr = taken.LocalAddr();
    ErrInfo err = server->Open(params);
    err.SetChecked();
    // The part in brackets varies and the system's error text follows at the end, so only the
    // fixed start and middle are compared.
    EXPECT_EQ(err.GetErrStr().rfind(L"ListenTest: TCP server socket -1 (", 0), 0u);
    EXPECT_NE(err.GetErrStr().find(L") bind() has failed; host = \"" + taken.LocalAddr().ToString() +
                                   L"\"; Error: "),
              std::wstring::npos);
    server->Destroy();
}

TEST_F(TcpListenSockTest, AcceptedConnectionCarriesTheTemplateAndThePeer) {
    AcceptRecorder acceptor;
    auto server = Listen(acceptor);
    RawSocket client = RawSocket::TcpConnect(AddressOf(server));
    ASSERT_TRUE(WaitUntil([&] { return acceptor.Accepted() == 1; }));
    const Network::TcpSockParams seen = acceptor.Seen(0);
    EXPECT_EQ(seen.maxSendChunk, 1000u);
    EXPECT_EQ(seen.recvSize, 777u);
    // The listener's remote address must be the client's local one, seen from the other side.
    EXPECT_EQ(seen.remoteAddr, client.LocalAddr());
    // The owner is set on the event thread after OnAccept, before the connection is registered.
    ASSERT_TRUE(WaitUntil([&] { return manager->GetActiveCount() == 2; }));
    EXPECT_EQ(acceptor.Connection(0)->GetParams().owner, &acceptor.owner);
    EXPECT_EQ(acceptor.Connection(0)->GetState(), Network::TcpState::Connected);

    // Both ways over the accepted connection; its sends are cut at the template's chunk size.
    const std::vector<uint8_t> data = Pattern(5000);
    // 5000 bytes are several chunks of 1000, so comparing the whole content on the way back also
    // checks that the chunks stay in order.
    ASSERT_TRUE(client.SendAll(data));
    ASSERT_TRUE(acceptor.owner.WaitBytes(data.size()));
    EXPECT_TRUE(acceptor.owner.Bytes() == data);
    ASSERT_TRUE(acceptor.Connection(0)->Send(data.data(), data.size()).IsOk());
    EXPECT_TRUE(client.Receive(data.size()) == data);
    acceptor.DestroyAll();
    EXPECT_TRUE(client.WaitForEnd());
    server->Destroy();
}

TEST_F(TcpListenSockTest, RefusedConnectionIsClosedAndNotRegistered) {
    AcceptRecorder acceptor;
    acceptor.refuse = true;
    auto server = Listen(acceptor);
    // Fixes the starting point: the listening socket alone is registered before the client comes.
    ASSERT_TRUE(WaitUntil([&] { return manager->GetActiveCount() == 1; }));
    RawSocket client = RawSocket::TcpConnect(AddressOf(server));
    ASSERT_TRUE(WaitUntil([&] { return acceptor.Accepted() == 1; }));
    EXPECT_TRUE(client.WaitForEnd());
    // A registration made by the accept would become active with this one.
    auto probe = manager->CreateUdpSocket();
    // Waiting for at least 2 and then comparing with exactly 2 tells the outcomes apart: listener
    // and probe make 2, a wrongly registered connection would make it 3.
    ASSERT_TRUE(WaitUntil([&] { return manager->GetActiveCount() >= 2; }));
    EXPECT_EQ(manager->GetActiveCount(), 2u);
    probe->Destroy();
    server->Destroy();
}

TEST_F(TcpListenSockTest, ReopensOnTheSameAddressRightAfterClose) {
    AcceptRecorder acceptor;
    auto server = Listen(acceptor);
    // Read while the socket is open, because the reopening needs this same address after Close.
    const Network::SockAddr address = AddressOf(server);
    RawSocket client = RawSocket::TcpConnect(address);
    ASSERT_TRUE(WaitUntil([&] { return acceptor.Accepted() == 1; }));
    // The accepted side closes first, so the system still holds its end of the old connection on
    // the listening port. The second Open must succeed in spite of that.
    acceptor.DestroyAll();
    EXPECT_TRUE(client.WaitForEnd());
    server->Close();
    TcpListenSockParams params;
    params.localAddr = address;
    params.listenManager = &acceptor;
    ErrInfo err = server->Open(params);
    EXPECT_TRUE(err.IsOk());
    RawSocket again = RawSocket::TcpConnect(address);
    // The recorder still remembers the first connection, so the new one brings the total to 2.
    EXPECT_TRUE(WaitUntil([&] { return acceptor.Accepted() == 2; }));
    acceptor.DestroyAll();
    server->Destroy();
}

TEST_F(TcpListenSockTest, WithoutListenManagerNothingIsAccepted) {
    auto server = manager->CreateServerSocket();
    TcpListenSockParams params;
    params.localAddr = Loopback();
    ASSERT_TRUE(server->Open(params).IsOk());
    // The system completes the handshake into the listen queue, so the client connects although
    // nobody takes the connection.
    RawSocket client = RawSocket::TcpConnect(AddressOf(server));
    auto probe = manager->CreateUdpSocket();
    // The probe's registration shows that the event thread has been round since the client
    // connected.
    ASSERT_TRUE(WaitUntil([&] { return manager->GetActiveCount() >= 2; }));
    probe->Destroy();
    // Only the listening socket is left: no connection was taken in.
    EXPECT_TRUE(WaitUntil([&] { return manager->GetActiveCount() == 1; }));
    server->Destroy();
}

// With the descriptors used up, the pending connection cannot be taken: the listening socket waits
// before it tries again instead of driving the event thread round, and reports the failure once.
TEST_F(TcpListenSockTest, AcceptFailureBacksOffAndIsReportedOnce) {
#ifdef BREVANT_SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizer runtimes need descriptors of their own (type checks, symbolizer)";
#endif
    test::LogCapture capture;
    AcceptRecorder acceptor;
    auto server = Listen(acceptor);
    ASSERT_TRUE(WaitUntil([&] { return manager->GetActiveCount() == 1; }));
    // Made before the limit takes hold, because the client needs a descriptor of its own.
    RawSocket client(os::CreateTcpSocket());
    ASSERT_NE(client.Handle(), os::kInvalidSocket);
    uint64_t passes = 0;
    // A descriptor closed by another thread while the limit holds would let the accept through.
    capture.Settle();
    {
        NoFreeDescriptors limit;
        ASSERT_TRUE(limit.IsActive());
        ASSERT_EQ(os::ConnectSocket(client.Handle(), AddressOf(server).Raw()), 0);
        // The measurement begins once the first failure is logged, so it covers only the time in
        // which the socket backs off.
        ASSERT_TRUE(capture.WaitFor(L"server socket: accept failed"));
        const uint64_t before = manager->GetPassCount();
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the window being measured
        passes = manager->GetPassCount() - before;
    }
    // An endless retry would make far more than 10 passes in 300 ms, as the pending connection
    // keeps the listening socket readable.
    EXPECT_LE(passes, 10u);
    // The limit ended with the scope, so the same waiting connection is now accepted without the
    // client connecting again.
    ASSERT_TRUE(WaitUntil([&] { return acceptor.Accepted() == 1; }));
    // Counted after the successful accept, so retries that failed during the limit would show here
    // as extra lines.
    EXPECT_EQ(capture.Count(L"server socket: accept failed"), 1u);
    EXPECT_TRUE(capture.WaitFor(L"ErrState: Error->OK, Info='TcpListenSock::Accept'"));
    acceptor.DestroyAll();
    server->Destroy();
}

} // namespace
