/*
 * Runs the self-reopening UDP wrapper against real loopback sockets. A plain socket first occupies
 * a port so that Open fails; the wrapper then queues itself for retry, and the tests free the
 * port, close the wrapper, stop the manager or exit the process to see how the waiting ends.
 * Datagrams reach a recorder through the wrapped socket, while weak pointers show when a wrapper
 * is really gone. The retry list is process-wide and shared by the tests, so an entry must be
 * closed, opened or expired before the next test relies on the list.
 */
#include "net/udp_sock_auto.h"

#include "net/net_manager.h"
#include "net/udp_sock_auto_reopener.h"
#include "support/log_capture.h"
#include "support/log_settings.h"
#include "support/net_test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace nettest;
using Network::CreateUdpSockAuto;
using Network::UdpSockAuto;
using Network::UdpSockParams;

// The recorder is handed over as a raw pointer, so it must outlive the time the socket can deliver
// to it. The send address stays at its default, so a test that sends without naming a target must
// set one first.
UdpSockParams Receiving(const Network::SockAddr& at, UdpRecorder& recorder) {
    UdpSockParams params;
    params.recvAddr = at;
    params.receiver = &recorder;
    return params;
}

class UdpSockAutoTest : public testing::Test {
protected:
    // Called by the tests that wait for log lines, before they create their capture and before the
    // wrapper does anything worth logging.
    void EnableAutoLogging() {
        logSettings.SetLevel(2);
        logSettings.EnableStream(L"NetManager");
    }

    // First, so that the settings come back after the manager has gone.
    test::LogSettings logSettings;
    // The factory returns a more general pointer, while these tests also use GetActiveCount and
    // pass the manager to CreateUdpSockAuto, hence the downcast.
    std::unique_ptr<Network::NetManager> manager{
        static_cast<Network::NetManager*>(Network::CreateNetManager(L"AutoTest", true))};
};

TEST_F(UdpSockAutoTest, OpensByItselfOnceTheHeldPortIsFreed) {
    EnableAutoLogging();
    test::LogCapture capture;
    // Binding the holder first gives a port that is certainly in use, which makes the first Open
    // fail without a fixed port number.
    RawSocket holder = RawSocket::Udp(Loopback());
    const Network::SockAddr port = holder.LocalAddr();
    UdpRecorder recorder;
    auto wrapper = CreateUdpSockAuto(manager.get());
    ErrInfo first = wrapper->Open(Receiving(port, recorder));
    ASSERT_FALSE(first.IsOk());
    first.SetChecked();
    EXPECT_NE(first.GetErrStr().find(L"bind() has failed to \"" + port.ToString() + L"\""),
              std::wstring::npos);
    // A failed Open is still an error to the caller, yet the wrapper is now waiting: queued and
    // not opened are both true until a retry succeeds.
    EXPECT_TRUE(wrapper->IsQueued());
    EXPECT_FALSE(wrapper->IsOpened());
    EXPECT_TRUE(capture.WaitFor(L"UDP auto socket init auto due to open fault; Error: "));
    ErrInfo send = wrapper->Send("x", 1, port);
    send.SetChecked();
    EXPECT_EQ(send.GetErrStr().rfind(L"UdpSockAuto::Send() - socket not opened", 0), 0u);

    // A second Open while waiting keeps the first parameters.
    UdpRecorder other;
    // Open reports success here although nothing is open yet, and the different address and
    // receiver passed are ignored.
    EXPECT_TRUE(wrapper->Open(Receiving(Loopback(), other)).IsOk());
    EXPECT_EQ(wrapper->GetParams().receiver, &recorder);

    // From here on no test code calls Open; freeing the port is enough for the next retry to bind
    // it.
    holder.Close();
    ASSERT_TRUE(WaitUntil([&] { return wrapper->IsOpened(); }));
    EXPECT_FALSE(wrapper->IsQueued());
    RawSocket sender = RawSocket::Udp(Loopback());
    ASSERT_TRUE(sender.SendTo({5}, port));
    ASSERT_TRUE(recorder.WaitDatagrams(1));
    EXPECT_EQ(recorder.Datagrams()[0].bytes, std::vector<uint8_t>{5});
    // The datagram went to the first receiver, which confirms that the retry used the parameters
    // of the first Open.
    EXPECT_TRUE(other.Datagrams().empty());
    EXPECT_TRUE(capture.WaitFor(L"UDP auto socket re-open attempt done: RecvAddr = \"" + port.ToString()));
    wrapper->Close();
}

TEST_F(UdpSockAutoTest, CloseEndsPendingRetriesSoAReplacementKeepsThePort) {
    RawSocket holder = RawSocket::Udp(Loopback());
    const Network::SockAddr port = holder.LocalAddr();
    UdpRecorder stale;
    std::weak_ptr<UdpSockAuto> watched;
    {
        auto wrapper = CreateUdpSockAuto(manager.get());
        watched = wrapper;
        wrapper->Open(Receiving(port, stale)).SetChecked();
        ASSERT_TRUE(wrapper->IsQueued());
        // The entry must leave the queue here. If it stayed, a later retry could take the port as
        // soon as the holder lets go, and the replacement below would fail to bind.
        wrapper->Destroy();
        EXPECT_FALSE(wrapper->IsQueued());
    }
    // Closed and no longer self-held: it ends with its owner's pointer.
    EXPECT_TRUE(watched.expired());
    holder.Close();
    UdpRecorder fresh;
    auto replacement = CreateUdpSockAuto(manager.get());
    ASSERT_TRUE(replacement->Open(Receiving(port, fresh)).IsOk());
    // Let the re-open thread pass over the list at least once.
    ASSERT_TRUE(WaitUntil([] { return Network::UdpSockAutoReopener::Instance().GetQueuedCount() == 0; }));
    // A datagram sent now must arrive at the replacement's recorder; one seen by the stale
    // recorder would mean that the closed wrapper had come back.
    RawSocket sender = RawSocket::Udp(Loopback());
    ASSERT_TRUE(sender.SendTo({1}, port));
    ASSERT_TRUE(fresh.WaitDatagrams(1));
    EXPECT_TRUE(stale.Datagrams().empty());
    replacement->Close();
}

TEST_F(UdpSockAutoTest, CloseOnAnOpenedWrapperUnregistersTheWrappedSocket) {
    EnableAutoLogging();
    test::LogCapture capture;
    UdpRecorder recorder;
    auto wrapper = CreateUdpSockAuto(manager.get());
    ASSERT_TRUE(wrapper->Open(Receiving(Loopback(), recorder)).IsOk());
    // The count is the manager's own view of registered sockets, so it shows the wrapped socket
    // being added here and removed again after Close.
    ASSERT_TRUE(WaitUntil([&] { return manager->GetActiveCount() == 1; }));
    RawSocket peer = RawSocket::Udp(Loopback());
    ASSERT_TRUE(wrapper->SetSendAddr(peer.LocalAddr()).IsOk());
    EXPECT_TRUE(
        capture.WaitFor(L"UDP auto socket SetSendAddr: SendAddr = \"" + peer.LocalAddr().ToString() + L"\""));
    // An empty address means the default destination, which SetSendAddr has just pointed at the
    // peer.
    ASSERT_TRUE(wrapper->Send("hi", 2, Network::SockAddr()).IsOk());
    EXPECT_EQ(peer.ReceiveFrom(), (std::vector<uint8_t>{'h', 'i'}));
    // GetUdpSock gives the inner socket, a different object from the wrapper. Callers comparing
    // socket pointers must keep the two apart.
    EXPECT_NE(wrapper->GetUdpSock(), wrapper.get());

    wrapper->Close();
    EXPECT_TRUE(WaitUntil([&] { return manager->GetActiveCount() == 0; }));
    EXPECT_TRUE(capture.WaitFor(L"UDP auto socket closed "));
    // Closing brings back the same refusal as for a wrapper that never opened, even with a valid
    // target address.
    ErrInfo send = wrapper->Send("x", 1, peer.LocalAddr());
    send.SetChecked();
    EXPECT_EQ(send.GetErrStr().rfind(L"UdpSockAuto::Send() - socket not opened", 0), 0u);
    ErrInfo set = wrapper->SetSendAddr(peer.LocalAddr());
    set.SetChecked();
    EXPECT_EQ(set.GetErrStr(), L"UdpSockAuto::SetSendAddr() - socket not opened");
}

TEST_F(UdpSockAutoTest, StoppedManagerEndsTheRetries) {
    EnableAutoLogging();
    test::LogCapture capture;
    RawSocket holder = RawSocket::Udp(Loopback());
    UdpRecorder recorder;
    std::weak_ptr<UdpSockAuto> watched;
    {
        auto wrapper = CreateUdpSockAuto(manager.get());
        watched = wrapper;
        wrapper->Open(Receiving(holder.LocalAddr(), recorder)).SetChecked();
        ASSERT_TRUE(wrapper->IsQueued());
    }
    EXPECT_FALSE(watched.expired()); // queued: it holds itself
    // The holder still has its port, so no retry can succeed. The entry can only end because its
    // manager has stopped, and that releases the last reference.
    manager->Stop();
    EXPECT_TRUE(capture.WaitFor(L"UDP auto socket expired and destroyed by NetManager"));
    EXPECT_TRUE(WaitUntil([&] { return watched.expired(); }));
    EXPECT_TRUE(capture.WaitFor(L"UDP auto socket destroyed"));
}

TEST_F(UdpSockAutoTest, ReceiverMayCloseItsWrapperFromTheCallback) {
    UdpRecorder recorder;
    auto wrapper = CreateUdpSockAuto(manager.get());
    // The callback receives the inner socket, not the wrapper. It sends before it closes because a
    // closed wrapper refuses to send.
    recorder.onReceive = [&](Network::IUdpSock* socket, const UdpRecorder::Datagram&) {
        EXPECT_EQ(socket, wrapper->GetUdpSock());
        wrapper->Send("r", 1, Network::SockAddr()).SetChecked();
        wrapper->Close();
    };
    RawSocket peer = RawSocket::Udp(Loopback());
    UdpSockParams params = Receiving(Loopback(), recorder);
    params.sendAddr = peer.LocalAddr();
    ASSERT_TRUE(wrapper->Open(params).IsOk());
    // The wrapper was opened on a port picked by the system, so the real target has to be read
    // from the wrapped socket.
    ASSERT_TRUE(peer.SendTo({1}, LocalAddrOf(wrapper->GetUdpSock())));
    ASSERT_TRUE(recorder.WaitDatagrams(1));
    EXPECT_EQ(peer.ReceiveFrom(), std::vector<uint8_t>{'r'});
    // Close runs inside the callback, so its effects are polled for rather than checked once.
    EXPECT_TRUE(WaitUntil([&] { return !wrapper->IsOpened(); }));
    EXPECT_TRUE(WaitUntil([&] { return manager->GetActiveCount() == 0; }));
}

// In a child process: the entry it leaves queued would stay in the process-wide retry list for the
// tests that follow.
TEST(UdpSockAutoDeathTest, EntryStillQueuedAtExitDoesNotHoldTheProcess) {
    // The threadsafe style starts the test program afresh for the child instead of continuing from
    // a fork, which matters when other threads may already be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 0 needs two things: the entry was queued, and std::exit came to its end. The inner
    // scope drops the caller's pointer first, so the queue alone keeps the wrapper. The statics
    // are destroyed during exit in reverse order: manager, recorder, then holder.
    EXPECT_EXIT(
        {
            // The port stays held to the end: the process exits with this entry queued.
            static RawSocket holder = RawSocket::Udp(Loopback());
            static UdpRecorder recorder;
            static std::unique_ptr<Network::NetManager> kept{
                static_cast<Network::NetManager*>(Network::CreateNetManager(L"KeptToExit", true))};
            bool queued = false;
            {
                auto wrapper = CreateUdpSockAuto(kept.get());
                wrapper->Open(Receiving(holder.LocalAddr(), recorder)).SetChecked();
                queued = wrapper->IsQueued();
            }
            std::exit(queued ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
