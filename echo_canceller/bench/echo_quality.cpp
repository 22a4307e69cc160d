// Echo quality harness: our engine with the voice client's production options beside the Speex and
// WebRTC echo cancellers on the same synthetic signals. Prints one table; asserts nothing.
#include "bench_signals.h"
#include "echo_peers.h"
#include "platform/cpu_features.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTailMs = 256;
constexpr int kPathDelayMs = 10;
constexpr int kPathLengthMs = 120;  // shorter than the tail
// An energy gain, so amplitudes are about halved: -10 * log10(0.25) is 6 dB.
constexpr double kPathGain = 0.25;  // echo 6 dB below the loudspeaker signal
constexpr double kFarRms = 0.1;     // -20 dBFS
constexpr double kNearRms = 0.05;   // -26 dBFS
constexpr double kNoiseRms = 0.001; // -60 dBFS
constexpr double kSeconds = 8.0;
// Seconds into the signal. ERLE leaves out the first two, while the cancellers still adapt;
// near-end speech starts at 3.0, after they have had echo alone, and is measured from 3.5.
constexpr double kConvergedAt = 2.0;
constexpr double kNearFrom = 3.0;
constexpr double kNearMeasuredFrom = 3.5;

// For the fourth column; main adds the rate and sample format words.
const char* const kTransparentWords =
    "-echoSupp0 -arcLevel0 -noiseSupp0 -hdDepth0 -nlpProfile0 -nlpStrength0 "
    "-cngLevel0 -cngType1 -compProfile0 -hpf0 -miclvl0";

// Must be filled before the first call of ProductionWords. The transparent column does not use it.
std::string g_extraWords; // words from the command line, applied after the production options

std::string ProductionWords(int rate) {
    return std::string(rate == 16000 ? "-wb" : "-uwb") +
           " -fpSin -fpRin -fpSout -miclvl1 -micspeed1 -miclimits0 -echoSupp7" + g_extraWords;
}

// far and mic have the same length, and near is either that long or empty: the loops index all of
// them by one position.
struct Scene {
    int rate;
    std::vector<float> far;
    std::vector<float> mic;
    std::vector<float> near; // empty without near-end speech
};

// out is as long as the microphone signal and not shifted: output for input sample i is expected
// at i + delay.
struct Run {
    std::vector<float> out;
    double microsPerFrame = 0.0;
    int delay = 0;
};

// Feeds whole frames in order to a peer that should be new, since it carries its state from frame
// to frame. The clock runs only around Process. At 16000 Hz, 8 s make 400 frames of 320 samples; a
// remainder would stay zero in out. The scene must hold at least one frame, as the mean divides by
// their number.
Run RunPeer(EchoPeer& peer, const Scene& s) {
    const size_t frame = static_cast<size_t>(s.rate / 50);
    Run r;
    r.out.assign(s.mic.size(), 0.0f);
    r.delay = peer.OutputDelay();
    Clock::duration spent{};
    size_t frames = 0;
    for (size_t at = 0; at + frame <= s.mic.size(); at += frame, ++frames) {
        const auto start = Clock::now();
        peer.Process(s.mic.data() + at, s.far.data() + at, r.out.data() + at);
        spent += Clock::now() - start;
    }
    r.microsPerFrame = std::chrono::duration<double, std::micro>(spent).count() / static_cast<double>(frames);
    return r;
}

// Microphone energy over output energy in dB, for far-end-only scenes: a hundredth of the energy
// left gives 20 dB. The output is read delay samples later so that both sums cover the same input.
// The microphone noise counts as output too: in the white noise scene the echo is at -26 dBFS and
// the noise at -60, so a peer that leaves the noise alone stays near 34 dB at best.
double Erle(const Scene& s, const Run& r) {
    const size_t from = static_cast<size_t>(kConvergedAt * s.rate);
    // Stops early enough that the delayed read stays inside out.
    const size_t to = s.mic.size() - static_cast<size_t>(r.delay);
    const double in = bench::Energy(s.mic.data() + from, to - from);
    const double out = bench::Energy(r.out.data() + from + r.delay, to - from);
    // The floor keeps an all-zero output from dividing by zero.
    return 10.0 * std::log10(in / std::max(out, 1e-20));
}

// The lag (0 .. 4096 samples) at which the output best matches the near-end speech over one second.
size_t NearLag(const Scene& s, const Run& r) {
    const size_t from = static_cast<size_t>(kNearMeasuredFrom * s.rate);
    const size_t length = static_cast<size_t>(s.rate);
    size_t best = 0;
    double bestCross = -1.0;
    // Tries each lag by a plain correlation sum; on a tie the smaller lag stays. 4096 samples are
    // 256 ms at 16 kHz but about 85 ms at 48 kHz.
    for (size_t lag = 0; lag <= 4096 && from + length + lag <= r.out.size(); ++lag) {
        double cross = 0.0;
        for (size_t i = from; i < from + length; ++i)
            cross += static_cast<double>(r.out[i + lag]) * s.near[i];
        if (cross > bestCross) {
            bestCross = cross;
            best = lag;
        }
    }
    return best;
}

// The least-squares gain of the near-end speech in the output, over frames where it is present.
double NearAttenuation(const Scene& s, Run r) {
    const size_t frame = static_cast<size_t>(s.rate / 50);
    // The measured lag replaces the delay the peer reports, in this function's own copy of the
    // run.
    r.delay = static_cast<int>(NearLag(s, r));
    double cross = 0.0;
    double power = 0.0;
    const size_t delay = static_cast<size_t>(r.delay);
    for (size_t at = static_cast<size_t>(kNearMeasuredFrom * s.rate); at + frame + delay <= s.mic.size();
         at += frame) {
        const double e = bench::Energy(s.near.data() + at, frame) / static_cast<double>(frame);
        // Pauses hold no speech to measure and would only add leftover echo and noise to cross.
        if (e < 1e-5) // below -50 dBFS
            continue;
        for (size_t i = at; i < at + frame; ++i) {
            cross += static_cast<double>(r.out[i + delay]) * s.near[i];
            power += static_cast<double>(s.near[i]) * s.near[i];
        }
    }
    // cross / power is the gain that best maps near onto the output; echo unrelated to the speech
    // largely averages out of it. A gain of 0.5 gives 6 dB, and one above 1 a negative figure. 99
    // marks speech that cannot be found in the output or no frame counted; a positive cross
    // implies a positive power, so the division holds.
    return cross > 0.0 ? -20.0 * std::log10(cross / power) : 99.0;
}

// The fixed seeds give the scenes of one rate the same echo path and noise, so they differ only in
// far and near signals. The noise seed differs from the one main uses for the white far end, which
// keeps the two unrelated.
Scene MakeScene(int rate, const std::vector<float>& far, const std::vector<float>& near) {
    Scene s{rate, far, {}, near};
    s.mic = bench::Convolve(far, bench::EchoPath(rate, kPathDelayMs, kPathLengthMs, kPathGain, 7));
    const std::vector<float> noise = bench::GaussianNoise(far.size(), kNoiseRms, 99);
    for (size_t i = 0; i < s.mic.size(); ++i)
        s.mic[i] += noise[i] + (near.empty() ? 0.0f : near[i]);
    return s;
}

constexpr int kCpuRuns = 5;

using PeerMaker = std::function<std::unique_ptr<EchoPeer>()>;

// Takes a copy because it sorts. values must not be empty. Of 1, 2, 3, 4 it gives 2.5.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : 0.5 * (values[mid - 1] + values[mid]);
}

// The CPU per frame of each maker's peer on the scene: the median of kCpuRuns runs, the peers taking
// turns so that a change of the machine's load falls on all of them. A maker without a peer gives none.
std::vector<std::optional<double>> MedianCpu(const std::vector<PeerMaker>& makers, const Scene& s) {
    std::vector<std::vector<double>> runs(makers.size());
    // Runs outside, makers inside: that order makes the peers take turns. Each run gets a new
    // peer, so none starts already adapted.
    for (int run = 0; run < kCpuRuns; ++run)
        for (size_t i = 0; i < makers.size(); ++i)
            if (std::unique_ptr<EchoPeer> peer = makers[i]())
                runs[i].push_back(RunPeer(*peer, s).microsPerFrame);
    // One entry per maker in the makers' order, empty ones included; main finds its figures by
    // position.
    std::vector<std::optional<double>> medians;
    for (const std::vector<double>& r : runs)
        medians.push_back(r.empty() ? std::nullopt : std::optional<double>(Median(r)));
    return medians;
}

// make returns none for a peer that is not available, and its cells then read n/a.
struct Column {
    std::string name;
    std::function<std::unique_ptr<EchoPeer>(int rate)> make;
};

struct Row {
    std::string figure;
    std::vector<std::optional<double>> values; // one per column
};

std::string Cell(const std::optional<double>& v) {
    char b[32];
    if (!v)
        return "n/a";
    std::snprintf(b, sizeof b, "%.1f", *v);
    return b;
}

// Ours over the other peer: below 1 in a CPU row means ours takes less time. In the dB rows it is
// the quotient of two dB figures, not their difference.
std::string Ratio(const std::optional<double>& a, const std::optional<double>& b) {
    char buf[32];
    if (!a || !b || *b == 0.0)
        return "n/a";
    std::snprintf(buf, sizeof buf, "%.2f", *a / *b);
    return buf;
}

// Reads values 0 to 3 as ours, speexdsp, webrtc and transparent without checking the size, so each
// row needs four values in the order of main's columns. The dashes are two wider than each field,
// for the spaces beside it.
void PrintTable(const std::vector<Row>& rows) {
    std::printf("| %-38s | %9s | %9s | %10s | %9s | %11s | %11s |\n", "Figure", "ours", "speexdsp",
                "ours/speex", "webrtc", "ours/webrtc", "transparent");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|\n", std::string(40, '-').c_str(), std::string(11, '-').c_str(),
                std::string(11, '-').c_str(), std::string(12, '-').c_str(), std::string(11, '-').c_str(),
                std::string(13, '-').c_str(), std::string(13, '-').c_str());
    for (const Row& r : rows)
        std::printf("| %-38s | %9s | %9s | %10s | %9s | %11s | %11s |\n", r.figure.c_str(),
                    Cell(r.values[0]).c_str(), Cell(r.values[1]).c_str(),
                    Ratio(r.values[0], r.values[1]).c_str(), Cell(r.values[2]).c_str(),
                    Ratio(r.values[0], r.values[2]).c_str(), Cell(r.values[3]).c_str());
}

} // namespace

// Usage: echo_quality_bench [option words to try after the production options]
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        g_extraWords += std::string(" ") + argv[i];
    // PrintTable depends on this order, and the filter rows below replace values 0 and 3.
    const std::vector<Column> columns = {
        {"ours", [](int rate) { return MakeOurEngine(rate, ProductionWords(rate), -1); }},
        {"speexdsp", [](int rate) { return MakeSpeexPeer(rate, kTailMs); }},
        {"webrtc", [](int rate) { return MakeWebRtcPeer(rate, kPathDelayMs); }},
        {"transparent",
         [](int rate) {
             return MakeOurEngine(rate,
                                  std::string(rate == 16000 ? "-wb " : "-uwb ") + kTransparentWords +
                                      " -fpSin -fpRin -fpSout",
                                  -1);
         }},
    };
    std::vector<Row> rows;
    std::string origin;
    for (int rate : {16000, 48000}) {
        const std::string khz = std::to_string(rate / 1000) + " kHz";
        const size_t count = static_cast<size_t>(kSeconds * rate);
        const std::vector<float> white = bench::GaussianNoise(count, kFarRms, 1);
        const std::vector<float> farSpeech = bench::SpeechLike(rate, count, kFarRms, 0, origin);
        std::vector<float> nearSpeech = bench::SpeechLike(rate, count, kNearRms, 1, origin);
        // Silenced after SpeechLike has scaled it, so the added silence does not shift the
        // measured level.
        std::fill_n(nearSpeech.begin(), static_cast<size_t>(kNearFrom * rate), 0.0f);
        // The order matters: 0 and 1 have no near-end speech and give ERLE, 2 gives the near-end
        // attenuation, and 0 also serves for the CPU runs.
        const Scene scenes[3] = {MakeScene(rate, white, {}), MakeScene(rate, farSpeech, {}),
                                 MakeScene(rate, farSpeech, nearSpeech)};
        Row erleWhite{"ERLE, white noise, " + khz + " (dB)", {}};
        Row erleSpeech{"ERLE, speech, " + khz + " (dB)", {}};
        Row doubleTalk{"Near-end attenuation, double talk, " + khz + " (dB)", {}};
        Row cpu{"CPU per 20 ms frame, " + khz + " (us)", {}};
        for (const Column& c : columns) {
            std::optional<double> values[3];
            for (int i = 0; i < 3; ++i) {
                // A new peer per scene, so that nothing learned in one helps in the next. Without
                // a peer all three values stay empty.
                std::unique_ptr<EchoPeer> peer = c.make(rate);
                if (!peer)
                    break;
                const Run run = RunPeer(*peer, scenes[i]);
                values[i] = i < 2 ? Erle(scenes[i], run) : NearAttenuation(scenes[i], run);
            }
            erleWhite.values.push_back(values[0]);
            erleSpeech.values.push_back(values[1]);
            doubleTalk.values.push_back(values[2]);
        }
        // The CPU figures of the columns, then of our filter in each form the processor allows.
        std::vector<PeerMaker> makers;
        // The reference is to the element of columns, which outlives makers.
        for (const Column& c : columns)
            makers.push_back([&c, rate] { return c.make(rate); });
        const uint32_t features = aec_GetCpuFeatures();
        const std::pair<const char*, int> forms[3] = {{"scalar", 0}, {"SSE2", 1}, {"AVX", 3}};
        std::vector<const char*> formNames;
        for (const auto& [name, bits] : forms) {
            // All bits of a form must be present. With features 1, scalar and SSE2 pass, but AVX
            // needs 3 and is left out.
            if ((features & static_cast<uint32_t>(bits)) != static_cast<uint32_t>(bits))
                continue;
            formNames.push_back(name);
            makers.push_back(
                [rate, bits = bits] { return MakeOurEngine(rate, ProductionWords(rate), bits); });
        }
        // Columns and filter forms go through one call, so they share the same turns.
        const std::vector<std::optional<double>> medians = MedianCpu(makers, scenes[0]);
        // The first four medians belong to the columns; the forms follow, so the scalar one is
        // medians[4].
        cpu.values.assign(medians.begin(), medians.begin() + static_cast<std::ptrdiff_t>(columns.size()));
        rows.insert(rows.end(), {erleWhite, erleSpeech, doubleTalk, cpu});
        for (size_t f = 0; f < formNames.size(); ++f) {
            // Starts from the column figures so that the other peers stand beside each form. Our
            // figure is then replaced, and the transparent one is dropped because it was not run
            // with that form.
            Row form{"CPU per frame, " + khz + ", " + formNames[f] + " filter (us)", cpu.values};
            form.values[0] = medians[columns.size() + f];
            form.values[3] = std::nullopt;
            rows.push_back(form);
        }
    }
    // The dBFS levels are written into the text, so a change of kFarRms, kNearRms or kNoiseRms
    // must be made here as well.
    std::printf(
        "Echo path: %d ms delay + %d ms decaying random response, echo %.0f dB below the far end; far end "
        "-20 dBFS, near-end speech -26 dBFS, near-end noise -60 dBFS; ERLE after %.0f s on far-end-only "
        "frames. Speech: %s.\n",
        kPathDelayMs, kPathLengthMs, -10.0 * std::log10(kPathGain), kConvergedAt, origin.c_str());
    // ProductionWords includes the command line words, so the printout shows which options were
    // tried.
    std::printf(
        "ours: %s (and -uwb at 48 kHz); speexdsp: echo canceller (%d ms) + preprocessor echo suppression; "
        "webrtc: AEC, high suppression, 10 ms halves. CPU: the median of %d runs, the peers taking "
        "turns.\n\n",
        ProductionWords(16000).c_str(), kTailMs, kCpuRuns);
    PrintTable(rows);
    return 0;
}
