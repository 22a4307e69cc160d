#include "json/text_writer.h"

#include "json/value.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace JSON {
namespace {

constexpr int kSignificantDigits = 6;

void AppendAscii(std::wstring& text, const char* begin, const char* end) {
    text.append(begin, end);
}

void AppendUnicodeEscape(std::wstring& text, uint32_t unit) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const wchar_t escape[] = {L'\\',
                              L'u',
                              wchar_t(kHex[(unit >> 12) & 0xF]),
                              wchar_t(kHex[(unit >> 8) & 0xF]),
                              wchar_t(kHex[(unit >> 4) & 0xF]),
                              wchar_t(kHex[unit & 0xF])};
    text.append(escape, 6);
}

// The two-character escape of c, or 0 when c has none.
wchar_t ShortEscape(uint32_t c) {
    switch (c) {
    case 0x08:
        return L'b';
    case 0x09:
        return L't';
    case 0x0A:
        return L'n';
    case 0x0C:
        return L'f';
    case 0x0D:
        return L'r';
    case 0x22:
        return L'"';
    case 0x2F:
        return L'/';
    case 0x5C:
        return L'\\';
    default:
        return 0;
    }
}

bool NeedsEscape(uint32_t c) {
    return c < 0x20 || c == 0x22 || c == 0x2F || c == 0x5C || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF;
}

void AppendInteger(std::wstring& text, int64_t v) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    AppendAscii(text, buf, res.ptr);
}

void WriteText(const Value& v, std::wstring& text);

void WriteObject(const Value& v, std::wstring& text) {
    text.push_back(L'{');
    bool first = true;
    v.ForEachItem([&](const std::wstring& key, const Value& member) {
        if (!first)
            text.push_back(L',');
        first = false;
        EscapeString(text, key);
        text.push_back(L':');
        WriteText(member, text);
    });
    text.push_back(L'}');
}

void WriteArray(const Value& v, std::wstring& text) {
    text.push_back(L'[');
    const size_t n = v.Size();
    for (size_t i = 0; i < n; ++i) {
        if (i)
            text.push_back(L',');
        WriteText(v.ConstItem(i), text);
    }
    text.push_back(L']');
}

void WriteText(const Value& v, std::wstring& text) {
    switch (v.GetType()) {
    case ValueType::Literal:
        switch (v.GetLiteral()) {
        case Literal::Null:
            text.append(L"null");
            return;
        case Literal::False:
            text.append(L"false");
            return;
        case Literal::True:
            text.append(L"true");
            return;
        default:
            break;
        }
        break;
    case ValueType::Object:
        WriteObject(v, text);
        return;
    case ValueType::Array:
        WriteArray(v, text);
        return;
    case ValueType::Integer:
        AppendInteger(text, v.AsInt64());
        return;
    case ValueType::Double:
        AppendDouble(text, v.AsDouble());
        return;
    case ValueType::String:
        EscapeString(text, v.AsString());
        return;
    default:
        break;
    }
    throw Exception("JSON value undefined: cannot generate text representation");
}

} // namespace

void EscapeString(std::wstring& text, std::wstring_view string) {
    text.push_back(L'"');
    size_t runStart = 0;
    for (size_t i = 0; i < string.size(); ++i) {
        const auto c = static_cast<uint32_t>(string[i]);
        if (!NeedsEscape(c))
            continue;
        text.append(string.substr(runStart, i - runStart));
        runStart = i + 1;
        if (const wchar_t e = ShortEscape(c)) {
            text.push_back(L'\\');
            text.push_back(e);
        } else {
            AppendUnicodeEscape(text, c > 0x10FFFF ? 0xFFFD : c);
        }
    }
    text.append(string.substr(runStart));
    text.push_back(L'"');
}

void AppendDouble(std::wstring& text, double value) {
    if (!std::isfinite(value)) {
        text.append(L"null");
        return;
    }
    // The digits and exponent of the e-style form decide the layout, as printf's g conversion does.
    char sci[32];
    const auto res =
        std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, kSignificantDigits - 1);
    const char* p = sci;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    char digits[kSignificantDigits];
    digits[0] = *p++;
    ++p; // the point
    std::memcpy(digits + 1, p, kSignificantDigits - 1);
    p += kSignificantDigits - 1 + 1; // the digits and 'e'
    int exponent = 0;
    std::from_chars(*p == '+' ? p + 1 : p, res.ptr, exponent);

    if (negative)
        text.push_back(L'-');
    if (exponent < -4 || exponent >= kSignificantDigits) {
        text.push_back(wchar_t(digits[0]));
        text.push_back(L'.');
        AppendAscii(text, digits + 1, digits + kSignificantDigits);
        text.push_back(L'e');
        text.push_back(exponent < 0 ? L'-' : L'+');
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10)
            text.push_back(L'0');
        AppendInteger(text, magnitude);
    } else if (exponent < 0) {
        text.append(L"0.");
        text.append(static_cast<size_t>(-exponent - 1), L'0');
        AppendAscii(text, digits, digits + kSignificantDigits);
    } else {
        const size_t before = static_cast<size_t>(exponent) + 1;
        AppendAscii(text, digits, digits + before);
        text.push_back(L'.');
        if (before == kSignificantDigits)
            text.push_back(L'0'); // never a bare point: 123456.0, not 123456.
        else
            AppendAscii(text, digits + before, digits + kSignificantDigits);
    }
}

std::wstring& Value::ToText(std::wstring& text) const {
    WriteText(*this, text);
    return text;
}

} // namespace JSON
