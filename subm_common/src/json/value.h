#pragma once

#include "json/json_exception.h"
#include "json/key_order.h"
#include "json/node_storage.h"

#include <atomic>
#include <concepts>
#include <cstdint>
#include <memory>
#include <new>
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
    Value() noexcept : _int64(0) {}
    Value(const Value& other);
    Value(Value&& other) noexcept { _MoveFrom(other); }
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value() { _DestroyPayload(); }

    void Reset();
    ValueType GetType() const { return static_cast<ValueType>(_type); }
    Literal GetLiteral() const { return static_cast<Literal>(_literal); }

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
    friend class SharedTexts;
    friend class KeyMemo;
    struct Member;
    struct SharedText;
    class TextRef;
    struct ObjectData;
    using Members = std::vector<Member, NodeAllocator<Member>>;
    using Elements = std::vector<Value, NodeAllocator<Value>>;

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

    // The payload of the current type: made empty for a type taken on, ended before the type changes.
    void _ConstructPayload(ValueType type);
    void _DestroyPayload() noexcept {
        if (_type >= static_cast<uint8_t>(ValueType::Object))
            _DestroyHeldPayload();
    }
    void _DestroyHeldPayload() noexcept;
    void _MoveFrom(Value& other) noexcept;
    void _CopyFrom(const Value& other);
    void _BecomeType(ValueType type);
    // For the builders: an Undefined value takes on a type with an empty payload, or the text.
    void _Become(ValueType type) { _type = static_cast<uint8_t>(type), _ConstructPayload(type); }
    const std::wstring& _BecomeString(std::wstring_view text);
    void _BecomeSharedString(TextRef&& text) noexcept;

    Members& _Members() { return _object.members; }
    const Members& _Members() const { return _object.members; }
    Elements& _Elements() { return _elements; }
    const Elements& _Elements() const { return _elements; }
    bool _HasKeyOrder() const;
    // The stored key order; the const form requires one.
    std::vector<uint32_t>& _KeyOrder();
    const std::vector<uint32_t>& _KeyOrder() const { return *_object.keyOrder; }
    void _OwnString();

    Value& _ItemByKey(std::wstring_view key);
    Value& _ItemByIndex(size_t index);
    const Value& _ConstItemByKey(std::wstring_view key) const;
    const Value& _ConstItemByIndex(size_t index) const;
    const Value* _FindItem(std::wstring_view key) const;
    // Enumeration runs once per member: the checks stay inline, their failures out of line.
    void _CheckEnumerable() const {
        if (GetType() != ValueType::Object)
            _ThrowNotEnumerable();
    }
    const Member& _MemberForEnumeration(uint32_t pos) const;
    [[noreturn]] static void _ThrowNotEnumerable();
    [[noreturn]] static void _ThrowMemberNotFound();
    // The key order to enumerate: the stored one, or its sorted form in scratch while keys wait for sorting.
    const std::vector<uint32_t>& _EnumerationOrder(std::vector<uint32_t>& scratch) const;
    // The key order's length and its entries, from the stored order or from the leading members.
    size_t _OrderSize() const;
    uint32_t _OrderAt(size_t i) const;
    // Writes the key order of the leading members out into a stored order, for changes they cannot express.
    void _WriteOutKeyOrder();
    // Position in the key order of the first key not less than key.
    size_t _LowerBound(std::wstring_view key) const;
    const Member* _FindMember(std::wstring_view key) const;

    // For the builders: a new member at the end, and the index entry for its key once the key is set.
    Member& _AppendMember();
    void _IndexLastMember();
    // For the whole-text reader: the index of all members of an object that has none yet, the same as
    // indexing them one by one and then sorting.
    void _IndexAllMembers();
    // Brings keys indexed out of order into ascending order, a repeated key keeping its last member.
    void _SortKeyOrder();
    // The first sortedCount positions of order are known to have ascending keys, each once.
    static void _SortPositions(const Members& members, std::vector<uint32_t>& order, size_t sortedCount = 1);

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

    // A text that strings and keys of one parse share, counted by its holders; never changed once made.
    struct SharedText {
        explicit SharedText(std::wstring_view from) : text(from) {}
        mutable std::atomic<uint32_t> holders{1};
        const std::wstring text;
    };

    // One holder's claim on a shared text.
    class TextRef {
    public:
        TextRef() = default;
        explicit TextRef(std::wstring_view text) : _text(new SharedText(text)) {}
        TextRef(const TextRef& other) noexcept : _text(other._text) { _Hold(); }
        TextRef(TextRef&& other) noexcept : _text(std::exchange(other._text, nullptr)) {}
        TextRef& operator=(TextRef other) noexcept {
            std::swap(_text, other._text);
            return *this;
        }
        ~TextRef() { _Release(); }

        // A further holder, made while the text is reachable from no other thread (the parse that
        // made it is still running): counted without a locked instruction.
        TextRef CopyUnpublished() const {
            TextRef copy;
            copy._text = _text;
            if (_text)
                _text->holders.store(_text->holders.load(std::memory_order_relaxed) + 1,
                                     std::memory_order_relaxed);
            return copy;
        }

        explicit operator bool() const { return _text != nullptr; }
        const std::wstring& Text() const { return _text->text; }
        // Holders of one shared text give the same.
        const void* Identity() const { return _text; }

    private:
        void _Hold() const noexcept {
            if (_text)
                _text->holders.fetch_add(1, std::memory_order_relaxed);
        }
        void _Release() noexcept {
            if (_text && _text->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
                delete _text;
        }

        const SharedText* _text = nullptr;
    };

    struct ObjectData {
        Members members; // in the order added; an earlier duplicate stays without index entry
        // Member positions in ascending key order; null or empty while the leading members give it.
        std::unique_ptr<std::vector<uint32_t>> keyOrder;
    };

    uint8_t _type = static_cast<uint8_t>(ValueType::Undefined);
    uint8_t _literal = static_cast<uint8_t>(Literal::None);
    // False while keys added by a builder are indexed out of order; reads then sort a copy.
    bool _keyOrderSorted = true;
    // A String whose text is shared (_sharedString) rather than its own (_string).
    bool _stringShared = false;
    // While no key order is stored: the key order is members 0 to _orderedMembers - 1 as they stand
    // (their keys ascend, each once), the usual case of a parsed text and one that costs no index.
    uint32_t _orderedMembers = 0;
    // The payload of _type; numbers are 0 and the other types hold none.
    union {
        int64_t _int64;
        double _double;
        std::wstring _string;
        TextRef _sharedString;
        Elements _elements;
        ObjectData _object;
    };
};

struct Value::Member {
    Member() = default;
    explicit Member(std::wstring_view ownKey) : key(ownKey) {}

    const std::wstring& Key() const { return sharedKey ? sharedKey.Text() : key; }

    std::wstring key;
    // A key text that members of one parse share; when set, it stands in for key.
    TextRef sharedKey;
    Value value;
};

// Takes the payload and leaves other Undefined; this value holds none before.
inline void Value::_MoveFrom(Value& other) noexcept {
    _type = other._type;
    _literal = other._literal;
    _keyOrderSorted = other._keyOrderSorted;
    _stringShared = other._stringShared;
    _orderedMembers = other._orderedMembers;
    switch (static_cast<ValueType>(_type)) {
    case ValueType::Object:
        new (&_object) ObjectData(std::move(other._object));
        break;
    case ValueType::Array:
        new (&_elements) Elements(std::move(other._elements));
        break;
    case ValueType::String:
        if (_stringShared)
            new (&_sharedString) TextRef(std::move(other._sharedString));
        else
            new (&_string) std::wstring(std::move(other._string));
        break;
    case ValueType::Double:
        _double = other._double;
        return;
    default:
        _int64 = other._int64;
        return;
    }
    other.Reset();
}

inline void Value::Reset() {
    _DestroyPayload();
    _type = static_cast<uint8_t>(ValueType::Undefined);
    _literal = static_cast<uint8_t>(Literal::None);
    _keyOrderSorted = true;
    _stringShared = false;
    _orderedMembers = 0;
    _int64 = 0;
}

inline const std::wstring& Value::AsString() const {
    if (_type != static_cast<uint8_t>(ValueType::String))
        throw Exception("access 'wstring' value for non-string object");
    return _stringShared ? _sharedString.Text() : _string;
}

inline bool Value::_HasKeyOrder() const {
    return _object.keyOrder && !_object.keyOrder->empty();
}
inline size_t Value::_OrderSize() const {
    return _HasKeyOrder() ? _object.keyOrder->size() : _orderedMembers;
}
inline uint32_t Value::_OrderAt(size_t i) const {
    return _HasKeyOrder() ? (*_object.keyOrder)[i] : static_cast<uint32_t>(i);
}

inline const Value::Member& Value::_MemberForEnumeration(uint32_t pos) const {
    if (pos >= _object.members.size())
        _ThrowMemberNotFound();
    return _object.members[pos];
}

template <typename F> void Value::ForEachItem(F&& f) const {
    _CheckEnumerable();
    if (!_HasKeyOrder()) {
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
