/*
 * These tests fix the contract of the JSON value: how setters change its type, how access by key
 * or index creates parts, and when reading throws or falls back to a default. Mutable access turns
 * an undefined value into an object or array and adds what is missing, while const access adds
 * nothing and reports the failure. Error texts are compared word for word, so rewording one breaks
 * a test. A separate table checks the key comparison that decides the order in which members are
 * visited.
 */
#include "json/value.h"

#include "json/key_order.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

using JSON::Literal;
using JSON::Value;
using JSON::ValueType;

// Runs f and gives the text of the JSON::Exception it throws, or "no exception".
template <typename F> std::string ThrownText(F f) {
    try {
        f();
    } catch (const JSON::Exception& e) {
        return e.what();
    }
    return "no exception";
}

// The semicolon after each key keeps the boundaries visible: "a" then "ab" gives "a;ab;", which no
// other split of those letters gives.
std::wstring KeysInOrder(const Value& v) {
    std::wstring keys;
    v.ForEachItem([&](const std::wstring& key, const Value&) { keys += key + L";"; });
    return keys;
}

TEST(JsonValue, NewAndResetValueIsUndefined) {
    Value v;
    EXPECT_EQ(v.GetType(), ValueType::Undefined);
    v.Item(L"a").Item(2).SetString(L"x");
    // Reset has to drop the nested members as well as the type. Otherwise the later Item(L"b")
    // would find the old "a" and count two members instead of one.
    v.Reset();
    EXPECT_EQ(v.GetType(), ValueType::Undefined);
    EXPECT_EQ(v.GetLiteral(), Literal::None);
    EXPECT_EQ(ThrownText([&] { v.ItemCount(); }), "access object{} item count for non-object object");
    Value fresh;
    v.Item(L"b"); // becomes an object with one member again, as a fresh value would
    fresh.Item(L"b");
    EXPECT_EQ(v.ItemCount(), fresh.ItemCount());
}

TEST(JsonValue, SettersReplaceTypeAndPayload) {
    Value v;
    v.SetBool(true);
    EXPECT_EQ(v.GetType(), ValueType::Literal);
    EXPECT_EQ(v.GetLiteral(), Literal::True);
    v.SetBool(false);
    EXPECT_EQ(v.GetLiteral(), Literal::False);
    v.SetString(L"text");
    v.SetInt(-5);
    EXPECT_EQ(v.GetType(), ValueType::Integer);
    // The earlier text must not be reachable once the value has become an integer.
    EXPECT_EQ(ThrownText([&] { v.AsString(); }), "access 'wstring' value for non-string object");
    v.SetString(L"again");
    EXPECT_EQ(v.AsString(), L"again");
    // All 32 bits set must stay 4294967295 in the 64-bit payload; widening through a signed int
    // would give -1.
    v.SetUInt(0xFFFFFFFFu);
    EXPECT_EQ(v.AsInt64(), 4294967295LL);
    v.SetInt(-1);
    EXPECT_EQ(v.AsInt64(), -1);
    // A null pointer is accepted and stored as an empty string.
    v.SetString(static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(v.AsString(), L"");
}

TEST(JsonValue, SetArrayKeepsElementsAndRefusesOtherTypes) {
    Value v;
    v.SetArray();
    EXPECT_EQ(v.Size(), 0u);
    v.Item(1).SetInt(7);
    // On a value that is already an array this call changes nothing, so callers may repeat it
    // without losing elements. On an Undefined value it makes an empty array, and on other types,
    // as with the integer below, it throws and leaves the content alone.
    v.SetArray();
    EXPECT_EQ(v.Size(), 2u);
    EXPECT_EQ(v.ConstItem(1).AsInt(), 7);
    Value i;
    i.SetInt(3);
    EXPECT_EQ(ThrownText([&] { i.SetArray(); }), "invalid set type attempt; object already has another type");
    EXPECT_EQ(i.AsInt(), 3);
}

TEST(JsonValue, ItemByKeyAddsOnceAndRefusesNonObjects) {
    Value v;
    Value& a = v.Item(L"k");
    a.SetInt(1);
    // The wide literal and the std::wstring reach the same member. The equal address shows that
    // the second call found it and did not add or replace it.
    EXPECT_EQ(&v.Item(std::wstring(L"k")), &a);
    EXPECT_EQ(v.ItemCount(), 1u);
    Value arr;
    arr.SetArray();
    EXPECT_EQ(ThrownText([&] { arr.Item(L"k"); }), "access object{} item for non-object object");
    // The refused call must not have turned the array into an object.
    EXPECT_EQ(arr.GetType(), ValueType::Array);
}

TEST(JsonValue, ItemByIndexGrowsArrayWithUndefined) {
    Value v;
    // Index 3 on an Undefined value makes an array of four, with 0 to 2 left Undefined.
    v.Item(3).SetInt(9);
    ASSERT_EQ(v.Size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(v.ConstItem(i).GetType(), ValueType::Undefined);
    EXPECT_EQ(v.ConstItem(3).AsInt(), 9);
    Value s;
    s.SetString(L"x");
    EXPECT_EQ(ThrownText([&] { s.Item(0); }), "access array[] element for non-array object");
    // Only the mutable Item grows the array. ConstItem refuses the index just past the end and a
    // negative one with the same message.
    EXPECT_EQ(ThrownText([&] { v.ConstItem(4); }), "index out of array bounds in array[] element access");
    EXPECT_EQ(ThrownText([&] { v.ConstItem(-1); }), "index out of array bounds in array[] element access");
}

TEST(JsonValue, ConstItemByKeyErrors) {
    Value v;
    // The type is checked before the key, so an Undefined value reports a wrong type and not a
    // missing key.
    EXPECT_EQ(ThrownText([&] { v.ConstItem(L"a"); }), "access object{} item for non-object object");
    v.Item(L"a").SetInt(1);
    EXPECT_EQ(ThrownText([&] { v.ConstItem(L"b"); }), "key not found in object{} for item access");
    EXPECT_EQ(v.ConstItem(L"a").AsInt(), 1);
    // An absent key is an ordinary result for FindItem, which returns null, but an error for
    // ConstItem. On a value that is not an object both throw.
    EXPECT_EQ(v.FindItem(L"b"), nullptr);
    EXPECT_EQ(v.FindItem(L"a"), &v.ConstItem(L"a"));
    Value i;
    i.SetInt(1);
    EXPECT_EQ(ThrownText([&] { i.FindItem(L"a"); }), "access object{} item for non-object object");
    EXPECT_EQ(ThrownText([&] { i.ForEachItem([](const std::wstring&, const Value&) {}); }),
              "enumerate object{} items for non-object object");
    EXPECT_EQ(ThrownText([&] { i.Size(); }), "access array[] size for non-array object");
}

TEST(JsonValue, ForEachItemVisitsInUtf16Order) {
    Value v;
    v.Item(L"b").SetInt(1);
    v.Item(L"a").SetInt(2);
    v.Item(L"B").SetInt(3);
    EXPECT_EQ(KeysInOrder(v), L"B;a;b;");
}

// Comparing whole wchar_t values would put 0x1F600 last, after 0xFFFF. The keys are added out of
// order so that insertion order cannot pass for sorting.
TEST(JsonValue, KeysAboveBmpSortAsSurrogatePairs) {
    // U+1F600 is D83D DE00 in UTF-16: after U+D7FF, before U+E000 and U+FFFF.
    const std::wstring emoji(1, wchar_t(0x1F600));
    Value v;
    v.Item(std::wstring(1, wchar_t(0xFFFF))).SetInt(1);
    v.Item(emoji).SetInt(2);
    v.Item(std::wstring(1, wchar_t(0xE000))).SetInt(3);
    v.Item(std::wstring(1, wchar_t(0xD7FF))).SetInt(4);
    v.Item(L"ab").SetInt(5);
    v.Item(L"a").SetInt(6);
    const std::wstring expected = L"a;ab;" + std::wstring(1, wchar_t(0xD7FF)) + L";" + emoji + L";" +
                                  std::wstring(1, wchar_t(0xE000)) + L";" + std::wstring(1, wchar_t(0xFFFF)) +
                                  L";";
    EXPECT_EQ(KeysInOrder(v), expected);
}

// Two keys where less must come strictly before greater.
struct KeyPair {
    std::wstring less;
    std::wstring greater;
};

class JsonKeyOrder : public testing::TestWithParam<KeyPair> {};

// An ordered container needs a strict order: a pair may hold in one direction only, and a key is
// never less than itself.
TEST_P(JsonKeyOrder, OrdersByUtf16Units) {
    const JSON::Utf16KeyLess less;
    EXPECT_TRUE(less(GetParam().less, GetParam().greater));
    EXPECT_FALSE(less(GetParam().greater, GetParam().less));
    EXPECT_FALSE(less(GetParam().less, GetParam().less));
}

// Builds strings from raw codes, which allows an embedded 0 that a literal passed as a pointer
// would cut off.
std::wstring Chars(std::initializer_list<uint32_t> codes) {
    std::wstring text;
    for (const uint32_t c : codes)
        text.push_back(static_cast<wchar_t>(c));
    return text;
}

// U+1F600 and U+1F601 share the high unit D83D, so the low units DE00 and DE01 decide. U+10000 and
// U+10FFFF already differ in the high unit, D800 against DBFF. In the last row the first key is a
// prefix of the second and sorts first, even though the extra character is 0.
INSTANTIATE_TEST_SUITE_P(Table, JsonKeyOrder,
                         testing::Values(KeyPair{L"", L"a"}, KeyPair{L"a", L"b"}, KeyPair{L"ab", L"abc"},
                                         KeyPair{L"B", L"a"}, KeyPair{L"ab", L"b"},
                                         KeyPair{L"x\u0416", L"x\uFFFF"},
                                         KeyPair{Chars({'x', 0xD7FF}), Chars({'x', 0x1F600})},
                                         KeyPair{Chars({'x', 0x1F600}), Chars({'x', 0xE000})},
                                         KeyPair{Chars({0x1F600}), Chars({0x1F601})},
                                         KeyPair{Chars({0x1F600, 'a'}), Chars({0x1F600, 'b'})},
                                         KeyPair{Chars({0x10000}), Chars({0x10FFFF})},
                                         KeyPair{Chars({0x1F600}), Chars({0x1F600, 0})}));

TEST(JsonValue, TypedReadsCheckRange) {
    Value v;
    // 2147483648 is one more than the largest int but fits unsigned int; 4294967296 below is one
    // more than the largest unsigned int.
    v.SetInt64(2147483648LL);
    EXPECT_EQ(ThrownText([&] { v.AsInt(); }), "overflow 'signed int' value");
    EXPECT_EQ(v.AsUInt(), 2147483648u);
    v.SetInt64(-1);
    EXPECT_EQ(ThrownText([&] { v.AsUInt(); }), "overflow 'unsigned int' value");
    v.SetInt64(4294967296LL);
    EXPECT_EQ(ThrownText([&] { v.AsUInt(); }), "overflow 'unsigned int' value");
    v.SetDouble(1.5);
    // A double is not cut down to an integer, even where it would fit, and the string "1" is not
    // read as a number.
    EXPECT_EQ(ThrownText([&] { v.AsInt(); }), "access 'int' value for object with another type");
    EXPECT_EQ(ThrownText([&] { v.AsUInt(); }), "access 'unsigned int' value for object with another type");
    EXPECT_EQ(ThrownText([&] { v.AsInt64(); }), "access 'int64_t' value for object with another type");
    v.SetString(L"1");
    EXPECT_EQ(ThrownText([&] { v.AsDouble(); }), "access 'double' value for object with another type");
    EXPECT_EQ(ThrownText([&] { v.AsBool(); }), "access numeric value for object with another type");
}

// Where the As functions throw, these getters return the caller's default, and that covers a
// missing key, another type and a number out of range.
TEST(JsonValue, GettersFallBackToDefault) {
    Value v;
    v.Item(L"big").SetInt64(2147483648LL);
    v.Item(L"minus").SetInt(-1);
    v.Item(L"half").SetDouble(1.5);
    v.Item(L"seven").SetInt(7);
    v.Item(L"null");
    v.Item(L"text").SetString(L"true");
    v.Item(L"zero").SetDouble(0.0);
    v.Item(L"nan").SetDouble(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(v.GetInt(L"big", 42), 42);
    EXPECT_EQ(v.GetUInt(L"minus", 42u), 42u);
    EXPECT_EQ(v.GetInt64(L"half", 42), 42);
    // An integer is accepted where a double is asked for, but not the reverse: "half" gives the
    // default as an int64_t.
    EXPECT_EQ(v.GetDouble(L"seven", 0.0), 7.0);
    EXPECT_EQ(v.GetFloat(std::wstring(L"half"), 0.0f), 1.5f);
    EXPECT_EQ(v.GetFloat(L"missing", 2.5f), 2.5f);
    // The text "true" is not read as a boolean. Asking with both defaults shows that each one
    // comes back unchanged.
    EXPECT_TRUE(v.GetBool(L"text", true));
    EXPECT_FALSE(v.GetBool(L"text", false));
    // A double counts as true when it differs from zero, which makes 0.0 false and NaN true,
    // whatever the default is.
    EXPECT_FALSE(v.GetBool(L"zero", true));
    EXPECT_TRUE(v.GetBool(L"nan", false));
    EXPECT_EQ(v.GetString(L"text", L"d"), L"true");
    EXPECT_EQ(v.GetString(L"seven", L"d"), L"d");
    EXPECT_EQ(v.GetValue(L"seven", Value()).AsInt(), 7);
    EXPECT_EQ(v.GetValue(L"missing", Value()).GetType(), ValueType::Undefined);
    // An Undefined member is another type: the default.
    EXPECT_EQ(v.GetInt(L"null", 5), 5);
}

// A wrong container type is no error here, unlike with ConstItem and FindItem.
TEST(JsonValue, GettersOnNonObjectsGiveDefault) {
    Value arr, str, undef;
    arr.SetArray();
    str.SetString(L"s");
    for (const Value* v : {&arr, &str, &undef}) {
        EXPECT_EQ(v->GetInt(L"a", 3), 3);
        EXPECT_EQ(v->GetString(std::wstring(L"a"), L"d"), L"d");
        EXPECT_TRUE(v->GetBool(L"a", true));
    }
}

TEST(JsonValue, CopyIsDeep) {
    Value a;
    a.Item(L"x").Item(0).SetString(L"deep");
    Value b(a);
    // The change is made two levels down, where a copy that shared its nested parts would alter a
    // as well.
    b.Item(L"x").Item(0).SetString(L"changed");
    EXPECT_EQ(a.ConstItem(L"x").ConstItem(0).AsString(), L"deep");
    Value c;
    c = b;
    Value& same = c;
    c = same; // assignment to itself keeps the value
    EXPECT_EQ(c.ConstItem(L"x").ConstItem(0).AsString(), L"changed");
}

// A member or element moved over the value that holds it: the value takes the part's content.
TEST(JsonValue, MoveAssignFromOwnPartKeepsThePart) {
    Value object;
    object.Item(L"inner").Item(L"text").SetString(L"a text longer than any inline room");
    object.Item(L"other").SetInt(1);
    // The source lives inside the destination, so clearing the destination first would destroy the
    // content before it is taken. The long texts need memory of their own in common string
    // implementations, which makes such a mistake easier to notice. "other" disappears with the
    // old object, leaving one member.
    object = std::move(object.Item(L"inner"));
    EXPECT_EQ(object.ItemCount(), 1u);
    EXPECT_EQ(object.ConstItem(L"text").AsString(), L"a text longer than any inline room");
    Value array;
    array.Item(1).Item(0).SetString(L"another text longer than inline room");
    // Element 1 is itself an array of one string, so the size falls from 2 to 1 and the Undefined
    // element 0 is gone.
    array = std::move(array.Item(1));
    EXPECT_EQ(array.Size(), 1u);
    EXPECT_EQ(array.ConstItem(0).AsString(), L"another text longer than inline room");
}

TEST(JsonValue, ExceptionKeepsFirst255Characters) {
    const std::string text(300, 'x');
    JSON::Exception e(text);
    EXPECT_EQ(std::string(e.what()), std::string(255, 'x'));
    // Copying an exception must keep the shortened text, since throwing and catching by value both
    // may copy it.
    JSON::Exception copy = e;
    EXPECT_EQ(std::string(copy.what()), std::string(255, 'x'));
}

} // namespace
