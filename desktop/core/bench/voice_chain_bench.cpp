// The voice chain end to end through an RTP reflector on loopback, with the desktop's default queue
// sizes: mouth-to-ear latency beside the design's floor, its growth over ten minutes of device clock
// drift (on virtual time), and the CPU time of the running chain.
#include "marker_device.h"
#include "platform/process_cpu.h"
#include "records/desktop_config.h"
#include "rtp/rtp_stretch_transceiver.h"
#include "support/net_test_support.h"
#include "support/rtp_reflector.h"
#include "support/stepped_clock.h"
#include "support/virtual_voice_client.h"
#include "support/wait_until.h"

#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>

namespace {

using namespace voicebench;
using Clock = std::chrono::steady_clock;

const std::array<std::wstring, 2> kHosts{L"127.0.0.1", L"127.0.0.2"};
constexpr double kMsPerSecond = 1000;
constexpr double kPeriodMs = Media::kWavePeriodMs;
constexpr uint32_t kRealMarkers = 10;                     // one each 500 ms after one second
constexpr auto kWaitPoll = std::chrono::milliseconds(50); // a coarse look: the waiting costs no CPU
constexpr auto kHandledDeadline = std::chrono::seconds(2);
constexpr int64_t kUsPerMs = 1000;
constexpr int64_t kDriftRunMs = 10 * 60 * 1000;
constexpr MarkerPlan kDriftMarkers{50, 500}; // one each 10 s
constexpr double kDriftPerMille = 1e-3;

const BrevantCommon::RtpQueueParams kReceive;
const uint32_t kQueueMs = BrvDesktop::DesktopConfig::kDefaultQueueSizeMs;
const bool kEchoCanceller = BrvDesktop::DesktopConfig().EchoCancellerEnabled;

// A 20 ms capture buffer, the stretch buffer's start level and the playback device's buffers.
double FloorMs() {
    return kPeriodMs + (kReceive.RecvDelay + kReceive.RecvDelayMax) / 2.0 + Media::kWavePeriods * kPeriodMs;
}

struct Latency {
    size_t markers = 0;
    double callbackMs = -1; // capture callback to playback callback, mean
    double mouthToEarMs = -1;
    double firstMs = -1; // mouth to ear of the first and the last marker heard
    double lastMs = -1;
    double maxMs = -1;
};

// Mouth: the marker, the first sample of a capture period, entered one period before its callback. Ear:
// the period the playback callback filled plays after the device's other buffers.
Latency Measure(MarkerLog& log, uint32_t rate, uint32_t playbackPeriods) {
    const std::vector<double> injected = log.InjectedTimes();
    const std::vector<MarkerLog::Heard> heard = log.HeardTimes();
    Latency latency;
    double callbackSum = 0;
    double earSum = 0;
    size_t h = 0;
    for (size_t i = 0; i < injected.size(); ++i) {
        while (h < heard.size() && heard[h].atMs < injected[i])
            ++h;
        if (h == heard.size() || (i + 1 < injected.size() && heard[h].atMs >= injected[i + 1]))
            continue; // lost, e.g. dropped by a full queue
        const double callback = heard[h].atMs - injected[i];
        const double ear = callback + kPeriodMs + (playbackPeriods - 1) * kPeriodMs +
                           static_cast<double>(heard[h].sample) * kMsPerSecond / rate;
        callbackSum += callback;
        earSum += ear;
        latency.firstMs = latency.markers == 0 ? ear : latency.firstMs;
        latency.lastMs = ear;
        latency.maxMs = std::max(latency.maxMs, ear);
        ++latency.markers;
    }
    if (latency.markers != 0) {
        latency.callbackMs = callbackSum / static_cast<double>(latency.markers);
        latency.mouthToEarMs = earSum / static_cast<double>(latency.markers);
    }
    return latency;
}

// A port free on every host, for the client's receiving sockets.
uint16_t FreePort() {
    mediatest::RtpReflector probe({kHosts[0], kHosts[1]});
    return probe.IsOpen() ? probe.Port() : 0;
}

// The voice client over marked virtual devices, talking to a reflector on both networks.
class Chain {
public:
    Chain(uint32_t rate, test::VirtualWaveOptions devices, NowMs now, MarkerPlan plan)
        : _rate(rate), _devices(devices) {
        _client = _devices.MakeClient([this, now, plan](std::shared_ptr<Media::IWaveDevice> device) {
            return std::make_shared<MarkerDevice>(std::move(device), _log, now, plan);
        });
    }

    bool Start() {
        const uint16_t clientPort = FreePort();
        if (!_reflector.IsOpen() || clientPort == 0)
            return false;
        BrevantCommon::ClientRtpParams params;
        params.ClientIpAddress1 = params.ServerIpAddress1 = kHosts[0];
        params.ClientIpAddress2 = params.ServerIpAddress2 = kHosts[1];
        params.ClientPort = clientPort;
        params.ServerPort = _reflector.Port();
        params.SamplingRate = _rate;
        params.RtpQueueParams = kReceive;
        for (size_t network = 0; network < kHosts.size(); ++network)
            _reflector.SetReturnAddress(network, nettest::Loopback(clientPort, kHosts[network].c_str()));
        return _client->ResetRtp(params, kQueueMs, kQueueMs, kEchoCanceller).IsOk();
    }
    void Stop() { _client->Stop(false); }

    Media::StreamAudioManager& StreamManager() { return *_devices.StreamManager(); }
    Network::RtpStretchReceiver& Receiver() {
        return static_cast<Network::RtpStretchTransceiver&>(StreamManager().GetRtpIoForTest())
            .GetReceiverForTest();
    }
    test::VirtualWaveDevice& Capture() { return *_devices.Capture(); }
    test::VirtualWaveDevice& Playback() { return *_devices.Playback(); }
    MarkerLog& Log() { return _log; }
    Latency Result() { return Measure(_log, _rate, Playback().OpenedFormat().periods); }

private:
    const uint32_t _rate;
    brvtest::VirtualVoiceDevices _devices;
    mediatest::RtpReflector _reflector{{kHosts[0], kHosts[1]}, 0, {std::chrono::microseconds(0), false}};
    MarkerLog _log;
    std::unique_ptr<Media::DesktopRtpAudioClient> _client;
};

void Report(benchmark::State& state, const Latency& latency) {
    state.counters["markers"] = static_cast<double>(latency.markers);
    state.counters["callbackMs"] = latency.callbackMs;
    state.counters["mouthToEarMs"] = latency.mouthToEarMs;
    state.counters["floorMs"] = FloorMs();
}

// Real time: devices paced by their own clocks, the media clock by the system's.
void BM_MouthToEar(benchmark::State& state) {
    const auto rate = static_cast<uint32_t>(state.range(0));
    Latency latency;
    double cpuPercent = -1;
    for (auto _ : state) {
        const Clock::time_point origin = Clock::now();
        const NowMs now = [origin] {
            return std::chrono::duration<double, std::milli>(Clock::now() - origin).count();
        };
        Chain chain(rate, brvtest::VirtualVoiceDevices::Paced(), now, MarkerPlan{});
        if (!chain.Start()) {
            state.SkipWithError("the chain did not start");
            return;
        }
        const auto injected = [&](size_t count) { return chain.Log().InjectedTimes().size() >= count; };
        if (!test::WaitUntil([&] { return injected(1); }, test::kWaitDeadline, kWaitPoll)) {
            state.SkipWithError("no marker went in");
            return;
        }
        const double cpuBefore = os::ProcessCpuSeconds();
        const double wallBefore = now();
        test::WaitUntil([&] { return injected(kRealMarkers + 1); }, test::kWaitDeadline, kWaitPoll);
        const double cpu = os::ProcessCpuSeconds() - cpuBefore;
        cpuPercent = 100.0 * cpu * kMsPerSecond / (now() - wallBefore);
        chain.Stop();
        latency = chain.Result();
    }
    Report(state, latency);
    state.counters["cpuPercent"] = cpuPercent;
}

bool WaitHandled(Network::RtpStretchReceiver& receiver, uint64_t count) {
    const Clock::time_point deadline = Clock::now() + kHandledDeadline;
    while (receiver.GetHandledCountForTest() < count)
        if (Clock::now() > deadline)
            return false;
        else
            std::this_thread::yield();
    return true;
}

// Virtual time: the devices are stepped on a clock range(1) per mille faster than the media clock's,
// which runs on a stepped counter; every tick's datagrams come back before the next tick.
void BM_DriftTenMinutes(benchmark::State& state) {
    const auto rate = static_cast<uint32_t>(state.range(0));
    const double factor = 1.0 + static_cast<double>(state.range(1)) * kDriftPerMille;
    Latency latency;
    uint64_t stalls = 0;
    for (auto _ : state) {
        double nowMs = 0;
        test::SteppedClock clock;
        Chain chain(
            rate, test::VirtualWaveOptions{}, [&nowMs] { return nowMs; }, kDriftMarkers);
        chain.StreamManager().SetClockSourceForTest(clock.Source());
        chain.StreamManager().SetRealtimeForTest(false);
        if (!chain.Start()) {
            state.SkipWithError("the chain did not start");
            return;
        }
        for (uint32_t i = 0; i < chain.Playback().OpenedFormat().periods; ++i)
            chain.Playback().Step();
        const double periodMs = kPeriodMs / factor;
        double nextCapture = periodMs;
        double nextPlayback = periodMs;
        for (int64_t ms = 1; ms <= kDriftRunMs; ++ms) {
            if (!clock.RunUntil(test::kStartTicks + static_cast<uint64_t>(ms * kUsPerMs)))
                break;
            // Both networks' datagrams of this tick, back from the reflector.
            if (!WaitHandled(chain.Receiver(), static_cast<uint64_t>(2 * ms)))
                ++stalls;
            for (; nextCapture <= static_cast<double>(ms); nextCapture += periodMs) {
                nowMs = nextCapture;
                chain.Capture().Step();
            }
            for (; nextPlayback <= static_cast<double>(ms); nextPlayback += periodMs) {
                nowMs = nextPlayback;
                chain.Playback().Step();
            }
        }
        clock.Release();
        chain.Stop();
        latency = chain.Result();
    }
    Report(state, latency);
    state.counters["firstMs"] = latency.firstMs;
    state.counters["lastMs"] = latency.lastMs;
    state.counters["maxMs"] = latency.maxMs;
    state.counters["growthMs"] = latency.lastMs - latency.firstMs;
    state.counters["stalls"] = static_cast<double>(stalls);
}

BENCHMARK(BM_MouthToEar)->Arg(16000)->Arg(48000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DriftTenMinutes)
    ->Args({16000, 1})
    ->Args({16000, -1})
    ->Args({48000, 1})
    ->Args({48000, -1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
