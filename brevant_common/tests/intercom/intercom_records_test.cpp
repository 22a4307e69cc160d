/*
 * Pins down the text and JSON forms of the intercom records: the enum name tables, the abonent
 * reference with its ordering, and the partner and conversation records built on it. Parse turns a
 * literal into a JSON value and Text writes one back, so the written form is compared character by
 * character, with members in alphabetical order. Most cases concern input that is missing, unknown
 * or of the wrong kind, where the fallback differs from one member to another.
 */
#include "intercom/intercom_records.h"

#include "json/json_exception.h"
#include "json/parsing_builder.h"
#include "json/value.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

namespace {

using namespace BrevantCommon;

// Unparsable text marks the test as failed and prints the text, but a value is still returned and
// the test continues.
JSON::Value Parse(const std::wstring& text) {
    JSON::Value v;
    EXPECT_TRUE(JSON::ParseText(text, &v)) << cmn::ToUtf8(text);
    return v;
}

std::wstring Text(const JSON::Value& v) {
    std::wstring t;
    return v.ToText(t);
}

// One row of the name tables: value is written as written, and that text reads back as readBack.
// The two numbers differ when value has no name of its own.
struct NameCase {
    const char* name;
    const std::wstring& (*toString)(int32_t);
    int32_t (*fromString)(const std::wstring&);
    int32_t value;
    std::wstring written;
    int32_t readBack;
};

// GoogleTest finds this by argument lookup and prints the row's name instead of a dump of its
// bytes.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class EnumNameTable : public testing::TestWithParam<NameCase> {};

TEST_P(EnumNameTable, WritesAndReadsBack) {
    const NameCase& c = GetParam();
    EXPECT_EQ(c.toString(c.value), c.written);
    // Reads the expected text, not the text just produced, so a fault in writing doesn't hide or
    // cause one in reading.
    EXPECT_EQ(c.fromString(c.written), c.readBack);
}

// Rows outside a table show that the fallback text depends on the table: type 7 gives an empty
// string, peer type 9 gives "None", and server 2 gives "A", which reads back as 0. The names
// become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Tables, EnumNameTable,
    testing::Values(
        NameCase{"TypeGroupByOperator", IntercomAbonentTypeToString, IntercomAbonentTypeFromString, 3,
                 L"GroupByOperator", 3},
        NameCase{"TypeOutsideTable", IntercomAbonentTypeToString, IntercomAbonentTypeFromString, 7, L"", 0},
        NameCase{"VoiceDialog", VoiceStateToString, VoiceStateFromString, 3, L"Dialog", 3},
        NameCase{"StatusConnected", PartnerStatusToString, PartnerStatusFromString, 1, L"NetConnected", 1},
        NameCase{"CellPreAssigned", CellTypeToString, CellTypeFromString, 2, L"PreAssigned", 2},
        NameCase{"CapsWithout", CapsToString, CapsFromString, 1, L"WithoutControl", 1},
        NameCase{"TestNotSet", TestModeToString, TestModeFromString, 255, L"NotSet", 255},
        NameCase{"TestEleven", TestModeToString, TestModeFromString, 11, L"", 0},
        NameCase{"TestTone2All", TestModeToString, TestModeFromString, 10, L"Tone2All", 10},
        NameCase{"PeerDesktop", PeerTypeToString, PeerTypeFromString, 2, L"Desktop", 2},
        NameCase{"PeerOutside", PeerTypeToString, PeerTypeFromString, 9, L"None", 0},
        NameCase{"ServerB", ActiveServerToString, ActiveServerFromString, 1, L"B", 1},
        NameCase{"ServerTwo", ActiveServerToString, ActiveServerFromString, 2, L"A", 0},
        NameCase{"NegativeValue", VoiceStateToString, VoiceStateFromString, -1, L"", 0}),
    [](const auto& info) { return info.param.name; });

TEST(EnumNames, NamesAreCaseSensitive) {
    EXPECT_EQ(PeerTypeFromString(L"desktop"), 0);
    EXPECT_EQ(ActiveServerFromString(L"b"), 0);
    EXPECT_EQ(ActiveServerFromString(L""), 0);
    EXPECT_EQ(IntercomAbonentTypeFromString(L"group"), 0);
    EXPECT_EQ(CapsFromString(L"withcontrol"), 0);
}

TEST(IntercomAbonentRef, ReadsWithDefaults) {
    // One object is reused for all three reads, which also shows that each read replaces what the
    // previous one left.
    IntercomAbonentRef r;
    r.FromJson(Parse(L"{\"Type\":\"GroupByOperator\",\"Id\":\"7\"}"));
    EXPECT_EQ(r.Type, 3);
    EXPECT_EQ(r.Id, L"7");
    // Neither member is converted: the number 2 is not a type name and gives Abonent, and the
    // number 5 gives an empty Id, not "5".
    r.FromJson(Parse(L"{\"Type\":2,\"Id\":5}"));
    EXPECT_EQ(r.Type, Abonent);
    EXPECT_EQ(r.Id, L"");
    // A source that is not an object is accepted here and gives the defaults, whereas PartnerInfo
    // and ConversationInfo throw.
    r.FromJson(Parse(L"[1,2]"));
    EXPECT_EQ(r.Type, Abonent);
}

TEST(IntercomAbonentRef, TypeOutsideTableWritesEmptyAndReadsAbonent) {
    IntercomAbonentRef r{7, L"x"};
    JSON::Value v;
    r.ToJson(v);
    // The number 7 is lost in writing, so a type outside the table doesn't survive a round trip.
    EXPECT_EQ(Text(v), L"{\"Id\":\"x\",\"Type\":\"\"}");
    IntercomAbonentRef back;
    back.FromJson(v);
    EXPECT_EQ(back.Type, Abonent);
}

// Type decides first, so "zzzz" of type Abonent comes before "A" of type Group. Ids of one type
// compare by character code: a prefix comes before the longer id, and "Z" (0x5A) before "a"
// (0x61).
TEST(IntercomAbonentRef, OrderAndEquality) {
    const IntercomAbonentRef groupA{Group, L"A"}, abonentZ{Abonent, L"zzzz"};
    EXPECT_TRUE(abonentZ < groupA);
    EXPECT_TRUE((IntercomAbonentRef{Abonent, L"ab"} < IntercomAbonentRef{Abonent, L"abc"}));
    EXPECT_TRUE((IntercomAbonentRef{Abonent, L"Z"} < IntercomAbonentRef{Abonent, L"a"}));
    EXPECT_FALSE((IntercomAbonentRef{Abonent, L"a"} == IntercomAbonentRef{Group, L"a"}));
    // As an unsigned number -1 is 4294967295, so it sorts after GroupByOperator, which is 3.
    EXPECT_TRUE((IntercomAbonentRef{GroupByOperator, L"z"} < IntercomAbonentRef{-1, L""})); // unsigned Type
    // Above U+FFFF compares as its surrogate pair would: below U+E000.
    EXPECT_TRUE((IntercomAbonentRef{Abonent, std::wstring(1, wchar_t(0x1F600))} <
                 IntercomAbonentRef{Abonent, std::wstring(1, wchar_t(0xE000))}));
}

TEST(ConversationInfo, DefaultCellWritesAllMembers) {
    JSON::Value v;
    ConversationInfo().ToJson(v);
    EXPECT_EQ(Text(v),
              L"{\"PartnerInfo\":{\"Caps\":\"WithoutControl\",\"CellType\":\"Regular\",\"Name\":\"\","
              L"\"Ref\":{\"Id\":\"\",\"Type\":\"Abonent\"}},\"PartnerState\":\"Off\",\"PartnerStatus\":"
              L"\"NetDisconnected\",\"SelfState\":\"Off\"}");
}

TEST(ConversationInfo, RoundTrips) {
    ConversationInfo c;
    // The values differ from the defaults, Caps being 0 where a fresh record has 1, so a member
    // that is dropped on the way shows up.
    c.PartnerInfo = PartnerInfo{{GatewayChannel, L"gw-1"}, L"Gate", 1, 0};
    c.SelfState = 2;
    c.PartnerState = 3;
    c.PartnerStatus = 1;
    JSON::Value v;
    c.ToJson(v);
    ConversationInfo back;
    back.FromJson(v);
    EXPECT_EQ(back.PartnerInfo.Ref, c.PartnerInfo.Ref);
    EXPECT_EQ(back.PartnerInfo.Name, L"Gate");
    EXPECT_EQ(back.PartnerInfo.CellType, 1);
    EXPECT_EQ(back.PartnerInfo.Caps, 0);
    EXPECT_EQ(back.SelfState, 2);
    EXPECT_EQ(back.PartnerState, 3);
    EXPECT_EQ(back.PartnerStatus, 1);
}

// Without Ref the whole partner goes back to its defaults, and even the Name present in the source
// is ignored. The missing states are also reset, so the old SelfState 3 becomes 0.
TEST(ConversationInfo, PartnerWithoutRefIsCleared) {
    ConversationInfo c;
    c.PartnerInfo.Name = L"stale";
    c.SelfState = 3;
    c.FromJson(Parse(L"{\"PartnerInfo\":{\"Name\":\"N\"}}"));
    EXPECT_EQ(c.PartnerInfo.Name, L"");
    EXPECT_EQ(c.PartnerInfo.Caps, 1);
    EXPECT_EQ(c.SelfState, 0);
    EXPECT_EQ(c.PartnerStatus, 0);
}

// The two fallbacks differ: a missing Caps gives 1, the default, but an unknown name goes through
// the name table and gives 0. An empty Ref object is enough for the partner to be accepted.
TEST(PartnerInfo, CapsMissingVersusUnknown) {
    PartnerInfo p;
    ASSERT_TRUE(p.FromJson(Parse(L"{\"Ref\":{}}")));
    EXPECT_EQ(p.Caps, 1);
    ASSERT_TRUE(p.FromJson(Parse(L"{\"Ref\":{},\"Caps\":\"Maybe\"}")));
    EXPECT_EQ(p.Caps, 0);
}

TEST(PartnerInfo, NonObjectSourceThrows) {
    PartnerInfo p;
    EXPECT_THROW(p.FromJson(Parse(L"[]")), JSON::Exception);
    ConversationInfo c;
    EXPECT_THROW(c.FromJson(Parse(L"\"text\"")), JSON::Exception);
}

} // namespace
