#include "json/key_order.h"

#include <cstdint>

namespace JSON {
namespace {

constexpr uint32_t kFirstAboveBmp = 0x10000;

// Yields the UTF-16 code units of a wide text one by one.
class Utf16Units {
public:
    Utf16Units(std::wstring_view text, size_t pos) : _text(text), _pos(pos) {}

    // False at the end of the text.
    bool Next(uint32_t& unit) {
        if (_low != 0) {
            unit = _low;
            _low = 0;
            return true;
        }
        if (_pos == _text.size())
            return false;
        const auto c = static_cast<uint32_t>(_text[_pos++]);
        if (c >= kFirstAboveBmp && c <= 0x10FFFF) {
            unit = 0xD800 + ((c - 0x10000) >> 10);
            _low = 0xDC00 + (c & 0x3FF);
        } else {
            unit = c;
        }
        return true;
    }

private:
    std::wstring_view _text;
    size_t _pos;
    uint32_t _low = 0;
};

} // namespace

int CompareUtf16KeysInFull(std::wstring_view a, std::wstring_view b) noexcept {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    const size_t i = CommonPrefix(a.data(), b.data(), n);
    if (i == n)
        return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    // Below U+10000 a character is its own unit.
    const auto x = static_cast<uint32_t>(a[i]), y = static_cast<uint32_t>(b[i]);
    if (x < kFirstAboveBmp && y < kFirstAboveBmp)
        return x < y ? -1 : 1;
    // Equal characters give equal units: compare units from the first difference on.
    Utf16Units ua(a, i), ub(b, i);
    for (;;) {
        uint32_t x, y;
        const bool hasX = ua.Next(x), hasY = ub.Next(y);
        if (!hasX || !hasY)
            return hasX == hasY ? 0 : hasY ? -1 : 1;
        if (x != y)
            return x < y ? -1 : 1;
    }
}

} // namespace JSON
