/*
 * Builds a wide text from a printf-style format and typed arguments. FormatArgs copies literal
 * text, has ParseDirective read each directive, and passes it with the next argument to
 * EmitInteger, EmitText or EmitChar, which check the argument's kind and write through EmitPadded.
 * An unknown conversion, a missing argument or a mismatched kind makes the whole result empty,
 * while surplus arguments are ignored.
 */
#include "text/format.h"

#include <algorithm>

namespace cmn {
namespace {

struct Directive {
    bool left = false, zero = false, plus = false, space = false, alt = false;
    size_t width = 0;
    int precision = -1;  // -1: none
    int lengthBits = 32; // 8, 16, 32 or 64
    wchar_t conversion = 0;
};

bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

size_t ReadNumber(std::wstring_view f, size_t& i) {
    size_t n = 0;
    // The limit keeps n from overflowing: it stops at six significant digits. In "%1234567d" the
    // width becomes 123456 and the 7 is then taken as the conversion, which FormatArgs rejects.
    while (i < f.size() && IsDigit(f[i]) && n < 100000)
        n = n * 10 + static_cast<size_t>(f[i++] - L'0');
    return n;
}

// Parses the directive after '%' at f[i]; false when it is not one the formatter knows.
bool ParseDirective(std::wstring_view f, size_t& i, Directive& s) {
    // Flags may come in any order and repeat. A leading 0 is consumed here, so "%08d" means zero
    // padding with width 8.
    for (; i < f.size(); ++i) {
        const wchar_t c = f[i];
        if (c == L'-')
            s.left = true;
        else if (c == L'0')
            s.zero = true;
        else if (c == L'+')
            s.plus = true;
        else if (c == L' ')
            s.space = true;
        else if (c == L'#')
            s.alt = true;
        else
            break;
    }
    s.width = ReadNumber(f, i);
    if (i < f.size() && f[i] == L'.') {
        ++i;
        // A dot without digits gives precision 0, as in printf.
        s.precision = static_cast<int>(std::min<size_t>(ReadNumber(f, i), 100000));
    }
    if (i < f.size() && f[i] == L'h') {
        ++i;
        s.lengthBits = 16;
        if (i < f.size() && f[i] == L'h')
            ++i, s.lengthBits = 8;
    } else if (i < f.size() && f[i] == L'l') {
        // A single l leaves the length at 32 bits whatever the platform's long is; only ll widens
        // it.
        ++i;
        if (i < f.size() && f[i] == L'l')
            ++i, s.lengthBits = 64;
    }
    if (i >= f.size())
        return false;
    s.conversion = f[i++];
    return true;
}

void Pad(std::wstring& out, size_t n, wchar_t c) {
    out.append(n, c);
}

// Writes body with sign/prefix and padding as printf does.
void EmitPadded(std::wstring& out, const Directive& s, std::wstring_view prefix, std::wstring_view body,
                bool zeroPad) {
    // With prefix "-", body "42" and width 6, fill is 3: left gives "-42" and three spaces, zero
    // padding "-00042", otherwise three spaces and "-42".
    const size_t len = prefix.size() + body.size();
    const size_t fill = s.width > len ? s.width - len : 0;
    if (s.left) {
        out.append(prefix).append(body);
        Pad(out, fill, L' ');
    } else if (zeroPad) {
        out.append(prefix);
        Pad(out, fill, L'0');
        out.append(body);
    } else {
        Pad(out, fill, L' ');
        out.append(prefix).append(body);
    }
}

uint64_t Truncate(uint64_t v, int bits) {
    // 64 bits are handled apart because shifting a 64-bit value by 64 is undefined.
    return bits == 64 ? v : v & ((uint64_t{1} << bits) - 1);
}

int64_t SignExtend(uint64_t v, int bits) {
    if (bits == 64)
        return static_cast<int64_t>(v);
    const uint64_t sign = uint64_t{1} << (bits - 1);
    v = Truncate(v, bits);
    // Flipping the sign bit and subtracting it extends the sign: for 8 bits, 0xFF becomes 0x7F and
    // then -1, while 0x7F becomes 0xFF and then 0x7F again.
    return static_cast<int64_t>((v ^ sign) - sign);
}

std::wstring Digits(uint64_t v, unsigned base, bool upper) {
    const wchar_t* set = upper ? L"0123456789ABCDEF" : L"0123456789abcdef";
    wchar_t buf[64];
    size_t n = 0;
    // Runs at least once, so zero yields "0". Digits come out lowest first and are reversed
    // afterwards.
    do {
        buf[n++] = set[v % base];
        v /= base;
    } while (v);
    std::wstring d(buf, n);
    std::reverse(d.begin(), d.end());
    return d;
}

bool EmitInteger(std::wstring& out, const Directive& s, const FormatArg& a) {
    if (a.kind == FormatArg::Kind::Text)
        return false;
    // The conversion, not the argument's own signedness, decides how the bits are read: an int of
    // -1 prints as 4294967295 with "%u".
    const bool isSigned = s.conversion == L'd' || s.conversion == L'i';
    std::wstring prefix;
    uint64_t magnitude;
    if (isSigned) {
        const int64_t v = SignExtend(a.bits, s.lengthBits);
        // Negated as unsigned, since negating the smallest int64_t would overflow.
        magnitude = v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        if (v < 0)
            prefix = L"-";
        else if (s.plus)
            prefix = L"+";
        else if (s.space)
            prefix = L" ";
    } else {
        magnitude = Truncate(a.bits, s.lengthBits);
    }
    const unsigned base =
        (s.conversion == L'x' || s.conversion == L'X') ? 16 : (s.conversion == L'o' ? 8 : 10);
    std::wstring body =
        (s.precision == 0 && magnitude == 0) ? std::wstring() : Digits(magnitude, base, s.conversion == L'X');
    if (s.precision > 0 && body.size() < static_cast<size_t>(s.precision))
        body.insert(0, static_cast<size_t>(s.precision) - body.size(), L'0');
    if (s.alt && magnitude != 0 && base == 16)
        prefix = s.conversion == L'X' ? L"0X" : L"0x";
    // Runs after the precision zeros are added, so octal gets another 0 only when none leads
    // already; zero with precision 0 still prints "0".
    if (s.alt && base == 8 && (body.empty() || body[0] != L'0'))
        body.insert(0, 1, L'0');
    // An explicit precision or left alignment overrides the 0 flag.
    EmitPadded(out, s, prefix, body, s.zero && s.precision < 0 && !s.left);
    return true;
}

bool EmitText(std::wstring& out, const Directive& s, const FormatArg& a) {
    if (a.kind != FormatArg::Kind::Text)
        return false;
    std::wstring_view text = a.nullText ? std::wstring_view(L"(null)") : a.text;
    // A wide text ends at its first NUL, as the C string it stands for would.
    text = text.substr(0, text.find(L'\0'));
    // Precision is an upper limit in wide characters and also cuts the "(null)" placeholder.
    if (s.precision >= 0)
        text = text.substr(0, static_cast<size_t>(s.precision));
    EmitPadded(out, s, {}, text, false);
    return true;
}

bool EmitChar(std::wstring& out, const Directive& s, const FormatArg& a) {
    if (a.kind == FormatArg::Kind::Text)
        return false;
    const wchar_t c = static_cast<wchar_t>(Truncate(a.bits, 32));
    EmitPadded(out, s, {}, std::wstring_view(&c, 1), false);
    return true;
}

} // namespace

std::wstring FormatArgs(std::wstring_view format, std::span<const FormatArg> args) {
    std::wstring out;
    out.reserve(format.size() + 16 * args.size());
    size_t next = 0;
    for (size_t i = 0; i < format.size();) {
        const size_t pct = format.find(L'%', i);
        if (pct == std::wstring_view::npos) {
            out.append(format.substr(i));
            break;
        }
        out.append(format.substr(i, pct - i));
        i = pct + 1;
        // Only an immediate "%%" is a literal percent sign and takes no argument; "%5%" is parsed
        // as a directive and rejected.
        if (i < format.size() && format[i] == L'%') {
            out.push_back(L'%');
            ++i;
            continue;
        }
        Directive directive;
        if (!ParseDirective(format, i, directive) || next >= args.size())
            return {};
        const FormatArg& arg = args[next++];
        bool ok;
        switch (directive.conversion) {
        case L'd':
        case L'i':
        case L'u':
        case L'x':
        case L'X':
        case L'o':
            ok = EmitInteger(out, directive, arg);
            break;
        case L's':
            ok = EmitText(out, directive, arg);
            break;
        case L'c':
            ok = EmitChar(out, directive, arg);
            break;
        default:
            ok = false;
        }
        // Drops the text already written, so a caller never receives a partial result.
        if (!ok)
            return {};
    }
    return out;
}

} // namespace cmn
