// Parse and write throughput of the JSON library on a "conversations-list" message of 200 cells and on
// a key file, beside RapidJSON (DOM) and nlohmann::json when they are installed. Prints each figure
// and the ratio of each peer to ours at the end.
#include "json/parsing_builder.h"
#include "json/value.h"
#include "text/utf8.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#ifdef BENCH_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif
#ifdef BENCH_HAVE_NLOHMANN
#include <nlohmann/json.hpp>
#endif

namespace {

std::string ConversationsList(int cells) {
    const char* states[] = {"Off", "Listen", "Speak", "Dialog"};
    const char* cellTypes[] = {"Regular", "Enforced", "PreAssigned"};
    std::string s = "{\"Abonent\":{\"Id\":\"#5F3A9C21.00\",\"Type\":\"Abonent\"},\"Conversations\":[";
    for (int i = 0; i < cells; ++i) {
        char cell[512];
        std::snprintf(
            cell, sizeof cell,
            "%s{\"PartnerInfo\":{\"Caps\":\"%s\",\"CellType\":\"%s\",\"Name\":\"%s %d\","
            "\"Ref\":{\"Id\":\"#%08X\",\"Type\":\"%s\"}},\"PartnerState\":\"%s\","
            "\"PartnerStatus\":\"%s\",\"SelfState\":\"%s\"}",
            i ? "," : "", i % 3 ? "WithControl" : "WithoutControl", cellTypes[i % 3],
            i % 2 ? "\xD0\x9F\xD0\xBE\xD1\x81\xD1\x82 \xD0\xBE\xD1\x85\xD1\x80\xD0\xB0\xD0\xBD\xD1\x8B"
                  : "Gate \\/ Entrance",
            i, 0x1A2B3C00u + static_cast<unsigned>(i), i % 5 ? "Abonent" : "Group", states[i % 4],
            i % 7 ? "NetConnected" : "NetDisconnected", states[(i + 1) % 4]);
        s += cell;
    }
    s += "],\"msg\":\"conversations-list\",\"msg_id\":48213,\"req\":1}";
    return s;
}

const std::string kKeyFile =
    "{\"key\":\"DesktopConfig0\",\"type\":\"DesktopConfig\",\"value\":{\"AbonentName\":\"OFFICE\\\\operator@"
    "desk-07\","
    "\"AbonentUniq\":\"#5F3A9C21.00\",\"ClientName\":\"desk-07\",\"ClientUniq\":\"#5F3A9C21\","
    "\"DesktopIpAddr1\":\"10.10.1.57\",\"DesktopIpAddr2\":\"10.20.1.57\",\"DesktopRtpPort\":16400,"
    "\"EchoCancellerEnabled\":true,\"PlaybackQueueSizeMs\":120,\"RecordQueueSizeMs\":60,"
    "\"ServerIpAddrA1\":\"10.10.1.10\",\"ServerIpAddrA2\":\"10.20.1.10\",\"ServerIpAddrB1\":\"10.10.1.11\","
    "\"ServerIpAddrB2\":\"10.20.1.11\",\"ServerJsonPortA\":15351,\"ServerJsonPortB\":15351,"
    "\"MicrophoneGain\":1.00000,\"SpeakerGain\":0.750000}}";

const std::string& Document(int which) {
    static const std::string docs[] = {ConversationsList(200), kKeyFile};
    return docs[which];
}

const char* kDocNames[] = {"conversations", "keyfile"};

void SetBytes(benchmark::State& state, const std::string& doc) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}

void ParseOurs(benchmark::State& state, int which) {
    const std::string& doc = Document(which);
    JSON::Value v;
    for (auto _ : state) {
        if (!JSON::ParseUtf8Text(doc, &v))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(v);
    }
    SetBytes(state, doc);
}

void WriteOurs(benchmark::State& state, int which) {
    const std::string& doc = Document(which);
    JSON::Value v;
    JSON::ParseUtf8Text(doc, &v);
    for (auto _ : state) {
        std::wstring text;
        v.ToText(text);
        benchmark::DoNotOptimize(cmn::ToUtf8(text));
    }
    SetBytes(state, doc);
}

#ifdef BENCH_HAVE_RAPIDJSON
void ParseRapid(benchmark::State& state, int which) {
    const std::string& doc = Document(which);
    for (auto _ : state) {
        rapidjson::Document d;
        d.Parse(doc.data(), doc.size());
        if (d.HasParseError())
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(d);
    }
    SetBytes(state, doc);
}

void WriteRapid(benchmark::State& state, int which) {
    const std::string& doc = Document(which);
    rapidjson::Document d;
    d.Parse(doc.data(), doc.size());
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        d.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    SetBytes(state, doc);
}
#endif

#ifdef BENCH_HAVE_NLOHMANN
void ParseNlohmann(benchmark::State& state, int which) {
    const std::string& doc = Document(which);
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(doc));
    SetBytes(state, doc);
}

void WriteNlohmann(benchmark::State& state, int which) {
    const std::string& doc = Document(which);
    const nlohmann::json j = nlohmann::json::parse(doc);
    for (auto _ : state)
        benchmark::DoNotOptimize(j.dump());
    SetBytes(state, doc);
}
#endif

void RegisterAll() {
    for (int which = 0; which < 2; ++which) {
        const std::string doc = kDocNames[which];
        benchmark::RegisterBenchmark(("parse/" + doc + "/ours").c_str(), ParseOurs, which);
        benchmark::RegisterBenchmark(("write/" + doc + "/ours").c_str(), WriteOurs, which);
#ifdef BENCH_HAVE_RAPIDJSON
        benchmark::RegisterBenchmark(("parse/" + doc + "/rapidjson").c_str(), ParseRapid, which);
        benchmark::RegisterBenchmark(("write/" + doc + "/rapidjson").c_str(), WriteRapid, which);
#endif
#ifdef BENCH_HAVE_NLOHMANN
        benchmark::RegisterBenchmark(("parse/" + doc + "/nlohmann").c_str(), ParseNlohmann, which);
        benchmark::RegisterBenchmark(("write/" + doc + "/nlohmann").c_str(), WriteNlohmann, which);
#endif
    }
}

// Prints as the console reporter does and keeps every throughput for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> mbPerSecond; // "parse/conversations" + "/" + library

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end() && !run.error_occurred)
                mbPerSecond[run.benchmark_name()] = it->second.value / 1e6;
        }
    }

    void PrintSummary() const {
        std::printf("\n%-22s %12s %12s %8s %12s %8s\n", "MB/s", "ours", "rapidjson", "ratio", "nlohmann",
                    "ratio");
        for (const char* op : {"parse", "write"}) {
            for (const char* doc : kDocNames) {
                const std::string base = std::string(op) + "/" + doc + "/";
                const double ours = Get(base + "ours");
                std::printf("%-22s %12.1f", (std::string(op) + " " + doc).c_str(), ours);
                for (const char* peer : {"rapidjson", "nlohmann"}) {
                    const double v = Get(base + peer);
                    if (v > 0 && ours > 0)
                        std::printf(" %12.1f %7.2fx", v, v / ours);
                    else
                        std::printf(" %12s %8s", "-", "-");
                }
                std::printf("\n");
            }
        }
        std::printf("(ratio: the peer's throughput divided by ours)\n");
    }

private:
    double Get(const std::string& name) const {
        const auto it = mbPerSecond.find(name);
        return it == mbPerSecond.end() ? 0.0 : it->second;
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RegisterAll();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary();
    benchmark::Shutdown();
    return 0;
}
