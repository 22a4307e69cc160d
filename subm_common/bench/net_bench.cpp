#include "net/i_udp_sock.h"
#include "net/net_manager.h"
#include "net/udp_sock.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Counts datagrams and keeps the time of the last one.
class CountingReceiver final : public Network::IUdpReceiver {
public:
    void OnReceive(Network::IUdpSock*, std::shared_ptr<Network::Packet>, Network::SockAddr) override {
        received.fetch_add(1, std::memory_order_release);
    }
    void OnError(Network::IUdpSock*, ErrInfo err) override { err.SetChecked(); }

    std::atomic<uint64_t> received{0};
};

// A manager with one bound receiving socket and one unbound sending socket, both on loopback.
struct UdpPair {
    UdpPair() : manager(Network::CreateNetManager(L"Bench", true)) {
        receiver = manager->CreateUdpSocket();
        Network::UdpSockParams params;
        params.recvAddr = Network::SockAddr(L"127.0.0.1", 0);
        params.receiver = &counter;
        receiver->Open(params).SetChecked();
        target = dynamic_cast<Network::BaseSock*>(receiver.get())->GetLocalAddr();
        sender = manager->CreateUdpSocket();
        sender->Open(Network::UdpSockParams()).SetChecked();
    }
    ~UdpPair() {
        receiver->Destroy();
        sender->Destroy();
        receiver.reset();
        sender.reset();
    }

    std::unique_ptr<Network::INetManager> manager;
    CountingReceiver counter;
    std::shared_ptr<Network::IUdpSock> receiver;
    std::shared_ptr<Network::IUdpSock> sender;
    Network::SockAddr target;
};

bool WaitForCount(const std::atomic<uint64_t>& count, uint64_t wanted, Clock::duration limit) {
    const auto end = Clock::now() + limit;
    while (count.load(std::memory_order_acquire) < wanted)
        if (Clock::now() > end)
            return false;
    return true;
}

// Datagrams per second from a sender's thread through the event thread to the receiver, with at most
// window datagrams in flight (so that the socket buffer does not overflow and drop).
void BM_UdpDatagramsThroughManager(benchmark::State& state) {
    UdpPair pair;
    const uint64_t window = static_cast<uint64_t>(state.range(0));
    uint8_t payload[172] = {};
    uint64_t sent = 0;
    for (auto _ : state) {
        while (sent - pair.counter.received.load(std::memory_order_acquire) >= window)
            std::this_thread::yield();
        pair.sender->Send(payload, sizeof(payload), pair.target).SetChecked();
        ++sent;
    }
    if (!WaitForCount(pair.counter.received, sent, std::chrono::seconds(5)))
        state.SkipWithError("datagrams lost on loopback");
    state.SetItemsProcessed(static_cast<int64_t>(pair.counter.received.load()));
}
BENCHMARK(BM_UdpDatagramsThroughManager)->Arg(1)->Arg(8)->Arg(32)->UseRealTime();

// Time from Send on the caller's thread to the receiver's callback on the event thread.
void BM_UdpSendToCallbackLatency(benchmark::State& state) {
    UdpPair pair;
    uint8_t payload[172] = {};
    uint64_t sent = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        pair.sender->Send(payload, sizeof(payload), pair.target).SetChecked();
        ++sent;
        if (!WaitForCount(pair.counter.received, sent, std::chrono::seconds(5))) {
            state.SkipWithError("datagram lost on loopback");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_UdpSendToCallbackLatency)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
