// Cost of one media clock tick that sends on both networks, and the clock's lateness on this machine.
#include "media/convert_samples.h"
#include "net/i_net_manager.h"
#include "platform/tick_counter.h"
#include "rtp/rtp_audio_sender.h"
#include "rtp/sync_manager.h"
#include "support/net_test_support.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace Network;

constexpr uint32_t kRate = 48000;
// Frames in one millisecond: 48000 / 1000 = 48.
constexpr uint32_t kStep = kRate / 1000;
constexpr uint8_t kMono48k = 110;
constexpr int64_t kLatenessRunSeconds = 10;
// The lateness arithmetic takes one tick of the counter as one nanosecond.
constexpr int64_t kNsPerMs = 1'000'000;

// Reads and drops every datagram of a receiving socket, so that the sends meet an open queue.
class Drain {
public:
    explicit Drain(const wchar_t* host) : _socket(nettest::RawSocket::Udp(nettest::Loopback(0, host))) {
        // Started in the body, when all members are constructed, because the thread uses _stop and
        // _socket at once.
        _thread = std::thread([this] {
            while (!_stop)
                _socket.ReceiveFrom(nullptr, std::chrono::milliseconds(20));
        });
    }
    ~Drain() {
        // The reader checks _stop between receives, and its 20 ms timeout keeps the join short on
        // a silent socket. The join has to come before the members are destroyed, as the thread
        // still uses them.
        _stop = true;
        _thread.join();
    }
    SockAddr Address() const { return _socket.LocalAddr(); }

private:
    nettest::RawSocket _socket;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

// One tick's work on the sending side: 48 frames of one channel packed and sent on both networks.
void BM_TickSendBothNetworks(benchmark::State& state) {
    // Declared first and so destroyed last, after the sender that was given its raw pointer.
    std::unique_ptr<INetManager> manager(CreateNetManager(L"Bench", true));
    Drain a(L"127.0.0.2"), b(L"127.0.0.3");
    RtpAudioSender sender(L"Bench.Sender", manager.get());
    RtpAudioSenderParams params;
    params.destA = a.Address();
    params.destB = b.Address();
    params.payloadType = kMono48k;
    // Equal to the frames passed to each Send, so one call fills exactly one packet per network.
    params.samplesPerPacket = kStep;
    if (!sender.Init(params).IsOk()) {
        state.SkipWithError("no socket");
        return;
    }
    std::vector<float> samples(kStep);
    // A ramp from -0.5 to just under 0.5.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(i) / kStep - 0.5f;
    const float* channels[] = {samples.data()};
    for (auto _ : state)
        sender.Send(channels, static_cast<int>(kStep));
    state.SetItemsProcessed(state.iterations() * 2); // datagrams
}
BENCHMARK(BM_TickSendBothNetworks);

// Lateness of each tick against its due time (first tick + n ms), in ticks of the counter.
class LatenessRecorder final : public ISyncTarget {
public:
    explicit LatenessRecorder(size_t expected) { _lateness.reserve(expected); }
    void OnSync(ISyncSource* source, int64_t position, uint32_t rate) override {
        (void)source, (void)rate;
        const auto now = static_cast<int64_t>(os::GetTicks());
        // A negative value means that no tick has come yet. The first tick sets the time origin,
        // so its own lateness is 0, and later values can be negative if that first tick was itself
        // late.
        if (_first < 0)
            _first = now - position / kStep * kNsPerMs;
        // With _first at 5,000,000, position 96 is tick 2 and due at 7,000,000; arriving at
        // 7,020,000 it records 20,000.
        _lateness.push_back(now - (_first + position / kStep * kNsPerMs));
    }
    // Nothing guards the vector against OnSync, so call this only after the clock has stopped.
    std::vector<int64_t> Sorted() {
        std::vector<int64_t> sorted = _lateness;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }

private:
    int64_t _first = -1;
    std::vector<int64_t> _lateness;
};

// 10 s of the real clock at 48000 Hz; argument 1 asks for time-critical priority.
void BM_ClockLateness(benchmark::State& state) {
    const bool realtime = state.range(0) != 0;
    for (auto _ : state) {
        // Ten seconds of 1 ms ticks need 10000 entries; the 100 spare ones keep OnSync from
        // allocating if a few more arrive. Declared before the clock, the recorder outlives it on
        // the early returns too.
        LatenessRecorder recorder(static_cast<size_t>(kLatenessRunSeconds * 1000 + 100));
        SyncManager clock(L"BenchClock");
        clock.SetRealtimeForTest(realtime);
        // Added before Start so that the first tick is not missed.
        clock.AddTarget(&recorder);
        if (!clock.SetSyncFreq(kRate, kStep).IsOk() || !clock.Start().IsOk()) {
            state.SkipWithError("clock did not start");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(kLatenessRunSeconds));
        clock.Stop().SetChecked();
        const std::vector<int64_t> sorted = recorder.Sorted();
        // The percentile lookups below need at least one entry.
        if (sorted.empty()) {
            state.SkipWithError("no tick");
            return;
        }
        const double nsPerUs = 1000.0;
        state.counters["ticks"] = static_cast<double>(sorted.size());
        state.counters["p50_us"] = static_cast<double>(sorted[sorted.size() / 2]) / nsPerUs;
        // For 10000 ticks this is entry 9900; the index stays below the size for any non-empty
        // list.
        state.counters["p99_us"] = static_cast<double>(sorted[sorted.size() * 99 / 100]) / nsPerUs;
        state.counters["max_us"] = static_cast<double>(sorted.back()) / nsPerUs;
    }
}
// One iteration already lasts ten seconds, so the library must not choose a count of its own.
BENCHMARK(BM_ClockLateness)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

// The capture direction of one 1 ms frame of 48 kHz stereo: float 32 to integer 16 and back.
void BM_ConvertFloatToInt16(benchmark::State& state) {
    std::vector<float> src(2 * kStep);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<float>(i) / static_cast<float>(src.size()) * 2.0f - 1.0f;
    std::vector<int16_t> dst(src.size());
    for (auto _ : state) {
        // Each buffer is followed by its bit width and whether it holds floats. kStep counts
        // frames, so two channels make the 96 samples allocated above.
        Media::ConvertSamples(dst.data(), 16, false, src.data(), 32, true, kStep, 2);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_ConvertFloatToInt16);

void BM_ConvertInt16ToFloat(benchmark::State& state) {
    std::vector<int16_t> src(2 * kStep);
    // The product passes 32767 from i = 61 on, where 33001 wraps to -32535, so the input has both
    // signs.
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<int16_t>(i * 541);
    std::vector<float> dst(src.size());
    for (auto _ : state) {
        Media::ConvertSamples(dst.data(), 32, true, src.data(), 16, false, kStep, 2);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_ConvertInt16ToFloat);

} // namespace
