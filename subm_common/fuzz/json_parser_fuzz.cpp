// Parses arbitrary input with the parsing builder. The first byte picks how the rest becomes wide
// text: as UTF-8, as 16-bit units or as raw 32-bit values. Whatever parses must write, convert to
// UTF-8, parse again and write the same text.
#include "fuzz_input.h"
#include "json/parser.h"
#include "json/parsing_builder.h"
#include "json/value.h"
#include "text/utf8.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using fuzz::Check;
using fuzz::WideFrom;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const int mode = data[0] % 3;
    ++data, --size;
    std::wstring text;
    if (mode == 0)
        text = cmn::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    else
        text = WideFrom(data, size, mode == 1 ? 2 : 4);

    JSON::Value value;
    const bool parsed = JSON::ParseText(text, &value);
    if (mode != 2) {
        // Without a builder the parser must reach the same verdict (only raw values above U+10FFFF,
        // mode 2, make the builder refuse what the parser accepts).
        JSON::Parser bare(nullptr);
        Check(Parse::ParseString(bare, text) == parsed);
    }
    if (!parsed)
        return 0;

    std::wstring written;
    value.ToText(written);
    const std::string utf8 = cmn::ToUtf8(written);
    Check(!utf8.empty());
    std::string direct;
    Check(value.ToUtf8Text(direct) == utf8);
    JSON::Value again;
    Check(JSON::ParseUtf8Text(utf8 + " ", &again));
    std::wstring rewritten;
    again.ToText(rewritten);
    Check(rewritten == written);
    return 0;
}
