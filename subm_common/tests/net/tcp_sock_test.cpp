/*
 * Tests the outgoing TCP socket against raw peers on loopback: connecting and its failures, queued
 * and chunked sending, stalled output, bounded receiving and closing. The fixture's Connect
 * returns after the owner has been told of the connection, so tests that use it begin with both
 * ends ready. Notices and data come on the manager's event thread and are gathered by TcpRecorder,
 * while the test thread waits on the recorder or polls the socket. Several tests compare the full
 * list of notices, because their order and the absence of extra ones matter as much as their
 * arrival.
 */
#include "net/tcp_sock.h"

#include "net/net_manager.h"
#include "net/sock_event.h"
#include "support/log_capture.h"
#include "support/log_settings.h"
#include "support/net_test_support.h"

#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <thread>

namespace {

using namespace nettest;
using Network::ITcpSock;
using Network::TcpSock;
using Network::TcpSockParams;
using Network::TcpState;

// Failure messages go to a narrow stream. Each character is cut to one byte, which keeps ASCII
// text intact.
std::string Narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

class TcpSockTest : public testing::Test {
protected:
    std::unique_ptr<Network::NetManager> manager{
        static_cast<Network::NetManager*>(Network::CreateNetManager(L"TcpTest", true))};
    RawSocket listener = RawSocket::TcpListener(Loopback());

    // An outgoing socket of through (default: manager) connected to listener; peer is the accepted far end.
    std::shared_ptr<ITcpSock> Connect(TcpRecorder& recorder, RawSocket& peer, uint32_t chunk = 8192,
                                      Network::NetManager* through = nullptr) {
        // A test that needs special log settings passes its own manager, since the fixture's
        // exists before the test body runs.
        auto socket = (through ? through : manager.get())->CreateTcpSocket();
        TcpSockParams params;
        params.remoteAddr = listener.LocalAddr();
        params.owner = &recorder;
        params.maxSendChunk = chunk;
        ErrInfo err = socket->Open(params);
        EXPECT_TRUE(err.IsOk()) << Narrow(err.ToString(true));
        // Open only starts connecting, so the far end can be accepted afterwards on the same
        // thread.
        peer = listener.Accept();
        // EXPECT is used because ASSERT needs a function that returns nothing; a failure is
        // recorded and the test goes on.
        EXPECT_TRUE(recorder.WaitNotice(L"connect"));
        return socket;
    }
};

// Sends size bytes to a peer that reads nothing until the socket's output stalls (or all of it fit in
// the system's buffers), then reads everything.
void TransferToPausedPeer(TcpSock* tcp, RawSocket& peer, size_t size, bool mustStall) {
    // A failing ASSERT leaves only this helper, so the caller still reaches its Destroy.
    const std::vector<uint8_t> data = Pattern(size);
    ASSERT_TRUE(tcp->Send(data.data(), data.size()).IsOk());
    // The socket asks for WRITE when the system takes no more bytes, so this flag shows that
    // output is stuck.
    const auto stalled = [&] { return (tcp->GetWantedEvents() & Network::SockEvent::WRITE) != 0; };
    if (mustStall)
        ASSERT_TRUE(WaitUntil(stalled));
    else
        ASSERT_TRUE(WaitUntil([&] { return stalled() || !tcp->HasPendingOutput(); }));
    // Reading frees space in the system's buffers, and the queued rest must then follow without
    // another Send.
    const std::vector<uint8_t> received = peer.Receive(data.size());
    ASSERT_EQ(received.size(), data.size());
    EXPECT_TRUE(received == data);
    // Output goes on without stalling afterwards.
    EXPECT_TRUE(WaitUntil([&] { return !tcp->HasPendingOutput(); }));
    // A short send after the stall shows that the socket has returned to normal sending.
    ASSERT_TRUE(tcp->Send("tail", 4).IsOk());
    EXPECT_EQ(peer.Receive(4), (std::vector<uint8_t>{'t', 'a', 'i', 'l'}));
}

TEST_F(TcpSockTest, LargeTransferToAPeerThatPausesReadingArrivesWholeAndInOrder) {
    TcpRecorder recorder;
    RawSocket peer;
    auto socket = Connect(recorder, peer);
    // Whether 4 MiB fit in the system's buffers depends on the machine, so a stall is allowed here
    // but not required.
    TransferToPausedPeer(dynamic_cast<TcpSock*>(socket.get()), peer, 4 * 1024 * 1024, false);
    socket->Destroy();
}

// More than the system buffers hold: the send loop meets a full buffer and resumes on WRITE.
TEST_F(TcpSockTest, StalledOutputResumesWhenThePeerReadsAgain) {
    TcpRecorder recorder;
    RawSocket peer;
    auto socket = Connect(recorder, peer);
    TransferToPausedPeer(dynamic_cast<TcpSock*>(socket.get()), peer, 24 * 1024 * 1024, true);
    // The stall is an internal matter: the owner hears of the connection and nothing else.
    EXPECT_EQ(recorder.Notices(), std::vector<std::wstring>{L"connect"});
    socket->Destroy();
}

TEST_F(TcpSockTest, RefusedConnectIsReportedAsConnectFailure) {
    RawSocket closedPort = RawSocket::TcpListener(Loopback(), false); // bound, not listening
    TcpRecorder recorder;
    auto socket = manager->CreateTcpSocket();
    TcpSockParams params;
    params.remoteAddr = closedPort.LocalAddr();
    params.owner = &recorder;
    // Open succeeds even though the connection will be refused; the outcome arrives later as a
    // notice.
    ASSERT_TRUE(socket->Open(params).IsOk());
    ASSERT_TRUE(recorder.WaitNotice(L"error: "));
    EXPECT_EQ(recorder.Notices(), std::vector<std::wstring>{L"error: NetManager: connect() failure"});
    EXPECT_EQ(recorder.ErrorCodes()[0], 111); // ECONNREFUSED
    // A failed connect leaves the socket open but not connected, so Send gives a different text
    // here than after Close.
    ErrInfo send = socket->Send("x", 1);
    send.SetChecked();
    EXPECT_EQ(send.GetErrStr(), L"TCP send failure : Socket is not connected yet");
    socket->Close();
    ErrInfo closed = socket->Send("x", 1);
    closed.SetChecked();
    EXPECT_EQ(closed.GetErrStr(), L"TCP send failure : Socket is not open");
    EXPECT_EQ(socket->GetState(), TcpState::Closed);
    socket->Destroy();
}

TEST_F(TcpSockTest, ConnectThatHangsFailsWithATimeoutAfterItsBound) {
    RawSocket filler;
    // The listener's queue is already full, so the attempt gets no answer and stays in the
    // Connecting state until the time limit ends it.
    RawSocket silent = RawSocket::FullTcpListener(Loopback(), filler);
    ASSERT_NE(silent.Handle(), os::kInvalidSocket);
    TcpRecorder recorder;
    auto socket = manager->CreateTcpSocket();
    TcpSockParams params;
    params.remoteAddr = silent.LocalAddr();
    params.owner = &recorder;
    params.connectTimeoutMs = 300;
    // Taken before Open, so the measured time cannot come out shorter than the limit itself.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(socket->Open(params).IsOk());
    EXPECT_EQ(socket->GetState(), TcpState::Connecting);
    ASSERT_TRUE(recorder.WaitNotice(L"error: "));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(300));
    // Leaves room for a slow machine, yet lies far below the default of 20000 ms, which proves
    // that the limit of 300 was used.
    EXPECT_LT(elapsed, std::chrono::milliseconds(2500));
    EXPECT_EQ(recorder.Notices(), std::vector<std::wstring>{L"error: NetManager: connect() timed out"});
    EXPECT_EQ(recorder.ErrorCodes()[0], 110); // ETIMEDOUT
    socket->Destroy();
}

TEST(TcpSockDefaults, ConnectBoundIsTwentySecondsUnlessSet) {
    EXPECT_EQ(TcpSockParams().connectTimeoutMs, 20000u);
}

TEST_F(TcpSockTest, OpenFailuresGiveTheirTexts) {
    auto socket = manager->CreateTcpSocket();
    ErrInfo undefined = socket->Open(TcpSockParams());
    undefined.SetChecked();
    EXPECT_EQ(undefined.GetErrStr(), L"outgoing TCP connection: undefined address");
    EXPECT_STREQ(undefined.GetMethod(), "Network::TcpSock::Open");

    RawSocket taken = RawSocket::TcpListener(Loopback());
    TcpSockParams params;
    params.remoteAddr = listener.LocalAddr();
    // The remote end is fine; the local address already in use makes bind fail.
    params.localAddr = taken.LocalAddr();
    ErrInfo bind = socket->Open(params);
    bind.SetChecked();
    EXPECT_EQ(bind.GetErrStr().rfind(L"TcpTest: TCP socket -1 (", 0), 0u) << Narrow(bind.GetErrStr());
    EXPECT_NE(bind.GetErrStr().find(L") bind() has failed : host = \"" + taken.LocalAddr().ToString() +
                                    L"\"; Error: "),
              std::wstring::npos);
    // A failed Open must leave the socket closed, because the same object is opened again below.
    EXPECT_EQ(socket->GetState(), TcpState::Closed);

    TcpRecorder recorder;
    // With the occupied local address still set, the next Open would fail in bind again.
    params.localAddr.Unset();
    params.owner = &recorder;
    ASSERT_TRUE(socket->Open(params).IsOk());
    // The refused second Open must not disturb the first attempt: the connect notice still comes
    // and the owner stays in place.
    ErrInfo twice = socket->Open(params);
    twice.SetChecked();
    EXPECT_EQ(twice.GetErrStr(), L"outgoing TCP connection: can not open socket");
    EXPECT_TRUE(recorder.WaitNotice(L"connect"));
    EXPECT_EQ(socket->GetParams().owner, &recorder);
    socket->Destroy();
}

TEST_F(TcpSockTest, DataThatArrivedBeforeACloseIsDeliveredFirst) {
    TcpRecorder recorder;
    RawSocket peer;
    auto socket = Connect(recorder, peer);
    // More than one pass may read: the close comes after the last byte.
    const std::vector<uint8_t> data = Pattern(1024 * 1024 + 17);
    ASSERT_TRUE(peer.SendAll(data));
    // The end of the stream queues up behind the data, so a socket that acted on the close before
    // reading on would lose bytes.
    peer.Close();
    ASSERT_TRUE(recorder.WaitNotice(L"close: "));
    EXPECT_TRUE(recorder.Bytes() == data);
    // The whole transfer shows as one data entry, and the close comes last.
    EXPECT_EQ(recorder.Notices(),
              (std::vector<std::wstring>{L"connect", L"data", L"close: TCP socket disconnected"}));
    // Polled, because the close notice may reach the test before the state has changed.
    EXPECT_TRUE(WaitUntil([&] { return socket->GetState() == TcpState::Closed; }));
    socket->Destroy();
}

TEST_F(TcpSockTest, ConnectComesBeforeTheFirstData) {
    TcpRecorder recorder;
    auto socket = manager->CreateTcpSocket();
    TcpSockParams params;
    params.remoteAddr = listener.LocalAddr();
    params.owner = &recorder;
    // Hold the event thread's view of the socket until the peer has written.
    auto* tcp = dynamic_cast<TcpSock*>(socket.get());
    RawSocket peer;
    {
        // While the mutex is held, the event thread cannot handle the connection. On release both
        // the finished connect and the waiting data are pending, and a pass that read first would
        // report data before connect.
        std::lock_guard hold(tcp->SockMutex());
        ASSERT_TRUE(socket->Open(params).IsOk());
        peer = listener.Accept();
        ASSERT_TRUE(peer.SendAll({'h', 'i'}));
    }
    ASSERT_TRUE(recorder.WaitBytes(2));
    EXPECT_EQ(recorder.Notices(), (std::vector<std::wstring>{L"connect", L"data"}));
    socket->Destroy();
}

TEST_F(TcpSockTest, OneReceivePassReadsABoundedAmount) {
    TcpRecorder recorder;
    std::mutex m;
    // Bytes received, by the number of the pass that delivered them.
    std::map<uint64_t, uint64_t> perPass;
    recorder.onData = [&](ITcpSock*, const std::shared_ptr<Network::Packet>& chunk) {
        std::lock_guard lock(m);
        // The callback runs on the event thread within a pass, so chunks of the same pass add up
        // under one number.
        perPass[manager->GetPassCount()] += chunk->Size();
    };
    RawSocket peer;
    auto socket = Connect(recorder, peer);
    const std::vector<uint8_t> data = Pattern(8 * 1024 * 1024);
    // The peer writes on its own thread because 8 MiB can block until the socket reads; this also
    // keeps input waiting across passes.
    std::thread writer([&] { EXPECT_TRUE(peer.SendAll(data)); });
    ASSERT_TRUE(recorder.WaitBytes(data.size()));
    writer.join();
    EXPECT_TRUE(recorder.Bytes() == data);
    socket->Destroy();
    // Locked although the writer has ended, since the map is shared with the event thread.
    std::lock_guard lock(m);
    for (const auto& [pass, bytes] : perPass)
        EXPECT_LE(bytes, TcpSock::kMaxReceivePerPass) << "pass " << pass;
}

TEST_F(TcpSockTest, FloodingPeerDoesNotStarveAnotherSocket) {
    TcpRecorder floodRecorder;
    // The flood has no fixed size, so its bytes are counted but not stored.
    floodRecorder.keepBytes = false;
    RawSocket floodPeer;
    auto flooded = Connect(floodRecorder, floodPeer);
    TcpRecorder quietRecorder;
    RawSocket quietPeer;
    auto quiet = Connect(quietRecorder, quietPeer);
    std::atomic<bool> stop{false};
    std::thread flooder([&] {
        const std::vector<uint8_t> block = Pattern(1024 * 1024);
        // Each SendAll is bounded by five seconds, so the thread ends even if the socket stops
        // reading.
        while (!stop && floodPeer.SendAll(block, std::chrono::seconds(5))) {
        }
    });
    // The flood must be under way before the quiet peer speaks, or the test would prove nothing.
    EXPECT_TRUE(floodRecorder.WaitBytes(4 * 1024 * 1024));
    EXPECT_TRUE(quietPeer.SendAll({'o', 'k'}));
    // The quiet socket is served while the flood goes on.
    EXPECT_TRUE(quietRecorder.WaitBytes(2));
    stop = true;
    // The thread uses floodPeer and stop, so it has to end before they go out of scope.
    flooder.join();
    EXPECT_EQ(quietRecorder.Notices(), (std::vector<std::wstring>{L"connect", L"data"}));
    EXPECT_EQ(floodRecorder.Notices(), (std::vector<std::wstring>{L"connect", L"data"}));
    flooded->Destroy();
    quiet->Destroy();
}

TEST_F(TcpSockTest, FullSendQueueFailsTheLink) {
    TcpRecorder recorder;
    RawSocket peer;
    auto socket = Connect(recorder, peer);
    auto* tcp = dynamic_cast<TcpSock*>(socket.get());
    // A small limit fills quickly: the peer never reads, so once the system's buffers are full,
    // about 16 blocks of 64 KiB reach 1 MiB.
    tcp->SetSendQueueLimitForTest(1024 * 1024);
    const std::vector<uint8_t> block = Pattern(64 * 1024);
    ErrInfo err = ERR_INFO("test");
    // The loop ends with the first failed Send; 10000 rounds only keep it from running forever if
    // the limit does not work.
    for (int i = 0; i < 10000 && err.IsOk(); ++i)
        err = socket->Send(block.data(), block.size());
    ASSERT_FALSE(err.IsOk());
    err.SetChecked();
    EXPECT_EQ(err.GetErrStr(), L"TCP send failure : Send queue is full");
    // The failure is told twice, as the result of Send and as a notice to the owner, and the link
    // is closed afterwards.
    ASSERT_TRUE(recorder.WaitNotice(L"error: TCP send failure : Send queue is full"));
    EXPECT_TRUE(WaitUntil([&] { return socket->GetState() == TcpState::Closed; }));
    EXPECT_TRUE(peer.WaitForEnd());
    socket->Destroy();
}

TEST_F(TcpSockTest, OwnerMayCallBackIntoItsSocket) {
    TcpRecorder recorder;
    RawSocket peer;
    auto socket = Connect(recorder, peer);
    // Runs on the event thread while the socket is delivering data, so Send and Close are entered
    // from inside its own callback and must neither deadlock nor fail.
    recorder.onData = [&](ITcpSock* s, const std::shared_ptr<Network::Packet>& chunk) {
        EXPECT_EQ(s, socket.get());
        if (chunk->Data()[chunk->Size() - 1] == 'q')
            s->Close();
        else
            EXPECT_TRUE(s->Send(chunk).IsOk());
    };
    ASSERT_TRUE(peer.SendAll({'a', 'b'}));
    EXPECT_EQ(peer.Receive(2), (std::vector<uint8_t>{'a', 'b'}));
    // Sent after the echo has come back, so 'q' arrives in a chunk of its own; only the last byte
    // of a chunk is examined.
    ASSERT_TRUE(peer.SendAll({'q'}));
    EXPECT_TRUE(peer.WaitForEnd());
    EXPECT_EQ(socket->GetState(), TcpState::Closed);
    socket->Destroy();
}

// The sizes of the "send N bytes" lines, one per packet written.
std::vector<uint64_t> SentSizes(test::LogCapture& capture) {
    static const std::wstring kSend = L"): send ";
    std::vector<uint64_t> sizes;
    // The number after the marker is the packet's size: "): send 8192 bytes" gives 8192, because
    // stoull stops at the first character that is not a digit.
    for (const std::wstring& line : capture.Lines())
        if (const size_t at = line.find(kSend); at != std::wstring::npos)
            sizes.push_back(std::stoull(line.substr(at + kSend.size())));
    return sizes;
}

TEST_F(TcpSockTest, SendingBytesCutsThemIntoChunks) {
    test::LogSettings settings;
    settings.SetLevel(5);
    settings.EnableStream(L"NetManager-Chunks");
    test::LogCapture capture;
    // A separate manager made after the settings, so that it starts with logging on for its
    // stream.
    auto chunking = std::unique_ptr<Network::NetManager>(
        static_cast<Network::NetManager*>(Network::CreateNetManager(L"Chunks", true)));
    TcpRecorder recorder;
    RawSocket peer;
    auto socket = Connect(recorder, peer, 8192, chunking.get());
    // 16484 bytes: two full chunks of 8192 and a rest of 100.
    const std::vector<uint8_t> data = Pattern(2 * 8192 + 100);
    ASSERT_TRUE(socket->Send(data.data(), data.size()).IsOk());
    // An empty send succeeds and must add no packet, which the exact list of sizes confirms.
    ASSERT_TRUE(socket->Send(nullptr, 0).IsOk());
    EXPECT_TRUE(peer.Receive(data.size()) == data);
    // The peer may have the bytes before the last line is logged, so the test waits until the
    // logged sizes add up to the whole.
    EXPECT_TRUE(WaitUntil([&] {
        const std::vector<uint64_t> sizes = SentSizes(capture);
        return std::accumulate(sizes.begin(), sizes.end(), uint64_t{0}) >= data.size();
    }));
    EXPECT_EQ(SentSizes(capture), (std::vector<uint64_t>{8192, 8192, 100}));
    socket->Destroy();
}

} // namespace
