/*
 * Runs each form of the run widener and of the short-text reader over the same texts and compares
 * the results with expectations worked out here from the text. The tables of forms drive the
 * loops, so a form added to a table meets the same cases. The helpers fold a length and its
 * content into one string, so one comparison covers both.
 */
#include "json/plain_run.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using WidenFunction = size_t (*)(const char*, const char*, wchar_t*);

struct Form {
    const char* name;
    WidenFunction widen;
};

const Form kForms[] = {{"plain", JSON::WidenPlainRunPlain}, {"sse2", JSON::WidenPlainRunSse2}};

// The run length and the widened run that a form gives for the text.
std::wstring Widened(WidenFunction widen, const std::string& text) {
    // The extra unit keeps the buffer non-empty for an empty text, and the filler shows up in the
    // result if a form counts a unit it did not write.
    std::vector<wchar_t> out(text.size() + 1, L'?');
    const size_t count = widen(text.data(), text.data() + text.size(), out.data());
    return std::to_wstring(count) + L":" + std::wstring(out.data(), count);
}

// Converts straight from char, which suits ASCII only, so callers pass just the plain part: "abc"
// gives "3:abc".
std::wstring Expected(const std::string& run) {
    return std::to_wstring(run.size()) + L":" + std::wstring(run.begin(), run.end());
}

// Each byte that ends a run, at every position within and around a block of sixteen.
TEST(JsonPlainRun, EveryFormStopsAtTheFirstSpecialByte) {
    const char kStops[] = {'"', '\\', '\x1F', '\x00', '\x80', '\xC3', '\xFF', '\n'};
    const std::string plain = "abcdefghijklmnopqrstuvwxyz0123456789 !#$%&'()*+,-./:;<=>?@[]^_`{|}~\x7F";
    for (const Form& form : kForms) {
        // At 15 the stop is the last byte of the first block, at 16 the first byte of the second.
        for (size_t at = 0; at < 40; ++at) {
            for (const char stop : kStops) {
                // The stop is added as a char, so a NUL counts as one byte; the plain tail makes a
                // form that misses the stop count too far.
                std::string text = plain.substr(0, at) + stop + "tail";
                SCOPED_TRACE(std::string(form.name) + " at " + std::to_string(at) + " stop " +
                             std::to_string(static_cast<unsigned char>(stop)));
                EXPECT_EQ(Widened(form.widen, text), Expected(plain.substr(0, at)));
            }
        }
    }
}

TEST(JsonPlainRun, EveryFormTakesAWholePlainText) {
    for (const Form& form : kForms) {
        for (size_t size = 0; size < 50; ++size) {
            const std::string text(size, 'x');
            SCOPED_TRACE(std::string(form.name) + " size " + std::to_string(size));
            EXPECT_EQ(Widened(form.widen, text), Expected(text));
        }
    }
}

using ShortFunction = JSON::ShortPlainText (*)(const char*, wchar_t*);

struct ShortForm {
    const char* name;
    ShortFunction read;
};

const ShortForm kShortForms[] = {{"plain", JSON::ReadShortPlainTextPlain},
                                 {"sse2", JSON::ReadShortPlainTextSse2}};

// The length found and the bytes kept, as text.
std::string ShortRead(ShortFunction read, const std::string& text, std::wstring& widened) {
    std::vector<wchar_t> out(JSON::kShortTextBytes, L'?');
    const JSON::ShortPlainText found = read(text.data(), out.data());
    widened.assign(out.begin(), out.end());
    char bytes[sizeof found.words];
    std::memcpy(bytes, found.words, sizeof bytes);
    return std::to_string(found.length) + ":" + std::string(bytes, sizeof bytes);
}

// A short string is one that its closing quotation mark ends within the bytes looked at; any other
// byte that ends the plain run, or no end at all, gives none. The bytes are always widened.
TEST(JsonPlainRun, ShortTextIsFoundOnlyWhenAQuotationMarkEndsItInTime) {
    const char kStops[] = {'"', '\\', '\x1F', '\x00', '\x80', '\xC3', '\xFF'};
    const std::string plain = "abcdefghijklmnopqrstuvwxyz";
    for (const ShortForm& form : kShortForms) {
        for (size_t at = 0; at <= JSON::kShortTextBytes; ++at) {
            for (const char stop : kStops) {
                // A quotation mark follows each stop, so a reader that passes over another special
                // byte would wrongly report a short text here.
                const std::string text = plain.substr(0, at) + stop + "\"0123456789abcdef";
                SCOPED_TRACE(std::string(form.name) + " at " + std::to_string(at) + " stop " +
                             std::to_string(static_cast<unsigned char>(stop)));
                std::wstring widened;
                const std::string found = ShortRead(form.read, text, widened);
                const bool isShort = stop == '"' && at < JSON::kShortTextBytes;
                std::string bytes = plain.substr(0, at);
                // With a quotation mark at 3 the result is "3:abc" padded with zero bytes;
                // otherwise the length is kShortTextBytes, which no short text can have, and the
                // bytes are all zero.
                bytes.resize(JSON::kShortTextBytes, '\0');
                EXPECT_EQ(found, isShort ? std::to_string(at) + ":" + bytes
                                         : std::to_string(JSON::kShortTextBytes) + ":" +
                                               std::string(JSON::kShortTextBytes, '\0'));
                std::wstring looked;
                // The stop and what follows it are widened too, through unsigned char so that 0xC3
                // becomes 0x00C3 without sign extension.
                for (size_t i = 0; i < JSON::kShortTextBytes; ++i)
                    looked += static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
                EXPECT_EQ(widened, looked);
            }
        }
    }
}

} // namespace
