// Checks that the whole-text entry points give exactly what the per-unit parser and builder give: the
// same verdict and the same value, partial values of failed parses included. The first byte picks the
// input: UTF-8 bytes for ParseUtf8Text and for a message of the stream splitter, or 16-bit units or
// raw 32-bit values for ParseText.
#include "fuzz_input.h"
#include "json/parser.h"
#include "json/parsing_builder.h"
#include "json/stream_parser.h"
#include "json/value.h"
#include "text/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using fuzz::Check;
using fuzz::WideFrom;

// Every observable part of a value, Undefined nodes and keyless duplicates (by count) included.
void Describe(const JSON::Value& v, std::wstring& out) {
    out += L'<';
    out += std::to_wstring(static_cast<int>(v.GetType()));
    switch (v.GetType()) {
    case JSON::ValueType::Literal:
        out += std::to_wstring(static_cast<int>(v.GetLiteral()));
        break;
    case JSON::ValueType::Integer:
        out += std::to_wstring(v.AsInt64());
        break;
    case JSON::ValueType::Double: {
        uint64_t bits;
        const double d = v.AsDouble();
        std::memcpy(&bits, &d, sizeof bits);
        out += std::to_wstring(bits);
        break;
    }
    case JSON::ValueType::String:
        out += std::to_wstring(v.AsString().size()) + L':' + v.AsString();
        break;
    case JSON::ValueType::Array:
        for (size_t i = 0; i < v.Size(); ++i)
            Describe(v.ConstItem(i), out);
        break;
    case JSON::ValueType::Object:
        out += std::to_wstring(v.ItemCount());
        v.ForEachItem([&](const std::wstring& key, const JSON::Value& member) {
            out += std::to_wstring(key.size()) + L':' + key;
            Check(v.FindItem(key) == &member);
            Describe(member, out);
        });
        break;
    default:
        break;
    }
    out += L'>';
}

std::wstring Described(const JSON::Value& v) {
    std::wstring out;
    Describe(v, out);
    return out;
}

bool ParseUnitByUnit(std::wstring_view text, JSON::Value& value) {
    JSON::ParsingBuilder builder(&value);
    JSON::Parser parser(&builder);
    return Parse::ParseString(parser, text);
}

void CheckWide(const std::wstring& text) {
    JSON::Value whole, units;
    Check(JSON::ParseText(text, &whole) == ParseUnitByUnit(text, units));
    Check(Described(whole) == Described(units));
}

void CheckUtf8(std::string_view bytes) {
    JSON::Value whole, units;
    Check(JSON::ParseUtf8Text(bytes, &whole) == ParseUnitByUnit(cmn::FromUtf8(bytes), units));
    Check(Described(whole) == Described(units));
}

// One message through the splitter against the per-unit parse of its converted text ended by the
// unit 0, which is what the splitter's ProcessText feeds.
void CheckMessage(std::string message) {
    message.erase(std::remove(message.begin(), message.end(), '\0'), message.end());
    const std::string framed = message + '\0';
    JSON::StreamParser splitter(nullptr);
    splitter.SetUtf8Stream(framed.data(), framed.size());
    ErrInfo error = ERR_INFO("Fuzz::CheckMessage");
    const JSON::Value* v = splitter.GetNext(error);
    error.SetChecked();
    const std::wstring text = cmn::FromUtf8(message);
    JSON::StreamParser bySplitterUnits(nullptr);
    ErrInfo result = bySplitterUnits.ProcessText(text.c_str());
    result.SetChecked();
    JSON::Value units;
    const bool parsed = ParseUnitByUnit(text + L'\0', units);
    Check((v != nullptr) == parsed && result.IsOk() == parsed && error.IsOk() == parsed);
    Check(!v || Described(*v) == Described(units));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const int mode = data[0] % 3;
    ++data, --size;
    if (mode == 0) {
        const std::string_view bytes(reinterpret_cast<const char*>(data), size);
        CheckUtf8(bytes);
        CheckMessage(std::string(bytes));
    } else {
        CheckWide(WideFrom(data, size, mode == 1 ? 2 : 4));
    }
    return 0;
}
