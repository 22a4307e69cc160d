#include "json/value.h"

#include <limits>

namespace JSON {
namespace {

constexpr size_t kGrowthStep = 16;

// Raises the capacity to the next multiple of the growth step above count.
void GrowInSteps(std::vector<Value>& items, size_t count) {
    if (items.capacity() <= count)
        items.reserve((count / kGrowthStep + 1) * kGrowthStep);
}

} // namespace

Value& Value::operator=(const Value& other) {
    if (this != &other) {
        Value copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void Value::Reset() {
    _type = ValueType::Undefined;
    _literal = Literal::None;
    _string.clear();
    _keyIndex.clear();
    _members.clear();
    _elements.clear();
    _double = 0.0;
    _int64 = 0;
}

void Value::_BecomeType(ValueType type) {
    if (_type != type) {
        Reset();
        _type = type;
    }
}

void Value::SetString(const std::wstring& text) {
    _BecomeType(ValueType::String);
    _string = text;
}

void Value::SetString(const wchar_t* text) {
    _BecomeType(ValueType::String);
    _string = KeyView(text);
}

void Value::SetInt(int32_t v) {
    SetInt64(v);
}
void Value::SetUInt(uint32_t v) {
    SetInt64(v);
}

void Value::SetInt64(int64_t v) {
    _BecomeType(ValueType::Integer);
    _int64 = v;
}

void Value::SetDouble(double v) {
    _BecomeType(ValueType::Double);
    _double = v;
}

void Value::SetBool(bool v) {
    _BecomeType(ValueType::Literal);
    _literal = v ? Literal::True : Literal::False;
}

void Value::SetArray() {
    if (_type == ValueType::Array)
        return;
    if (_type != ValueType::Undefined)
        throw Exception("invalid set type attempt; object already has another type");
    _type = ValueType::Array;
}

Value& Value::_ItemByKey(std::wstring_view key) {
    if (_type == ValueType::Undefined)
        _type = ValueType::Object;
    else if (_type != ValueType::Object)
        throw Exception("access object{} item for non-object object");
    auto it = _keyIndex.lower_bound(key);
    if (it != _keyIndex.end() && !_keyIndex.key_comp()(key, it->first)) {
        if (it->second >= _members.size())
            throw Exception("object not found in object{} for item access");
        return _members[it->second];
    }
    GrowInSteps(_members, _members.size());
    _members.emplace_back();
    _keyIndex.emplace_hint(it, std::wstring(key), _members.size() - 1);
    return _members.back();
}

Value& Value::_ItemByIndex(size_t index) {
    if (_type == ValueType::Undefined)
        _type = ValueType::Array;
    else if (_type != ValueType::Array)
        throw Exception("access array[] element for non-array object");
    if (index == SIZE_MAX)
        throw Exception("index out of array bounds in array[] element access");
    if (index >= _elements.size()) {
        GrowInSteps(_elements, index);
        _elements.resize(index + 1);
    }
    return _elements[index];
}

const Value& Value::_ConstItemByKey(std::wstring_view key) const {
    if (_type != ValueType::Object)
        throw Exception("access object{} item for non-object object");
    if (_members.empty())
        throw Exception("access item in empty object{}");
    const auto it = _keyIndex.find(key);
    if (it == _keyIndex.end())
        throw Exception("key not found in object{} for item access");
    if (it->second >= _members.size())
        throw Exception("object not found in object{} for item access");
    return _members[it->second];
}

const Value& Value::_ConstItemByIndex(size_t index) const {
    if (_type != ValueType::Array)
        throw Exception("access array[] element for non-array object");
    if (index >= _elements.size())
        throw Exception("index out of array bounds in array[] element access");
    return _elements[index];
}

const Value* Value::_FindItem(std::wstring_view key) const {
    if (_type != ValueType::Object)
        throw Exception("access object{} item for non-object object");
    if (_members.empty())
        return nullptr;
    const auto it = _keyIndex.find(key);
    if (it == _keyIndex.end())
        return nullptr;
    if (it->second >= _members.size())
        throw Exception("object not found in object{} for item access");
    return &_members[it->second];
}

void Value::_CheckEnumerable() const {
    if (_type != ValueType::Object)
        throw Exception("enumerate object{} items for non-object object");
}

const Value& Value::_MemberForEnumeration(size_t pos) const {
    if (pos >= _members.size())
        throw Exception("object not found in object{} for enumeration");
    return _members[pos];
}

size_t Value::Size() const {
    if (_type != ValueType::Array)
        throw Exception("access array[] size for non-array object");
    return _elements.size();
}

size_t Value::ItemCount() const {
    if (_type != ValueType::Object)
        throw Exception("access object{} item count for non-object object");
    return _members.size();
}

const std::wstring& Value::AsString() const {
    if (_type != ValueType::String)
        throw Exception("access 'wstring' value for non-string object");
    return _string;
}

int32_t Value::AsInt() const {
    if (_type != ValueType::Integer)
        throw Exception("access 'int' value for object with another type");
    if (_int64<std::numeric_limits<int32_t>::min() || _int64> std::numeric_limits<int32_t>::max())
        throw Exception("overflow 'signed int' value");
    return static_cast<int32_t>(_int64);
}

uint32_t Value::AsUInt() const {
    if (_type != ValueType::Integer)
        throw Exception("access 'unsigned int' value for object with another type");
    if (_int64<0 || _int64> std::numeric_limits<uint32_t>::max())
        throw Exception("overflow 'unsigned int' value");
    return static_cast<uint32_t>(_int64);
}

int64_t Value::AsInt64() const {
    if (_type != ValueType::Integer)
        throw Exception("access 'int64_t' value for object with another type");
    return _int64;
}

double Value::AsDouble() const {
    if (_type == ValueType::Double)
        return _double;
    if (_type == ValueType::Integer)
        return static_cast<double>(_int64);
    throw Exception("access 'double' value for object with another type");
}

bool Value::AsBool() const {
    switch (_type) {
    case ValueType::Integer:
        return _int64 != 0;
    case ValueType::Double:
        return _double != 0.0; // a NaN is true
    case ValueType::Literal:
        return _literal == Literal::True;
    default:
        throw Exception("access numeric value for object with another type");
    }
}

template <typename T, typename Read>
T Value::_ReadOrDefault(std::wstring_view key, const T& def, Read read) const {
    try {
        const Value* member = _FindItem(key);
        return member ? read(*member) : def;
    } catch (const std::exception&) {
        return def;
    }
}

int32_t Value::_GetInt(std::wstring_view key, int32_t def) const {
    return _ReadOrDefault(key, def, [](const Value& v) { return v.AsInt(); });
}

uint32_t Value::_GetUInt(std::wstring_view key, uint32_t def) const {
    return _ReadOrDefault(key, def, [](const Value& v) { return v.AsUInt(); });
}

int64_t Value::_GetInt64(std::wstring_view key, int64_t def) const {
    return _ReadOrDefault(key, def, [](const Value& v) { return v.AsInt64(); });
}

double Value::_GetDouble(std::wstring_view key, double def) const {
    return _ReadOrDefault(key, def, [](const Value& v) { return v.AsDouble(); });
}

bool Value::_GetBool(std::wstring_view key, bool def) const {
    return _ReadOrDefault(key, def, [](const Value& v) { return v.AsBool(); });
}

std::wstring Value::_GetString(std::wstring_view key, const std::wstring& def) const {
    return _ReadOrDefault(key, def, [](const Value& v) { return v.AsString(); });
}

Value Value::_GetValue(std::wstring_view key, const Value& def) const {
    return _ReadOrDefault(key, def, [](const Value& v) { return v; });
}

} // namespace JSON
