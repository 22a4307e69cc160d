/*
 * Exercises ecw_Create and ecw_Destroy from outside: a configured instance that runs a frame,
 * option words that must give null, pointers that must be ignored, and several threads at once.
 * Each successful create is paired with a destroy, since the wrapper owns the blocks until then.
 */
#include "ec_wrapper.h"

#include "options/option_word.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Words = std::vector<std::string>;

TEST(EcwCreate, MakesAConfiguredInstance) {
    aec_Instance* instance = ecw_Create(Words{"-uwb", "-fpSin", "-fpRin", "-fpSout", "-echoSupp7"});
    ASSERT_NE(instance, nullptr);
    const aec_Params* params = aec_GetParams(instance);
    ASSERT_NE(params, nullptr);
    // The rate and frame follow from -uwb: 960 samples at 48000 Hz are 20 ms, so the buffers below
    // hold exactly one frame.
    EXPECT_EQ(params->working.row.rate, 48000);
    EXPECT_EQ(params->working.row.frame, 960);
    EXPECT_EQ(aec::GetField(params->config.options, aec::kEchoSupp), 7u);
    EXPECT_EQ(params->working.partitions, 13);
    std::vector<float> in(960, 0.25f), out(960, 1.0f);
    EXPECT_EQ(aec_Process(instance, in.data(), in.data(), out.data()), 1);
    ecw_Destroy(instance);
}

struct FailCase {
    const char* name;
    Words words;
};

// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes.
void PrintTo(const FailCase& c, std::ostream* os) {
    *os << c.name;
}

class EcwCreateFails : public testing::TestWithParam<FailCase> {};

// Nothing stays allocated: the leak checker of the sanitizer build would report it.
TEST_P(EcwCreateFails, GivesNone) {
    EXPECT_EQ(ecw_Create(GetParam().words), nullptr);
}

// Each word replaces the whole option word: -opt6 leaves the value 6, and -opt600000000000 sets
// just bits 45 and 46.
INSTANTIATE_TEST_SUITE_P(Table, EcwCreateFails,
                         testing::Values(FailCase{"RateModeSix", {"-opt6"}},
                                         FailCase{"RateModeSeven", {"-opt7"}},
                                         FailCase{"SinFormatThree", {"-opt600000000000"}}),
                         [](const auto& info) { return info.param.name; });

TEST(EcwDestroy, IgnoresNoneAndStrangers) {
    ecw_Destroy(nullptr);
    alignas(8) unsigned char stranger[64] = {};
    // The pointer serves only as a lookup key, so a buffer that is no instance is neither read nor
    // freed.
    ecw_Destroy(reinterpret_cast<aec_Instance*>(stranger));
    aec_Instance* instance = ecw_Create(Words{});
    ASSERT_NE(instance, nullptr);
    ecw_Destroy(instance);
    ecw_Destroy(instance); // already gone: left alone
}

TEST(EcwCreate, ServesThreadsAtOnce) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            // Four threads make 80 instances in all, with inserts and erases of the shared
            // registry interleaved.
            for (int i = 0; i < 20; ++i) {
                aec_Instance* instance = ecw_Create(Words{"-wb"});
                ASSERT_NE(instance, nullptr);
                ecw_Destroy(instance);
            }
        });
    for (std::thread& t : threads)
        t.join();
}

} // namespace
