/*
 * Pins down how audio devices are identified, stored as JSON and listed. Table tests fix the id of
 * a name and the defaults used when reading incomplete JSON. The list tests feed made-up device
 * hints to the input and output listings, except for the last, which asks the real system and
 * therefore checks only what holds on any machine.
 */
#include "media/audio_device.h"

#include "json/parsing_builder.h"
#include "json/value.h"
#include "media/audio_device_lists.h"
#include "support/fixed_device_hints.h"

#include <gtest/gtest.h>

namespace {

using Media::AudioDevice;

// Stored preferences name devices by these ids, so the values themselves are pinned (computed apart
// from this code: FNV-1a 64 over the UTF-16LE bytes, read as signed, absolute value).
struct IdCase {
    // Becomes the suffix of the generated test name, so it must be unique in its table and made of
    // letters, digits or underscores.
    const char* name;
    std::wstring deviceName;
    int64_t id;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type; failures then show the case name instead of raw bytes.
void PrintTo(const IdCase& c, std::ostream* os) {
    *os << c.name;
}

class AudioDeviceIdTable : public testing::TestWithParam<IdCase> {};

TEST_P(AudioDeviceIdTable, IsAbsoluteFnv1aOfUtf16Bytes) {
    EXPECT_EQ(Media::AudioDeviceId(GetParam().deviceName), GetParam().id);
}

// The empty name hashes to the bare FNV offset basis 14695981039346656037, which is
// -3750763034362895579 as a signed number. U+1F3A4 is hashed as the pair D83C DFA4, even where one
// wchar_t holds it whole.
INSTANTIATE_TEST_SUITE_P(Table, AudioDeviceIdTable,
                         testing::Values(IdCase{"Empty", L"", 3750763034362895579},       // hash negative
                                         IdCase{"Mic", L"Mic", 3564925792524791834},      // hash positive
                                         IdCase{"LowerMic", L"mic", 6925369822570992646}, // hash negative
                                         IdCase{"Default", L"Default", 8880416611469090670},
                                         IdCase{"AboveBmpAsSurrogatePair", std::wstring(1, wchar_t(0x1F3A4)),
                                                2724474486606265864}),
                         [](const auto& info) { return info.param.name; });

TEST(AudioDevice, DefaultDeviceOfType) {
    const AudioDevice d(Media::InputDevice);
    EXPECT_EQ(d.Name, L"Default");
    EXPECT_EQ(d.Id, Media::AudioDeviceId(L"Default"));
    EXPECT_EQ(d.DeviceType, Media::InputDevice);
}

TEST(AudioDevice, JsonRoundTrip) {
    const AudioDevice d(L"sysdefault:CARD=PCH", Media::OutputDevice);
    JSON::Value v;
    d.ToJson(v);
    std::wstring text;
    // Compares the exact text, which fixes the order of the keys and the device type being written
    // as a name, not a number.
    EXPECT_EQ(v.ToText(text), L"{\"DeviceType\":\"OutputDevice\",\"Id\":" + std::to_wstring(d.Id) +
                                  L",\"Name\":\"sysdefault:CARD=PCH\"}");
    AudioDevice back;
    back.FromJson(v);
    EXPECT_EQ(back, d);
}

struct ReadCase {
    const char* name;
    std::wstring json;
    int64_t id;
    std::wstring deviceName;
    int32_t type;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class AudioDeviceRead : public testing::TestWithParam<ReadCase> {};

TEST_P(AudioDeviceRead, ReadsWithDefaults) {
    JSON::Value v;
    ASSERT_TRUE(JSON::ParseText(GetParam().json, &v));
    // Starts from a filled device, so a field missing from the JSON must be reset and cannot just
    // keep its old value.
    AudioDevice d(L"stale", Media::OutputDevice);
    // Reading succeeds for every row, even an empty object or an array; such input only yields
    // defaults.
    EXPECT_TRUE(d.FromJson(v));
    EXPECT_EQ(d.Id, GetParam().id);
    EXPECT_EQ(d.Name, GetParam().deviceName);
    EXPECT_EQ(d.DeviceType, GetParam().type);
}

// Type names are matched with case, so "inputdevice" gives 0. A missing Id also gives 0 and is not
// computed from the name.
INSTANTIATE_TEST_SUITE_P(
    Table, AudioDeviceRead,
    testing::Values(ReadCase{"Exact", L"{\"Id\":5,\"Name\":\"Mic\",\"DeviceType\":\"InputDevice\"}", 5,
                             L"Mic", 1},
                    ReadCase{"TypeCaseDiffers", L"{\"Id\":5,\"Name\":\"Mic\",\"DeviceType\":\"inputdevice\"}",
                             5, L"Mic", 0},
                    ReadCase{"NoId", L"{\"Name\":\"Mic\",\"DeviceType\":\"OutputDevice\"}", 0, L"Mic", 2},
                    ReadCase{"Empty", L"{}", 0, L"", 0}, ReadCase{"NotObject", L"[1]", 0, L"", 0}),
    [](const auto& info) { return info.param.name; });

TEST(AudioDeviceLists, DefaultFirstThenDevicesOfTheKind) {
    test::FixedDeviceHints hints({{L"default", true, true},
                                  {L"hw:CARD=PCH,DEV=0", true, true},
                                  {L"mic-only", true, false},
                                  {L"speaker-only", false, true}});
    std::vector<AudioDevice> in, out;
    Media::GetInputDevices(in, hints);
    Media::GetOutputDevices(out, hints);
    // Four hints make three inputs: the Default entry comes first, the hint "default" gets no
    // entry of its own, and the output-only device is left out.
    ASSERT_EQ(in.size(), 3u);
    EXPECT_EQ(in[0], AudioDevice(Media::InputDevice));
    EXPECT_EQ(in[1].Name, L"hw:CARD=PCH,DEV=0");
    EXPECT_EQ(in[2].Name, L"mic-only");
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], AudioDevice(Media::OutputDevice));
    EXPECT_EQ(out[2].Name, L"speaker-only");
    for (const auto& d : out)
        EXPECT_EQ(d.DeviceType, Media::OutputDevice);
}

// Even without hints the list is not empty, so a caller has an entry to choose.
TEST(AudioDeviceLists, NoDevicesGivesDefaultOnly) {
    test::FixedDeviceHints none({});
    std::vector<AudioDevice> in;
    Media::GetInputDevices(in, none);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].Name, L"Default");
    EXPECT_EQ(in[0].DeviceType, Media::InputDevice);
}

TEST(AudioDeviceLists, SameNameSameId) {
    test::FixedDeviceHints twins({{L"USB Audio", true, true}, {L"USB Audio", true, true}});
    std::vector<AudioDevice> in;
    Media::GetInputDevices(in, twins);
    ASSERT_EQ(in.size(), 3u);
    // The id depends on the name alone: both devices stay in the list but cannot be told apart by
    // id.
    EXPECT_EQ(in[1].Id, in[2].Id);
}

TEST(AudioDeviceLists, SystemListStartsWithDefaultAndKeepsNamesWhole) {
    std::vector<AudioDevice> out;
    Media::GetOutputDevices(out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].Name, L"Default");
    for (const auto& d : out) {
        EXPECT_FALSE(d.Name.empty());
        // Hashing the listed name again would expose a name shortened after its id was computed.
        EXPECT_EQ(d.Id, Media::AudioDeviceId(d.Name));
    }
}

} // namespace
