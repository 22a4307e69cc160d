#pragma once

#include <concepts>
#include <cstdint>
#include <exception>
#include <string_view>

namespace Parse {

// A parser fed one character code at a time, which can stop anywhere and be continued later.
class IGenericCharParser {
public:
    virtual ~IGenericCharParser() = default;
    virtual void Reset() = 0;
    // True while no error has been recorded.
    virtual bool Feed(uint32_t unit) = 0;
    // End of text: the same as feeding 0.
    virtual bool Finish() = 0;
    virtual bool HasError() const = 0;
    virtual bool IsComplete() const = 0;
};

// Feeds the characters of text until the parser refuses one (false) or reports completion (true); at
// the end of the text the result is IsComplete (Finish is not called). An exception from the parser or
// its callback gives false. A template so that a final parser class is called directly.
template <typename P>
requires std::derived_from<P, IGenericCharParser>
bool ParseString(P& parser, std::wstring_view text) {
    try {
        for (const wchar_t c : text) {
            if (!parser.Feed(static_cast<uint32_t>(c)))
                return false;
            if (parser.IsComplete())
                return true;
        }
        return parser.IsComplete();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace Parse
