/*
 * Pins down how the desktop's stored records turn into JSON and back, and what they hold when
 * fields are missing or malformed. Most read tests wrap a JSON value in a typed envelope and load
 * it through the record registry, while the round trips write a record with ToJson and load it
 * into a fresh one. Several tests separate three states that are easy to confuse: a newly
 * constructed record, one filled by its defaults or reset call, and one read from JSON with fields
 * absent. The last test goes through a key storage to check typed lookup.
 */
#include "json/parsing_builder.h"
#include "json/value.h"
#include "records/record_types.h"
#include "storage/key_storage.h"
#include "storage/typed_values.h"
#include "text/utf8.h"

#include <cmath>
#include <gtest/gtest.h>
#include <regex>

namespace {

using namespace BrvDesktop;

// Reads a stored envelope's value the way the store loads it: a new record from the registry.
template <typename Stored> std::shared_ptr<Stored> Read(const std::wstring& valueJson) {
    // The null checks are non-fatal, so execution continues after a failure and the return line
    // has to test the pointer again.
    auto stored = Storage::CreateValue<Stored>();
    EXPECT_NE(stored, nullptr);
    JSON::Value envelope;
    EXPECT_TRUE(JSON::ParseText(
        L"{\"type\":\"" + std::wstring(Stored::kTypeId) + L"\",\"value\":" + valueJson + L"}", &envelope));
    // Null means either that no record was created or that FromJson refused the envelope. Tests
    // that expect success may dereference the result directly; those that expect a refusal compare
    // it with null.
    return stored && stored->FromJson(envelope) ? stored : nullptr;
}

template <typename Record> std::wstring Text(const Record& r) {
    JSON::Value v;
    r.ToJson(v);
    std::wstring t;
    return v.ToText(t);
}

TEST(DesktopConfig, MissingPortsReadAsTheirDefaults) {
    // The two ports fall back differently: an absent server port becomes 15351, but an absent RTP
    // port reads as 0, not the 6799 that SetDefaults gives.
    auto c = Read<DesktopConfigValue>(L"{\"ServerJsonPortA\":1234}");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ServerJsonPortA, 1234u);
    EXPECT_EQ(c->ServerJsonPortB, 15351u);
    EXPECT_EQ(c->DesktopRtpPort, 0u);
}

TEST(DesktopConfig, DefaultsOfANewConfiguration) {
    DesktopConfig c;
    c.SetDefaults(L"host", L"user@host");
    // regex_match must cover the whole string, so the id is exactly a hash sign and eight
    // uppercase hex digits.
    EXPECT_TRUE(std::regex_match(c.ClientUniq, std::wregex(L"#[0-9A-F]{8}")));
    EXPECT_EQ(c.AbonentUniq, c.ClientUniq + L".00");
    EXPECT_EQ(c.ClientName, L"host");
    EXPECT_EQ(c.AbonentName, L"user@host");
    EXPECT_EQ(c.ServerJsonPortA, 15351u);
    EXPECT_EQ(c.DesktopRtpPort, 6799u);
    EXPECT_EQ(c.RecordQueueSizeMs, 100u);
    EXPECT_EQ(c.PlaybackQueueSizeMs, 100u);
    EXPECT_FALSE(c.EchoCancellerEnabled);
    // The same host and user names must still give a different id on each call, which alone makes
    // the two records unequal.
    DesktopConfig again;
    again.SetDefaults(L"host", L"user@host");
    EXPECT_NE(again.ClientUniq, c.ClientUniq);
    EXPECT_NE(again, c);
}

TEST(DesktopConfig, RoundTripsEveryField) {
    DesktopConfig c;
    c.SetDefaults(L"h", L"u@h");
    // The target starts default-constructed, so a field lost on the way shows only if its value
    // here differs from that default.
    c.ServerIpAddrA1 = L"10.0.1.1";
    c.ServerIpAddrB2 = L"10.0.2.2";
    c.DesktopIpAddr2 = L"10.0.2.9";
    c.EchoCancellerEnabled = true;
    JSON::Value v;
    c.ToJson(v);
    DesktopConfig back;
    back.FromJson(v);
    EXPECT_EQ(back, c);
}

// Unknown, empty and absent names all fall back to 0 instead of failing the read. In the other
// direction, a number without a name gives empty text.
TEST(Language, NamesAndFallbacks) {
    EXPECT_EQ(Read<UserPreferencesValue>(L"{\"Language\":\"ru_RU\"}")->Language, 1);
    EXPECT_EQ(Read<UserPreferencesValue>(L"{\"Language\":\"de_DE\"}")->Language, 0);
    EXPECT_EQ(Read<UserPreferencesValue>(L"{\"Language\":\"\"}")->Language, 0);
    EXPECT_EQ(Read<UserPreferencesValue>(L"{}")->Language, 0);
    EXPECT_EQ(LanguageToString(7), L"");
}

TEST(UserPreferences, NewRecordHasDefaultDevicesMissingDeviceReadsEmpty) {
    UserPreferences p;
    EXPECT_EQ(p.InputAudioDevice, Media::AudioDevice(Media::InputDevice));
    EXPECT_EQ(p.OutputAudioDevice, Media::AudioDevice(Media::OutputDevice));
    auto read = Read<UserPreferencesValue>(L"{\"Language\":\"en_US\"}");
    EXPECT_EQ(read->InputAudioDevice.Id, 0);
    EXPECT_EQ(read->InputAudioDevice.Name, L"");
    EXPECT_EQ(read->InputAudioDevice.DeviceType, Media::Undefined);
}

// A new record and a reset one differ: the first writes "Off", the second "NotSet", which reads
// back as 255.
TEST(DesktopConnectionState, TestModeNamesAndQueueDefaults) {
    DesktopConnectionState fresh;
    EXPECT_NE(Text(fresh).find(L"\"TestMode\":\"Off\""), std::wstring::npos);
    DesktopConnectionState reset;
    reset.Reset();
    EXPECT_NE(Text(reset).find(L"\"TestMode\":\"NotSet\""), std::wstring::npos);
    auto read = Read<DesktopConnectionStateValue>(L"{\"TestMode\":\"NotSet\",\"ActiveServer\":\"B\"}");
    EXPECT_EQ(read->TestMode, 255);
    EXPECT_EQ(read->ActiveServer, 1);
    EXPECT_EQ(read->RtpQueueParams, (BrevantCommon::RtpQueueParams{30, 15}));
}

// Reading into a used record must not keep its old delays: 60 and 40 become 30 and 15 because the
// JSON has no queue entry.
TEST(DesktopConnectionState, MissingQueueResetsDelaysWhateverWasHeld) {
    DesktopConnectionState s;
    s.RtpQueueParams = {60, 40};
    JSON::Value v;
    ASSERT_TRUE(JSON::ParseText(L"{\"SamplingRate\":48000}", &v));
    s.FromJson(v);
    EXPECT_EQ(s.RtpQueueParams, (BrevantCommon::RtpQueueParams{30, 15}));
    EXPECT_EQ(s.SamplingRate, 48000u);
}

// NaN is unequal to itself, so a record holding one does not even equal itself, and a comparison
// for changes would report one every time.
TEST(DesktopConnectionState, EqualityIncludesFloatsAndNaN) {
    DesktopConnectionState a, b;
    EXPECT_EQ(a, b);
    b.InputGain = 1.5f;
    EXPECT_NE(a, b);
    DesktopConnectionState n;
    n.NominalLevel = std::nanf("");
    EXPECT_FALSE(n == n);
}

TEST(DesktopConnectionState, RoundTrip) {
    DesktopConnectionState s;
    s.ConnectedToServer = true;
    s.ActiveServer = 1;
    s.ActiveServerIpAddr1 = L"10.0.1.2";
    s.ActiveServerRtpPort = 7000;
    s.SamplingRate = 16000;
    s.OutputGain = -3.5f;
    s.TestMode = 4;
    s.Enabled = true;
    s.RtpQueueParams = {50, 20};
    JSON::Value v;
    s.ToJson(v);
    DesktopConnectionState back;
    back.FromJson(v);
    EXPECT_EQ(back, s);
}

// The position is signed, so a window partly off the left edge keeps its X of -20.
TEST(AppWindowProperties, NegativePositionAndDefaults) {
    auto w = Read<AppWindowPropertiesValue>(L"{\"X\":-20}");
    EXPECT_EQ(w->X, -20);
    EXPECT_EQ(w->Y, 100);
    EXPECT_EQ(w->Width, 1200);
    EXPECT_EQ(w->Height, 800);
}

// The flags have opposite values so that swapping them in either direction would be noticed.
TEST(AudioConfig, FlagsRoundTrip) {
    AudioConfig a{true, false};
    JSON::Value v;
    a.ToJson(v);
    AudioConfig back;
    back.FromJson(v);
    EXPECT_EQ(back, a);
}

// One input for the parameterized read; entries is compared only when the read succeeds.
struct LocalDataCase {
    const char* name;
    std::wstring json;
    bool ok;
    size_t entries;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LocalDataCase. Failures then show the case name.
void PrintTo(const LocalDataCase& c, std::ostream* os) {
    *os << c.name;
}

class AbonentsLocalDataRead : public testing::TestWithParam<LocalDataCase> {};

TEST_P(AbonentsLocalDataRead, ReadsOrFails) {
    auto read = Read<AbonentsLocalDataValue>(GetParam().json);
    EXPECT_EQ(read != nullptr, GetParam().ok);
    if (read) {
        EXPECT_EQ(read->Data.size(), GetParam().entries);
    }
}

// A missing array is a valid empty record, but one bad element fails the whole read. Two elements
// with the same Ref collapse into one entry, hence the size of 1. The case names become test
// names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, AbonentsLocalDataRead,
    testing::Values(LocalDataCase{"NotArray", L"{\"AbonentsData\":5}", false, 0},
                    LocalDataCase{"Missing", L"{}", true, 0},
                    LocalDataCase{"NoLocalInfo", L"{\"AbonentsData\":[{\"Ref\":{\"Id\":\"a\"}}]}", false, 0},
                    LocalDataCase{"ElementNotObject", L"{\"AbonentsData\":[1]}", false, 0},
                    LocalDataCase{
                        "DuplicateKeepsLater",
                        L"{\"AbonentsData\":[{\"Ref\":{\"Id\":\"a\"},\"LocalInfo\":{\"OrderIdx\":1}},"
                        L"{\"Ref\":{\"Id\":\"a\"},\"LocalInfo\":{\"OrderIdx\":2}}]}",
                        true, 1}),
    [](const auto& info) { return info.param.name; });

// The group is inserted first but written second: the output order follows the keys, not
// insertion. Members inside each object come out alphabetically, which lets the test compare the
// exact text.
TEST(AbonentsLocalData, JsonFormAndEquality) {
    AbonentsLocalData d;
    d.Data[{BrevantCommon::Group, L"g"}] = {2, true};
    d.Data[{BrevantCommon::Abonent, L"a"}] = {1, false};
    EXPECT_EQ(
        Text(d),
        L"{\"AbonentsData\":[{\"LocalInfo\":{\"IsFavorite\":false,\"OrderIdx\":1},\"Ref\":{\"Id\":\"a\","
        L"\"Type\":\"Abonent\"}},{\"LocalInfo\":{\"IsFavorite\":true,\"OrderIdx\":2},\"Ref\":{\"Id\":\"g\","
        L"\"Type\":\"Group\"}}]}");
    AbonentsLocalData other = d;
    EXPECT_EQ(other, d);
    other.Data[{BrevantCommon::Group, L"g"}].IsFavorite = false;
    EXPECT_NE(other, d);
    // An empty record still writes its array instead of leaving the member out.
    EXPECT_EQ(Text(AbonentsLocalData()), L"{\"AbonentsData\":[]}");
}

// A lookup under the wrong type gives null just as a missing key does, so a caller can't tell the
// two apart from the result.
TEST(TypedValues, GetValueChecksTheTypeId) {
    EnsureRecordTypesRegistered();
    auto storage = Storage::KeyStorage::Create();
    auto config = std::make_shared<DesktopConfigValue>();
    storage->Set(DesktopConfigKey(), config, nullptr);
    EXPECT_NE(Storage::GetValue<DesktopConfigValue>(*storage, DesktopConfigKey()), nullptr);
    EXPECT_EQ(Storage::GetValue<AudioConfigValue>(*storage, DesktopConfigKey()), nullptr);
    EXPECT_EQ(Storage::GetValue<DesktopConfigValue>(*storage, L"missing"), nullptr);
}

} // namespace
