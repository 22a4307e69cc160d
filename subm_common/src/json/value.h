#pragma once

#include "json/json_exception.h"
#include "json/key_order.h"

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace JSON {

enum class ValueType : int32_t {
    Undefined = 0,
    Literal = 1,
    Object = 2,
    Array = 3,
    Integer = 4,
    Double = 5,
    String = 6
};

// The kind of a Literal value; None in a value that is not a literal.
enum class Literal : int32_t { None = 0, Null = 1, False = 2, True = 3 };

class ParsingBuilder;

// One JSON node of any type; objects and arrays own their children by value. Reading a value as the
// wrong type, a missing member or an index out of range throws JSON::Exception; the Get... family
// turns every such failure into the caller's default. Not locked: one thread builds a value, and once
// shared it is only read.
class Value {
public:
    Value() = default;
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    virtual ~Value();

    void Reset();
    ValueType GetType() const { return _type; }
    Literal GetLiteral() const { return _literal; }

    // Setters: a value of another type is reset first.
    void SetString(const std::wstring& text);
    void SetString(const wchar_t* text);
    void SetInt(int32_t v);
    void SetUInt(uint32_t v);
    void SetInt64(int64_t v);
    void SetDouble(double v);
    void SetBool(bool v);
    // An Undefined value becomes an empty Array, an Array keeps its elements; other types throw.
    void SetArray();

    // Member for writing: an Undefined value becomes an Object, a missing key gets a new Undefined
    // member at the end.
    Value& Item(const std::wstring& key) { return _ItemByKey(key); }
    Value& Item(const wchar_t* key) { return _ItemByKey(KeyView(key)); }
    // Element for writing: an Undefined value becomes an Array, which grows to index + 1 elements.
    template <std::integral T> Value& Item(T index) { return _ItemByIndex(IndexFrom(index)); }
    const Value& ConstItem(const std::wstring& key) const { return _ConstItemByKey(key); }
    const Value& ConstItem(const wchar_t* key) const { return _ConstItemByKey(KeyView(key)); }
    template <std::integral T> const Value& ConstItem(T index) const {
        return _ConstItemByIndex(IndexFrom(index));
    }
    // The member, or null when the object has no members or lacks the key; throws on a non-object.
    const Value* FindItem(const std::wstring& key) const { return _FindItem(key); }
    const Value* FindItem(const wchar_t* key) const { return _FindItem(KeyView(key)); }
    Value* FindItem(const std::wstring& key) { return const_cast<Value*>(_FindItem(key)); }
    Value* FindItem(const wchar_t* key) { return const_cast<Value*>(_FindItem(KeyView(key))); }

    // Calls f(key, member) once per member, in ascending key order.
    template <typename F> void ForEachItem(F&& f) const;
    template <typename F> void ForEachItem(F&& f);

    size_t Size() const;      // elements of an Array
    size_t ItemCount() const; // entries of an Object's members, keyless duplicates included

    const std::wstring& AsString() const;
    int32_t AsInt() const;
    uint32_t AsUInt() const;
    int64_t AsInt64() const;
    double AsDouble() const;
    bool AsBool() const;

    // Get-with-default: the member with the key read through the matching As..., or the default on any
    // failure (not an object, missing key, another type, out of range).
    int32_t GetInt(const std::wstring& key, int32_t def) const { return _GetInt(key, def); }
    int32_t GetInt(const wchar_t* key, int32_t def) const { return _GetInt(KeyView(key), def); }
    uint32_t GetUInt(const std::wstring& key, uint32_t def) const { return _GetUInt(key, def); }
    uint32_t GetUInt(const wchar_t* key, uint32_t def) const { return _GetUInt(KeyView(key), def); }
    int64_t GetInt64(const std::wstring& key, int64_t def) const { return _GetInt64(key, def); }
    int64_t GetInt64(const wchar_t* key, int64_t def) const { return _GetInt64(KeyView(key), def); }
    double GetDouble(const std::wstring& key, double def) const { return _GetDouble(key, def); }
    double GetDouble(const wchar_t* key, double def) const { return _GetDouble(KeyView(key), def); }
    float GetFloat(const std::wstring& key, float def) const {
        return static_cast<float>(GetDouble(key, def));
    }
    float GetFloat(const wchar_t* key, float def) const { return static_cast<float>(GetDouble(key, def)); }
    bool GetBool(const std::wstring& key, bool def) const { return _GetBool(key, def); }
    bool GetBool(const wchar_t* key, bool def) const { return _GetBool(KeyView(key), def); }
    std::wstring GetString(const std::wstring& key, const std::wstring& def) const {
        return _GetString(key, def);
    }
    std::wstring GetString(const wchar_t* key, const std::wstring& def) const {
        return _GetString(KeyView(key), def);
    }
    Value GetValue(const std::wstring& key, const Value& def) const { return _GetValue(key, def); }
    Value GetValue(const wchar_t* key, const Value& def) const { return _GetValue(KeyView(key), def); }

    // Appends the compact JSON text of the value (members in ascending key order) and returns the text.
    // An Undefined node anywhere throws; what was appended before it stays.
    std::wstring& ToText(std::wstring& text) const;
    // As ToText, in UTF-8: appends the bytes cmn::ToUtf8 gives for the text ToText writes.
    std::string& ToUtf8Text(std::string& text) const;

private:
    friend class ParsingBuilder;
    template <typename Unit> friend class TextReader;
    struct Member;

    static std::wstring_view KeyView(const wchar_t* key) {
        return key ? std::wstring_view(key) : std::wstring_view();
    }
    template <std::integral T> static size_t IndexFrom(T index) {
        if constexpr (std::is_signed_v<T>) {
            if (index < 0)
                return SIZE_MAX;
        }
        return static_cast<size_t>(index);
    }

    void _BecomeType(ValueType type);
    Value& _ItemByKey(std::wstring_view key);
    Value& _ItemByIndex(size_t index);
    const Value& _ConstItemByKey(std::wstring_view key) const;
    const Value& _ConstItemByIndex(size_t index) const;
    const Value* _FindItem(std::wstring_view key) const;
    void _CheckEnumerable() const;
    const Member& _MemberForEnumeration(uint32_t pos) const;
    // The key order to enumerate: _keyOrder, or its sorted form in scratch while keys wait for sorting.
    const std::vector<uint32_t>& _EnumerationOrder(std::vector<uint32_t>& scratch) const;
    // The key order's length and its entries, from _keyOrder or from the leading members.
    size_t _OrderSize() const { return _keyOrder.empty() ? _orderedMembers : _keyOrder.size(); }
    uint32_t _OrderAt(size_t i) const { return _keyOrder.empty() ? static_cast<uint32_t>(i) : _keyOrder[i]; }
    // Writes the key order of the leading members out into _keyOrder, for changes they cannot express.
    void _WriteOutKeyOrder();
    // Position in the key order of the first key not less than key.
    size_t _LowerBound(std::wstring_view key) const;
    const Member* _FindMember(std::wstring_view key) const;

    // For the builders: a new member at the end, and the index entry for its key once the key is set.
    Member& _AppendMember();
    void _IndexLastMember();
    // Brings keys indexed out of order into ascending order, a repeated key keeping its last member.
    void _SortKeyOrder();
    static void _SortPositions(const std::vector<Member>& members, std::vector<uint32_t>& order);

    // Reads the member with the key through read, or gives the default on any failure.
    template <typename T, typename Read>
    T _ReadOrDefault(std::wstring_view key, const T& def, Read read) const;
    int32_t _GetInt(std::wstring_view key, int32_t def) const;
    uint32_t _GetUInt(std::wstring_view key, uint32_t def) const;
    int64_t _GetInt64(std::wstring_view key, int64_t def) const;
    double _GetDouble(std::wstring_view key, double def) const;
    bool _GetBool(std::wstring_view key, bool def) const;
    std::wstring _GetString(std::wstring_view key, const std::wstring& def) const;
    Value _GetValue(std::wstring_view key, const Value& def) const;

    ValueType _type = ValueType::Undefined;
    Literal _literal = Literal::None;
    // False while keys added by a builder are indexed out of order; reads then sort a copy.
    bool _keyOrderSorted = true;
    // While _keyOrder is empty: the key order is members 0 to _orderedMembers - 1 as they stand (their
    // keys ascend, each once), the usual case of a parsed text and one that costs no index.
    uint32_t _orderedMembers = 0;
    std::wstring _string;
    // A string text that members of one parse share; when set, it stands in for _string.
    std::shared_ptr<const std::wstring> _sharedString;
    std::vector<Member> _members;    // in the order added; an earlier duplicate stays without index entry
    std::vector<uint32_t> _keyOrder; // member positions in ascending key order, or empty as above
    std::vector<Value> _elements;
    double _double = 0.0;
    int64_t _int64 = 0;
};

struct Value::Member {
    const std::wstring& Key() const { return sharedKey ? *sharedKey : key; }

    std::wstring key;
    // A key text that members of one parse share; when set, it stands in for key.
    std::shared_ptr<const std::wstring> sharedKey;
    Value value;
};

inline Value::Value(const Value& other) = default;
inline Value::Value(Value&& other) noexcept = default;
inline Value& Value::operator=(Value&& other) noexcept = default;
inline Value::~Value() = default;

template <typename F> void Value::ForEachItem(F&& f) const {
    _CheckEnumerable();
    if (_keyOrder.empty()) {
        for (uint32_t pos = 0; pos < _orderedMembers; ++pos) {
            const Member& member = _MemberForEnumeration(pos);
            f(member.Key(), member.value);
        }
        return;
    }
    std::vector<uint32_t> scratch;
    for (const uint32_t pos : _EnumerationOrder(scratch)) {
        const Member& member = _MemberForEnumeration(pos);
        f(member.Key(), member.value);
    }
}

template <typename F> void Value::ForEachItem(F&& f) {
    std::as_const(*this).ForEachItem(
        [&](const std::wstring& key, const Value& member) { f(key, const_cast<Value&>(member)); });
}

static_assert(std::is_nothrow_move_constructible_v<Value>);

} // namespace JSON
