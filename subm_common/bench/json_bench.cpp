// Parse and write throughput of the JSON library on "conversations-list" messages of 200 and 2000
// cells and on a key file, beside RapidJSON's DOM (UTF-8, and UTF-8 read into a UTF-32 document as
// ours is), nlohmann::json and simdjson's DOM when they are installed. Prints each figure, a summary
// in MB/s (the median of several rounds in which the libraries take turns) and the heap use of one parse.
#include "json/parsing_builder.h"
#include "json/value.h"
#include "text/utf8.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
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
#ifdef BENCH_HAVE_SIMDJSON
#include <simdjson.h>
#endif

// Heap use of the code between two reads of the counters.
namespace {
// Both counters only grow, as the delete operators do not subtract. A difference between two reads
// is therefore the total requested, not the peak or what is still held. They are not atomic, so
// the measured code should be the only thread allocating.
size_t g_heapBytes = 0;
size_t g_heapAllocations = 0;

void* CountedAllocate(size_t size) {
    g_heapBytes += size;
    ++g_heapAllocations;
    // operator new must return a non-null pointer even for size 0, while malloc(0) may return
    // null, hence the request for one byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
} // namespace

// Replaces the global operator for the whole program, so containers and strings of every library
// are counted. Direct malloc calls are not seen, which is why RapidJSON gets an allocator of its
// own below.
void* operator new(size_t size) {
    return CountedAllocate(size);
}
void* operator new[](size_t size) {
    return CountedAllocate(size);
}
// All forms of delete must release with free, because the memory came from malloc.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
// The compiler may call the sized form instead of the plain one, so both are replaced to match.
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}

namespace {

struct HeapUse {
    size_t bytes = 0;
    size_t allocations = 0;
};

// The heap use of one call of f.
template <typename F> HeapUse MeasureHeap(F&& f) {
    const HeapUse before{g_heapBytes, g_heapAllocations};
    f();
    return {g_heapBytes - before.bytes, g_heapAllocations - before.allocations};
}

// Builds the same text on each call, since all variation comes from the cell index. The remainders
// by 2, 3, 4, 5 and 7 mix the field values so that neighbouring cells differ. Cell 0, for example,
// is a "Regular" cell of type "Group" with the states "Off" and "Listen". Even cells have a name
// with an escaped slash and odd cells one outside ASCII, so both string paths of a parser are
// used.
std::string ConversationsList(int cells) {
    const char* states[] = {"Off", "Listen", "Speak", "Dialog"};
    const char* cellTypes[] = {"Regular", "Enforced", "PreAssigned"};
    std::string s = "{\"Abonent\":{\"Id\":\"#5F3A9C21.00\",\"Type\":\"Abonent\"},\"Conversations\":[";
    for (int i = 0; i < cells; ++i) {
        // snprintf cuts off what does not fit, which would leave broken JSON, so longer fields may
        // need a larger buffer.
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

// A small document with few repeated names: it adds booleans, fractions with trailing zeros and an
// escaped backslash to what the conversation lists cover.
const std::string kKeyFile =
    "{\"key\":\"DesktopConfig0\",\"type\":\"DesktopConfig\",\"value\":{\"AbonentName\":\"OFFICE\\\\operator@"
    "desk-07\","
    "\"AbonentUniq\":\"#5F3A9C21.00\",\"ClientName\":\"desk-07\",\"ClientUniq\":\"#5F3A9C21\","
    "\"DesktopIpAddr1\":\"10.10.1.57\",\"DesktopIpAddr2\":\"10.20.1.57\",\"DesktopRtpPort\":16400,"
    "\"EchoCancellerEnabled\":true,\"PlaybackQueueSizeMs\":120,\"RecordQueueSizeMs\":60,"
    "\"ServerIpAddrA1\":\"10.10.1.10\",\"ServerIpAddrA2\":\"10.20.1.10\",\"ServerIpAddrB1\":\"10.10.1.11\","
    "\"ServerIpAddrB2\":\"10.20.1.11\",\"ServerJsonPortA\":15351,\"ServerJsonPortB\":15351,"
    "\"MicrophoneGain\":1.00000,\"SpeakerGain\":0.750000}}";

constexpr int kSmallCells = 200;
constexpr int kLargeCells = 2000;
const char* kDocNames[] = {"conversations", "conversations2000", "keyfile"};
// Must equal the number of names above and of texts in Document, which share one order: index 1 is
// "conversations2000" in both.
constexpr int kDocCount = 3;

// The index is not checked and must lie below kDocCount. The returned reference stays valid for
// the rest of the run.
const std::string& Document(int which) {
    // Built on the first call and kept, so the benchmarks of all libraries read the same strings.
    // That call comes before a timed loop, not inside it.
    static const std::string docs[] = {ConversationsList(kSmallCells), ConversationsList(kLargeCells),
                                       kKeyFile};
    return docs[which];
}

// Provides the byte count from which the library derives "bytes_per_second", the counter that
// SummaryReporter collects. 500 iterations over 400 bytes give 200000 bytes.
void SetBytes(benchmark::State& state, const std::string& doc) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}

// The libraries of the summary, in its column order.
const char* kLibraries[] = {"ours", "rapidjson", "rapidjson-utf32", "nlohmann", "simdjson"};

// Heap use of one parse per library and document, for the summary.
std::map<std::string, HeapUse> g_parseHeap;

void ParseOurs(benchmark::State& state, int which) {
    const std::string& doc = Document(which);
    // One value is parsed into again and again, so the time includes replacing the previous
    // content.
    JSON::Value v;
    for (auto _ : state) {
        if (!JSON::ParseUtf8Text(doc, &v))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(v);
    }
    SetBytes(state, doc);
    // Measured once outside the timed loop and into a new value, so that nothing left from earlier
    // parses lowers the figure. The benchmark function may run several times; the last measurement
    // stays in the map.
    g_parseHeap[std::string(kDocNames[which]) + "/ours"] = MeasureHeap([&] {
        JSON::Value fresh;
        JSON::ParseUtf8Text(doc, &fresh);
    });
}

void WriteOurs(benchmark::State& state, int which) {
    const std::string& doc = Document(which);
    JSON::Value v;
    // Parsed once before the loop, so that only writing is timed.
    JSON::ParseUtf8Text(doc, &v);
    for (auto _ : state) {
        // A new string each time, so growing the output belongs to the cost, as it does for the
        // other libraries.
        std::string text;
        benchmark::DoNotOptimize(v.ToUtf8Text(text));
    }
    // The rate counts the size of the source document, not of the text written, so the libraries
    // stay comparable when their output differs in length.
    SetBytes(state, doc);
}

#ifdef BENCH_HAVE_RAPIDJSON
// RapidJSON's base allocator on operator new, so that the heap counters see its blocks.
class CountedRapidAllocator {
public:
    // Tells RapidJSON that it has to call Free on the blocks it was given.
    static const bool kNeedFree = true;
    void* Malloc(size_t size) { return size ? ::operator new(size) : nullptr; }
    // operator new has no counterpart to realloc, so a block is resized by allocating, copying and
    // deleting. The smaller size limits the copy: from 64 to 256 bytes and from 256 to 64 bytes
    // both copy 64. Each growth counts as a full new allocation.
    void* Realloc(void* original, size_t originalSize, size_t newSize) {
        // Size 0 means release, and null is returned as RapidJSON's allocators do.
        if (newSize == 0) {
            ::operator delete(original);
            return nullptr;
        }
        void* p = ::operator new(newSize);
        if (original) {
            std::memcpy(p, original, originalSize < newSize ? originalSize : newSize);
            ::operator delete(original);
        }
        return p;
    }
    static void Free(void* p) { ::operator delete(p); }
};

// The allocator is given twice, for the pool that holds the values and for the stack used while
// parsing, so the heap figure includes both.
template <typename Encoding>
using CountedDocument =
    rapidjson::GenericDocument<Encoding, rapidjson::MemoryPoolAllocator<CountedRapidAllocator>,
                               CountedRapidAllocator>;

// Parses UTF-8 text into a document of the given encoding.
template <typename Document> bool RapidParse(Document& d, const std::string& doc) {
    // The source encoding is fixed to UTF-8, whereas the document keeps its own: with a UTF-32
    // document the parser converts the strings as it reads. The flags 0 choose the default
    // parsing.
    d.template Parse<0, rapidjson::UTF8<>>(doc.data(), doc.size());
    return !d.HasParseError();
}

template <typename Encoding> void ParseRapid(benchmark::State& state, int which, const char* library) {
    const std::string& doc = Document(which);
    for (auto _ : state) {
        // A new document each time, so its allocation and release are part of the measured time.
        rapidjson::GenericDocument<Encoding> d;
        if (!RapidParse(d, doc))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(d);
    }
    SetBytes(state, doc);
    g_parseHeap[std::string(kDocNames[which]) + "/" + library] = MeasureHeap([&] {
        // The counting document is used only here; the timed loop keeps RapidJSON's default
        // allocator, so the counters do not slow it down.
        CountedDocument<Encoding> d;
        RapidParse(d, doc);
    });
}

template <typename Encoding> void WriteRapid(benchmark::State& state, int which) {
    const std::string& doc = Document(which);
    rapidjson::GenericDocument<Encoding> d;
    RapidParse(d, doc);
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        // Reads strings in the document's encoding and writes UTF-8, so the UTF-32 variant also
        // pays for converting back.
        rapidjson::Writer<rapidjson::StringBuffer, Encoding, rapidjson::UTF8<>> writer(buffer);
        d.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    SetBytes(state, doc);
}
#endif

#ifdef BENCH_HAVE_NLOHMANN
// parse throws on malformed text, so there is no result to test. No heap use is recorded for this
// library or for simdjson, and the heap table has no rows for them.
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

#ifdef BENCH_HAVE_SIMDJSON
// The parser is reused, as simdjson intends: the mark of what a DOM parse can reach.
void ParseSimdjson(benchmark::State& state, int which) {
    // simdjson reads in wide blocks and needs spare bytes after the text, which padded_string
    // adds. The copy is made before timing starts.
    const simdjson::padded_string doc(Document(which));
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        if (parser.parse(doc).get(root))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(root);
    }
    SetBytes(state, Document(which));
}

void WriteSimdjson(benchmark::State& state, int which) {
    const simdjson::padded_string doc(Document(which));
    // The element refers to memory owned by the parser, so the parser has to live as long as the
    // root is written.
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(doc).get(root))
        state.SkipWithError("parse failed");
    for (auto _ : state)
        benchmark::DoNotOptimize(simdjson::to_string(root));
    SetBytes(state, Document(which));
}
#endif

// Rounds of the whole set, each library taking its turn on every document in each round, so that a change
// of the machine's load falls on all of them; the summary gives each figure's median over the rounds.
constexpr int kRounds = 9;
// With all libraries built in there are 30 benchmarks a round and 270 over the nine rounds, so the
// whole set takes at least 27 seconds.
constexpr double kMinSecondsPerRun = 0.1;

// Each round registers the same names again; the reporter gathers the results of equal names into
// one list. MinTime extends the full name of a run but not its function name, which remains
// "parse/conversations/ours" in form.
void Register(const char* op, const std::string& doc, const char* library,
              void (*run)(benchmark::State&, int), int which) {
    benchmark::RegisterBenchmark((std::string(op) + "/" + doc + "/" + library).c_str(), run, which)
        ->MinTime(kMinSecondsPerRun);
}

// The names passed here must match kLibraries, as the summary looks its columns up by them. An
// entry spelled differently would appear as "-".
void RegisterRound() {
    for (int which = 0; which < kDocCount; ++which) {
        const std::string doc = kDocNames[which];
        Register("parse", doc, "ours", ParseOurs, which);
        Register("write", doc, "ours", WriteOurs, which);
#ifdef BENCH_HAVE_RAPIDJSON
        // ParseRapid takes the library name as a third argument, so a lambda without captures
        // adapts it to the plain function pointer that Register expects.
        Register(
            "parse", doc, "rapidjson",
            [](benchmark::State& s, int w) { ParseRapid<rapidjson::UTF8<>>(s, w, "rapidjson"); }, which);
        Register("write", doc, "rapidjson", WriteRapid<rapidjson::UTF8<>>, which);
        Register(
            "parse", doc, "rapidjson-utf32",
            [](benchmark::State& s, int w) { ParseRapid<rapidjson::UTF32<>>(s, w, "rapidjson-utf32"); },
            which);
        Register("write", doc, "rapidjson-utf32", WriteRapid<rapidjson::UTF32<>>, which);
#endif
#ifdef BENCH_HAVE_NLOHMANN
        Register("parse", doc, "nlohmann", ParseNlohmann, which);
        Register("write", doc, "nlohmann", WriteNlohmann, which);
#endif
#ifdef BENCH_HAVE_SIMDJSON
        Register("parse", doc, "simdjson", ParseSimdjson, which);
        Register("write", doc, "simdjson", WriteSimdjson, which);
#endif
    }
}

// Benchmarks run in the order of registration, so registering round after round spreads the runs
// of one library over the whole time.
void RegisterAll() {
    for (int round = 0; round < kRounds; ++round)
        RegisterRound();
}

// Sorts its own copy, so the caller's order is kept. {3, 1, 2} gives 2, and {4, 1, 3, 2} gives the
// mean of 2 and 3, that is 2.5. The list must not be empty; _Get passes only lists that have
// received a figure.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : 0.5 * (values[mid - 1] + values[mid]);
}

// Prints as the console reporter does and keeps every throughput for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto it = run.counters.find("bytes_per_second");
            // Failed runs are left out, so they cannot pull down a median. The counter is already
            // a rate: 250000000 bytes per second is stored as 250.
            if (it != run.counters.end() && !run.error_occurred)
                _mbPerSecond[run.run_name.function_name].push_back(it->second.value / 1e6);
        }
    }

    // Meant to be called after the benchmarks have run, since it reads what ReportRuns has
    // collected and the heap figures stored by the parse benchmarks.
    void PrintSummary() const {
        std::printf("\n%-26s", "MB/s");
        for (const char* library : kLibraries)
            std::printf(" %16s", library);
        std::printf(" %16s\n", "ours/utf32");
        for (const char* op : {"parse", "write"}) {
            for (const char* doc : kDocNames)
                _PrintRow(op, doc);
        }
        std::printf(
            "(medians of %d rounds; ours/utf32: our throughput divided by rapidjson-utf32's; - where a "
            "peer is missing)\n",
            kRounds);
        _PrintHeap();
    }

private:
    void _PrintRow(const char* op, const char* doc) const {
        const std::string base = std::string(op) + "/" + doc + "/";
        std::printf("%-26s", (std::string(op) + " " + doc).c_str());
        for (const char* library : kLibraries) {
            const double v = _Get(base + library);
            if (v > 0)
                std::printf(" %16.1f", v);
            else
                std::printf(" %16s", "-");
        }
        const double ours = _Get(base + "ours"), utf32 = _Get(base + "rapidjson-utf32");
        // 150 MB/s against 100 MB/s prints as 1.50x. The number takes 15 places and the "x" one,
        // which keeps the column 16 wide; without both figures there is no ratio, and no division
        // by zero.
        if (ours > 0 && utf32 > 0)
            std::printf(" %15.2fx\n", ours / utf32);
        else
            std::printf(" %16s\n", "-");
    }

    void _PrintHeap() const {
        std::printf("\n%-34s %16s %16s\n", "heap per parse", "bytes", "allocations");
        // The map is ordered by name, so the rows of one document stand together.
        for (const auto& [name, use] : g_parseHeap)
            std::printf("%-34s %16zu %16zu\n", name.c_str(), use.bytes, use.allocations);
    }

    // Returns 0 for a name without results, which _PrintRow shows as "-". This covers libraries
    // not built in, failed runs and benchmarks excluded by a command-line filter.
    double _Get(const std::string& name) const {
        const auto it = _mbPerSecond.find(name);
        return it == _mbPerSecond.end() ? 0.0 : Median(it->second);
    }

    std::map<std::string, std::vector<double>> _mbPerSecond; // "parse/conversations/" + library: each round's
};

} // namespace

int main(int argc, char** argv) {
    // Takes the benchmark library's own options out of the arguments before anything is registered
    // or run.
    benchmark::Initialize(&argc, argv);
    RegisterAll();
    SummaryReporter reporter;
    // The reporter stays a local object because its collected figures are needed again for the
    // summary.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary();
    benchmark::Shutdown();
    return 0;
}
