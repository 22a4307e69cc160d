#include "json/text_writer.h"

#include "cmn/dcheck.h"
#include "json/per_thread.h"
#include "json/value.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace JSON {
namespace {

constexpr int kSignificantDigits = 6;
constexpr uint32_t kMaxCodePoint = 0x10FFFF;
constexpr uint32_t kReplacementCharacter = 0xFFFD;
// The longest form of one unit in a string: a \uXXXX escape.
constexpr size_t kMaxUnitsPerCharacter = 6;
constexpr size_t kQuotes = 2;
constexpr size_t kMaxNumberLength = 32;
// Strings are escaped in pieces of this many units, so that no reservation is larger than a chunk.
constexpr size_t kStringPieceUnits = 1024;
constexpr size_t kMaxReserve = kStringPieceUnits * kMaxUnitsPerCharacter + kQuotes;
// Output goes to a chunk on the stack first, then to chunks from the heap, small enough for the heap to
// serve without mapping pages of their own.
constexpr size_t kFirstChunkBytes = 4096;
constexpr size_t kChunkBytes = 64 * 1024;
constexpr size_t kKeptChunks = 8;

// The escape of each ASCII character: 0 for none, 'u' for \u00XX, else the letter after the backslash.
constexpr std::array<char, 0x80> MakeEscapeTable() {
    std::array<char, 0x80> table{};
    for (int c = 0; c < 0x20; ++c)
        table[c] = 'u';
    table[0x08] = 'b';
    table[0x09] = 't';
    table[0x0A] = 'n';
    table[0x0C] = 'f';
    table[0x0D] = 'r';
    table['"'] = '"';
    table['/'] = '/';
    table['\\'] = '\\';
    return table;
}
constexpr std::array<char, 0x80> kEscapes = MakeEscapeTable();

bool IsSurrogate(uint32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// Output chunks that the writers of one thread reuse, so that a long write leaves the heap only the
// final text to allocate; up to kKeptChunks stay between writes.
template <typename Char> class ChunkPool {
public:
    static constexpr size_t kChunkUnits = kChunkBytes / sizeof(Char);

    ChunkPool() { _kept.reserve(kKeptChunks); }

    std::unique_ptr<Char[]> Take() {
        if (_kept.empty())
            return std::make_unique_for_overwrite<Char[]>(kChunkUnits);
        std::unique_ptr<Char[]> chunk = std::move(_kept.back());
        _kept.pop_back();
        return chunk;
    }
    void Give(std::unique_ptr<Char[]> chunk) noexcept {
        if (_kept.size() < kKeptChunks)
            _kept.push_back(std::move(chunk)); // within the capacity reserved, so never throws
    }

private:
    std::vector<std::unique_ptr<Char[]>> _kept;
};

// Collects what is written, first on the stack and then in chunks of the thread's pool, and appends it
// to the text in one piece at Flush, so that a long text is allocated once at its final size, never
// zero-filled or copied while it grows.
template <typename Char> class OutputBuffer {
public:
    explicit OutputBuffer(std::basic_string<Char>& text) : _text(text) {}
    ~OutputBuffer() {
        for (auto& chunk : _chunks)
            _Give(std::move(chunk));
    }
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    // Where to write up to n units, n at most kMaxReserve; Commit then takes the end of what was written.
    Char* Reserve(size_t n) {
        DCHECK(n <= kMaxReserve);
        if (static_cast<size_t>(_limit - _pos) < n)
            _NextChunk();
        return _pos;
    }
    void Commit(Char* end) {
        DCHECK(end >= _pos && end <= _limit);
        _pos = end;
    }

    void Put(char c) {
        Char* p = Reserve(1);
        *p = static_cast<Char>(c);
        _pos = p + 1;
    }
    void PutAscii(const char* s, size_t n) {
        Char* p = Reserve(n);
        for (size_t i = 0; i < n; ++i)
            p[i] = static_cast<Char>(s[i]);
        _pos = p + n;
    }
    template <size_t N> void PutLiteral(const char (&s)[N]) { PutAscii(s, N - 1); }

    // Appends everything written so far to the text; nothing is written after.
    void Flush() {
        const std::basic_string_view<Char> last(_begin, static_cast<size_t>(_pos - _begin));
        if (!_filled.empty()) {
            size_t total = last.size();
            for (const auto& chunk : _filled)
                total += chunk.size();
            _text.reserve(_text.size() + total);
            for (const auto& chunk : _filled)
                _text.append(chunk);
        }
        _text.append(last);
        _filled.clear();
        _begin = _pos = _limit = nullptr;
    }

private:
    static constexpr size_t kFirstChunkUnits = kFirstChunkBytes / sizeof(Char);
    static_assert(kMaxReserve <= ChunkPool<Char>::kChunkUnits);

    void _NextChunk() {
        _filled.emplace_back(_begin, static_cast<size_t>(_pos - _begin));
        _chunks.push_back(_Take());
        _begin = _pos = _chunks.back().get();
        _limit = _begin + ChunkPool<Char>::kChunkUnits;
    }

    std::unique_ptr<Char[]> _Take() {
        return _pool ? _pool->Take() : std::make_unique_for_overwrite<Char[]>(ChunkPool<Char>::kChunkUnits);
    }
    void _Give(std::unique_ptr<Char[]> chunk) noexcept {
        if (_pool)
            _pool->Give(std::move(chunk));
    }

    std::basic_string<Char>& _text;
    ChunkPool<Char>* const _pool = PerThread<ChunkPool<Char>>::Get();
    Char _first[kFirstChunkUnits];
    Char* _begin = _first;
    Char* _pos = _first;
    Char* _limit = _first + kFirstChunkUnits;
    std::vector<std::basic_string_view<Char>> _filled; // what the chunks before the current one hold
    std::vector<std::unique_ptr<Char[]>> _chunks;
};

// Runs write on a buffer over the text and appends what it wrote, also when it throws part way.
template <typename Char, typename Write> void WriteInto(std::basic_string<Char>& text, Write&& write) {
    OutputBuffer<Char> out(text);
    try {
        write(out);
    } catch (...) {
        out.Flush();
        throw;
    }
    out.Flush();
}

template <typename Char> Char* PutUnicodeEscape(Char* p, uint32_t unit) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    *p++ = Char('\\');
    *p++ = Char('u');
    *p++ = Char(kHex[(unit >> 12) & 0xF]);
    *p++ = Char(kHex[(unit >> 8) & 0xF]);
    *p++ = Char(kHex[(unit >> 4) & 0xF]);
    *p++ = Char(kHex[unit & 0xF]);
    return p;
}

template <typename Char> Char* PutAsciiEscape(Char* p, uint32_t c) {
    const char e = kEscapes[c];
    if (e == 'u')
        return PutUnicodeEscape(p, c);
    *p++ = Char('\\');
    *p++ = Char(e);
    return p;
}

// A character from U+0080 up: itself in a wide text, its bytes in UTF-8; surrogates and values above
// U+10FFFF escaped.
wchar_t* PutNonAscii(wchar_t* p, uint32_t c) {
    if (IsSurrogate(c))
        return PutUnicodeEscape(p, c);
    if (c > kMaxCodePoint)
        return PutUnicodeEscape(p, kReplacementCharacter);
    *p++ = static_cast<wchar_t>(c);
    return p;
}

char* PutNonAscii(char* p, uint32_t c) {
    if (c < 0x800) {
        *p++ = static_cast<char>(0xC0 | (c >> 6));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (IsSurrogate(c)) {
        p = PutUnicodeEscape(p, c);
    } else if (c < 0x10000) {
        *p++ = static_cast<char>(0xE0 | (c >> 12));
        *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c <= kMaxCodePoint) {
        *p++ = static_cast<char>(0xF0 | (c >> 18));
        *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        p = PutUnicodeEscape(p, kReplacementCharacter);
    }
    return p;
}

template <typename Char> Char* PutUnits(Char* p, std::wstring_view units) {
    for (const wchar_t w : units) {
        const auto c = static_cast<uint32_t>(w);
        if (c >= 0x80)
            p = PutNonAscii(p, c);
        else if (kEscapes[c] == 0)
            *p++ = static_cast<Char>(c);
        else
            p = PutAsciiEscape(p, c);
    }
    return p;
}

template <typename Char> void PutString(OutputBuffer<Char>& out, std::wstring_view string) {
    std::wstring_view piece = string.substr(0, kStringPieceUnits);
    Char* p = out.Reserve(piece.size() * kMaxUnitsPerCharacter + kQuotes);
    *p++ = Char('"');
    for (;;) {
        p = PutUnits(p, piece);
        string.remove_prefix(piece.size());
        if (string.empty())
            break;
        out.Commit(p);
        piece = string.substr(0, kStringPieceUnits);
        p = out.Reserve(piece.size() * kMaxUnitsPerCharacter + kQuotes);
    }
    *p++ = Char('"');
    out.Commit(p);
}

template <typename Char> void PutInteger(OutputBuffer<Char>& out, int64_t v) {
    char buf[kMaxNumberLength];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.PutAscii(buf, static_cast<size_t>(res.ptr - buf));
}

// The "%#.6g" form of a finite double in the "C" locale, with a 0 after a bare point; returns its end.
char* FormatDouble(char* out, double value) {
    // The digits and exponent of the e-style form decide the layout, as printf's g conversion does.
    char sci[kMaxNumberLength];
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
        *out++ = '-';
    if (exponent < -4 || exponent >= kSignificantDigits) {
        *out++ = digits[0];
        *out++ = '.';
        out = std::copy(digits + 1, digits + kSignificantDigits, out);
        *out++ = 'e';
        *out++ = exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10)
            *out++ = '0';
        out = std::to_chars(out, out + kMaxNumberLength, magnitude).ptr;
    } else if (exponent < 0) {
        *out++ = '0';
        *out++ = '.';
        out = std::fill_n(out, -exponent - 1, '0');
        out = std::copy(digits, digits + kSignificantDigits, out);
    } else {
        const int before = exponent + 1;
        out = std::copy(digits, digits + before, out);
        *out++ = '.';
        if (before == kSignificantDigits)
            *out++ = '0'; // never a bare point: 123456.0, not 123456.
        else
            out = std::copy(digits + before, digits + kSignificantDigits, out);
    }
    return out;
}

template <typename Char> void PutDouble(OutputBuffer<Char>& out, double value) {
    if (!std::isfinite(value)) {
        out.PutLiteral("null");
        return;
    }
    char buf[kMaxNumberLength];
    out.PutAscii(buf, static_cast<size_t>(FormatDouble(buf, value) - buf));
}

template <typename Char> class Writer {
public:
    explicit Writer(OutputBuffer<Char>& out) : _out(out) {}

    void Write(const Value& v) {
        switch (v.GetType()) {
        case ValueType::Literal:
            _WriteLiteral(v.GetLiteral());
            return;
        case ValueType::Object:
            _WriteObject(v);
            return;
        case ValueType::Array:
            _WriteArray(v);
            return;
        case ValueType::Integer:
            PutInteger(_out, v.AsInt64());
            return;
        case ValueType::Double:
            PutDouble(_out, v.AsDouble());
            return;
        case ValueType::String:
            PutString(_out, v.AsString());
            return;
        default:
            _ThrowUndefined();
        }
    }

private:
    [[noreturn]] static void _ThrowUndefined() {
        throw Exception("JSON value undefined: cannot generate text representation");
    }

    void _WriteLiteral(Literal literal) {
        switch (literal) {
        case Literal::Null:
            _out.PutLiteral("null");
            return;
        case Literal::False:
            _out.PutLiteral("false");
            return;
        case Literal::True:
            _out.PutLiteral("true");
            return;
        default:
            _ThrowUndefined();
        }
    }

    void _WriteObject(const Value& v) {
        _out.Put('{');
        bool first = true;
        v.ForEachItem([&](const std::wstring& key, const Value& member) {
            if (!first)
                _out.Put(',');
            first = false;
            PutString(_out, key);
            _out.Put(':');
            Write(member);
        });
        _out.Put('}');
    }

    void _WriteArray(const Value& v) {
        _out.Put('[');
        const size_t n = v.Size();
        for (size_t i = 0; i < n; ++i) {
            if (i)
                _out.Put(',');
            Write(v.ConstItem(i));
        }
        _out.Put(']');
    }

    OutputBuffer<Char>& _out;
};

} // namespace

void EscapeString(std::wstring& text, std::wstring_view string) {
    WriteInto(text, [&](OutputBuffer<wchar_t>& out) { PutString(out, string); });
}

void AppendDouble(std::wstring& text, double value) {
    WriteInto(text, [&](OutputBuffer<wchar_t>& out) { PutDouble(out, value); });
}

std::wstring& Value::ToText(std::wstring& text) const {
    WriteInto(text, [&](OutputBuffer<wchar_t>& out) { Writer<wchar_t>(out).Write(*this); });
    return text;
}

std::string& Value::ToUtf8Text(std::string& text) const {
    WriteInto(text, [&](OutputBuffer<char>& out) { Writer<char>(out).Write(*this); });
    return text;
}

} // namespace JSON
