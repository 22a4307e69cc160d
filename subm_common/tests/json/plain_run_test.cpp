#include "json/plain_run.h"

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
    std::vector<wchar_t> out(text.size() + 1, L'?');
    const size_t count = widen(text.data(), text.data() + text.size(), out.data());
    return std::to_wstring(count) + L":" + std::wstring(out.data(), count);
}

std::wstring Expected(const std::string& run) {
    return std::to_wstring(run.size()) + L":" + std::wstring(run.begin(), run.end());
}

// Each byte that ends a run, at every position within and around a block of sixteen.
TEST(JsonPlainRun, EveryFormStopsAtTheFirstSpecialByte) {
    const char kStops[] = {'"', '\\', '\x1F', '\x00', '\x80', '\xC3', '\xFF', '\n'};
    const std::string plain = "abcdefghijklmnopqrstuvwxyz0123456789 !#$%&'()*+,-./:;<=>?@[]^_`{|}~\x7F";
    for (const Form& form : kForms) {
        for (size_t at = 0; at < 40; ++at) {
            for (const char stop : kStops) {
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

} // namespace
