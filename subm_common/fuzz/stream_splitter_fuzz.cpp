// Feeds an arbitrary byte stream to the splitter in chunks cut where the input says, and checks that
// the messages and failures are exactly those of the same stream given in one chunk. The first byte
// sets the frame limit, the second seeds the chunk sizes.
#include "json/stream_parser.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct CountingSink : JSON::IStreamErrorSink {
    size_t dropped = 0;
    void OnDroppedError(ErrInfo& e) override {
        ++dropped;
        e.SetChecked();
    }
};

struct Outcome {
    std::vector<std::wstring> messages;
    size_t errors = 0;
    bool operator==(const Outcome&) const = default;
};

// Drains one chunk, held in its own heap block so that any read past its end is caught.
void Drain(JSON::StreamParser& s, const uint8_t* data, size_t size, Outcome& out) {
    std::unique_ptr<char[]> chunk(new char[size ? size : 1]);
    std::memcpy(chunk.get(), data, size);
    s.SetUtf8Stream(chunk.get(), size);
    for (;;) {
        ErrInfo error = ERR_INFO("Fuzz::Drain");
        const JSON::Value* v = s.GetNext(error);
        out.errors += error.IsOk() ? 0 : 1;
        error.SetChecked();
        if (!v)
            return;
        std::wstring text;
        v->ToText(text);
        out.messages.push_back(text);
    }
}

Outcome Run(const uint8_t* data, size_t size, size_t maxFrame, uint32_t seed, bool chunked) {
    CountingSink sink;
    JSON::StreamParser s(nullptr, &sink);
    s.SetMaxFrameBytesForTest(maxFrame);
    Outcome out;
    size_t pos = 0;
    while (pos < size || pos == 0) {
        seed = seed * 1103515245u + 12345u;
        const size_t n = chunked ? std::min<size_t>(size - pos, (seed >> 16) % 40) : size - pos;
        Drain(s, data + pos, n, out);
        pos += n;
        if (size == 0)
            break;
    }
    out.errors += sink.dropped;
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const size_t maxFrame = data[0] == 0 ? JSON::IStreamParser::kDefaultMaxFrameBytes : data[0] % 64;
    const uint32_t seed = data[1];
    data += 2, size -= 2;
    if (!(Run(data, size, maxFrame, seed, true) == Run(data, size, maxFrame, seed, false)))
        std::abort();
    return 0;
}
