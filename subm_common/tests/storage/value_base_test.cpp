/*
 * These tests check how typed values travel to and from JSON envelopes with the members key, type
 * and value, and how new values are made from a registered type id. Most of them run in fixtures
 * that hold a RegisteredTestTypes member, so the type ids used in the envelopes are known while a
 * test body runs. The TypeRegistry tests add ids of their own through static calls, so they remove
 * them again to leave nothing behind for later tests. The refusal rules for envelope text sit in
 * one table that a single parameterized body runs through. The last tests cover the records made
 * for storage operations.
 */
#include "storage/value_base.h"

#include "json/parsing_builder.h"
#include "storage/operation_info.h"
#include "storage/test_records.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

using Storage::ValueBase;

class ValueBaseTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so this member is constructed before
    // the body runs and destroyed after it.
    test::RegisteredTestTypes _types;
};

TEST_F(ValueBaseTest, ToJsonWithoutKeyWritesTypeAndValueOnly) {
    JSON::Value envelope;
    // The expected text has no "stale" member, so ToJson has to replace what the envelope held
    // rather than add to it.
    envelope.Item(L"stale").SetInt(1);
    test::MakeCounter(3, L"x")->ToJson(envelope, nullptr);
    std::wstring text;
    EXPECT_EQ(envelope.ToText(text), L"{\"type\":\"Counter\",\"value\":{\"count\":3,\"note\":\"x\"}}");
}

TEST_F(ValueBaseTest, ToStringWithKeyStartsWithKey) {
    const std::wstring key = L"K\u00e9";
    // The single wide character U+00E9 in the key has to come out as the two UTF-8 bytes C3 A9.
    EXPECT_EQ(test::MakeCounter(3, L"x")->ToString(&key),
              "{\"key\":\"K\xc3\xa9\",\"type\":\"Counter\",\"value\":{\"count\":3,\"note\":\"x\"}}");
}

// ToJson leaves its argument untouched, so a Value of this record has no content to write; the
// next test needs exactly that.
struct EmptyRecord {
    void ToJson(JSON::Value&) const {}
    bool FromJson(const JSON::Value&) { return true; }
};
constexpr wchar_t kEmptyTypeId[] = L"Empty";

TEST_F(ValueBaseTest, ToStringOfUnwritableValueIsEmpty) {
    const Storage::Value<EmptyRecord, kEmptyTypeId> value;
    EXPECT_EQ(value.ToString(nullptr), "");
}

TEST_F(ValueBaseTest, FromJsonComparesTypeExactly) {
    test::CounterValue value;
    JSON::Value envelope;
    // The two envelopes differ only in the case of the first letter of the type, so the type
    // comparison alone decides between refusal and success.
    ASSERT_TRUE(JSON::ParseText(L"{\"type\":\"counter\",\"value\":{\"count\":5}}", &envelope));
    EXPECT_FALSE(value.FromJson(envelope));
    ASSERT_TRUE(JSON::ParseText(L"{\"type\":\"Counter\",\"value\":{\"count\":5}}", &envelope));
    EXPECT_TRUE(value.FromJson(envelope));
    EXPECT_EQ(value.count, 5);
    // "[1]" is valid JSON, so parsing succeeds and the refusal has to come from FromJson, which
    // finds no object.
    ASSERT_TRUE(JSON::ParseText(L"[1]", &envelope));
    EXPECT_FALSE(value.FromJson(envelope));
}

// One row of the table below. When gives is false the test stops before it compares key and count,
// so those rows carry just an empty key and 0.
struct TextCase {
    const char* name;
    std::string text;
    bool gives;
    std::wstring key;
    int32_t count;
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name in its messages
// instead of dumping the bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class CreateFromTextTest : public ::testing::TestWithParam<TextCase> {
protected:
    test::RegisteredTestTypes _types;
};

TEST_P(CreateFromTextTest, GivesValueOnlyForUsableEnvelope) {
    const TextCase& c = GetParam();
    // The preset text makes the row NoKeyGivesEmptyKey meaningful: it passes only if
    // CreateFromText overwrites the key with an empty one.
    std::wstring key = L"unchanged";
    std::unique_ptr<ValueBase> value = ValueBase::CreateFromText(c.text, &key);
    // ASSERT leaves the test on a mismatch, so the lines below do not dereference a null value.
    ASSERT_EQ(value != nullptr, c.gives);
    if (!c.gives)
        return;
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(value->GetTypeId(), L"Counter");
    EXPECT_EQ(dynamic_cast<test::CounterValue&>(*value).count, c.count);
}

// The name of each row becomes part of the test's name, so it has to be unique and made of
// letters, digits or underscores. BytesAfterEnvelope is accepted with key "B" and count 1 although
// more text follows the closing brace. NotUtf8 uses an ordinary literal because a raw string would
// keep \xff as four characters instead of one byte.
INSTANTIATE_TEST_SUITE_P(
    Envelopes, CreateFromTextTest,
    ::testing::Values(
        TextCase{"Complete", R"({"key":"A","type":"Counter","value":{"count":7}})", true, L"A", 7},
        TextCase{"NoKeyGivesEmptyKey", R"({"type":"Counter","value":{"count":2}})", true, L"", 2},
        TextCase{"BytesAfterEnvelope", R"({"key":"B","type":"Counter","value":{"count":1}} trailing)", true,
                 L"B", 1},
        TextCase{"TypeOtherCase", R"({"key":"A","type":"counter","value":{"count":7}})", false, L"", 0},
        TextCase{"TypeMissing", R"({"key":"A","value":{"count":7}})", false, L"", 0},
        TextCase{"TypeEmpty", R"({"key":"A","type":"","value":{"count":7}})", false, L"", 0},
        TextCase{"TypeNotText", R"({"key":"A","type":5,"value":{"count":7}})", false, L"", 0},
        TextCase{"TypeUnregistered", R"({"key":"A","type":"Other","value":{}})", false, L"", 0},
        TextCase{"ValueMissing", R"({"key":"A","type":"Counter"})", false, L"", 0},
        TextCase{"ReaderThrows", R"({"key":"A","type":"Counter","value":{"count":"x"}})", false, L"", 0},
        TextCase{"ReaderRefuses", R"({"key":"A","type":"Label","value":{}})", false, L"", 0},
        TextCase{"NotJson", "{\"key\":", false, L"", 0},
        TextCase{"NotUtf8", "{\"key\":\"\xff\",\"type\":\"Counter\",\"value\":{\"count\":1}}", false, L"", 0},
        TextCase{"NotAnObject", "[]", false, L"", 0}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST_F(ValueBaseTest, CreateFromJsonWithoutKeyOut) {
    JSON::Value envelope;
    ASSERT_TRUE(JSON::ParseText(L"{\"key\":\"A\",\"type\":\"Label\",\"value\":{\"text\":\"t\"}}", &envelope));
    std::unique_ptr<ValueBase> value = ValueBase::CreateFromJson(envelope, nullptr);
    ASSERT_TRUE(value);
    EXPECT_EQ(dynamic_cast<test::LabelValue&>(*value).text, L"t");
}

TEST_F(ValueBaseTest, RoundTripThroughText) {
    // This character lies outside the 16-bit range: it takes four bytes in UTF-8, and two units
    // where wchar_t has 16 bits, so the round trip covers surrogate pairs there.
    const std::wstring key = L"\U0001F600";
    const std::string text = test::MakeCounter(-4, L"n\u00e4")->ToString(&key);
    std::wstring readKey;
    std::unique_ptr<ValueBase> value = ValueBase::CreateFromText(text, &readKey);
    ASSERT_TRUE(value);
    EXPECT_EQ(readKey, key);
    EXPECT_EQ(dynamic_cast<test::CounterValue&>(*value).count, -4);
    EXPECT_EQ(dynamic_cast<test::CounterValue&>(*value).note, L"n\u00e4");
}

TEST(TypeRegistry, SecondRegistrationReplacesFirstAndUnregisterRemoves) {
    // The two factories make values with different type ids, so GetTypeId shows which one ran:
    // "Label" means that the second registration won.
    ValueBase::RegisterType(L"Twice", [] { return std::make_unique<test::CounterValue>(); });
    ValueBase::RegisterType(L"Twice", [] { return std::make_unique<test::LabelValue>(); });
    std::unique_ptr<ValueBase> value = ValueBase::CreateByType(L"Twice");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->GetTypeId(), L"Label");
    ValueBase::UnregisterType(L"Twice");
    EXPECT_FALSE(ValueBase::CreateByType(L"Twice"));
    // The id is already gone here, so this checks that removing an unknown id is accepted.
    ValueBase::UnregisterType(L"Twice");
}

TEST(TypeRegistry, EmptyFactoryCreatesNothing) {
    ValueBase::RegisterType(L"NoFactory", ValueBase::Factory());
    EXPECT_FALSE(ValueBase::CreateByType(L"NoFactory"));
    ValueBase::UnregisterType(L"NoFactory");
}

TEST(OperationInfo, NewRecordsHaveDistinctIds) {
    const Storage::OperationInfoPtr a = Storage::NewOperationInfo();
    const Storage::OperationInfoPtr b = Storage::NewOperationInfo();
    EXPECT_EQ(a->id.size(), 35u);
    EXPECT_NE(a->id, b->id);
    EXPECT_TRUE(a->initiator.empty() && a->operation.empty() && a->details.empty());
}

TEST(OperationInfo, SystemRecordNamesSystemAndOperation) {
    const Storage::OperationInfoPtr op = Storage::NewSystemOperationInfo(L"Test::Write");
    EXPECT_EQ(op->initiator, L"System");
    EXPECT_EQ(op->operation, L"Test::Write");
    EXPECT_TRUE(op->details.empty());
    EXPECT_FALSE(op->id.empty());
}

} // namespace
