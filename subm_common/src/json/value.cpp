#include "json/value.h"

#include <algorithm>
#include <limits>

namespace JSON {
namespace {

constexpr size_t kGrowthStep = 16;

// Raises the capacity to the next multiple of the growth step above count.
template <typename T> void GrowInSteps(std::vector<T>& items, size_t count) {
    if (items.capacity() <= count)
        items.reserve((count / kGrowthStep + 1) * kGrowthStep);
}

bool SameKey(std::wstring_view a, std::wstring_view b) {
    const Utf16KeyLess less;
    return !less(a, b) && !less(b, a);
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
    _keyOrderSorted = true;
    _orderedMembers = 0;
    _string.clear();
    _sharedString.reset();
    _keyOrder.clear();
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
    _sharedString.reset();
    _string = text;
}

void Value::SetString(const wchar_t* text) {
    _BecomeType(ValueType::String);
    _sharedString.reset();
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
    _SortKeyOrder();
    const size_t at = _LowerBound(key);
    if (at < _OrderSize() && !Utf16KeyLess()(key, _members[_OrderAt(at)].Key())) {
        if (_OrderAt(at) >= _members.size())
            throw Exception("object not found in object{} for item access");
        return _members[_OrderAt(at)].value;
    }
    const bool staysOrdered =
        _keyOrder.empty() && _orderedMembers == _members.size() && at == _orderedMembers;
    if (!staysOrdered)
        _WriteOutKeyOrder();
    GrowInSteps(_members, _members.size());
    _members.push_back(Member{std::wstring(key), nullptr, Value()});
    if (staysOrdered) {
        ++_orderedMembers;
        return _members.back().value;
    }
    _keyOrder.insert(_keyOrder.begin() + static_cast<ptrdiff_t>(at),
                     static_cast<uint32_t>(_members.size() - 1));
    return _members.back().value;
}

size_t Value::_LowerBound(std::wstring_view key) const {
    const Utf16KeyLess less;
    size_t low = 0;
    size_t count = _OrderSize();
    while (count > 0) {
        const size_t half = count / 2;
        if (less(_members[_OrderAt(low + half)].Key(), key)) {
            low += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return low;
}

void Value::_WriteOutKeyOrder() {
    if (!_keyOrder.empty() || _orderedMembers == 0)
        return;
    _keyOrder.resize(_orderedMembers);
    for (uint32_t pos = 0; pos < _orderedMembers; ++pos)
        _keyOrder[pos] = pos;
    _orderedMembers = 0;
}

const Value::Member* Value::_FindMember(std::wstring_view key) const {
    if (!_keyOrderSorted) {
        // Positions ascend here, so the last match is the member that holds the key.
        for (auto it = _keyOrder.rbegin(); it != _keyOrder.rend(); ++it) {
            if (*it < _members.size() && SameKey(_members[*it].Key(), key))
                return &_members[*it];
        }
        return nullptr;
    }
    const size_t at = _LowerBound(key);
    if (at == _OrderSize() || Utf16KeyLess()(key, _members[_OrderAt(at)].Key()))
        return nullptr;
    if (_OrderAt(at) >= _members.size())
        throw Exception("object not found in object{} for item access");
    return &_members[_OrderAt(at)];
}

Value::Member& Value::_AppendMember() {
    return _members.emplace_back();
}

void Value::_IndexLastMember() {
    const auto pos = static_cast<uint32_t>(_members.size() - 1);
    if (_keyOrder.empty() && _orderedMembers == pos &&
        (pos == 0 || Utf16KeyLess()(_members[pos - 1].Key(), _members[pos].Key()))) {
        ++_orderedMembers;
        return;
    }
    _WriteOutKeyOrder();
    if (_keyOrderSorted && !_keyOrder.empty()) {
        const std::wstring& last = _members[_keyOrder.back()].Key();
        const std::wstring& key = _members[pos].Key();
        if (Utf16KeyLess()(key, last)) {
            _keyOrderSorted = false;
        } else if (!Utf16KeyLess()(last, key)) {
            _keyOrder.back() = pos; // a repeated key moves to the later member
            return;
        }
    }
    _keyOrder.push_back(pos);
}

void Value::_SortPositions(const std::vector<Member>& members, std::vector<uint32_t>& order) {
    const Utf16KeyLess less;
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return less(members[a].Key(), members[b].Key()); });
    // Of equal keys, stable order leaves the latest member last: keep only that one.
    size_t kept = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i + 1 < order.size() && !less(members[order[i]].Key(), members[order[i + 1]].Key()))
            continue;
        order[kept++] = order[i];
    }
    order.resize(kept);
}

void Value::_SortKeyOrder() {
    if (_keyOrderSorted)
        return;
    _SortPositions(_members, _keyOrder);
    _keyOrderSorted = true;
}

const std::vector<uint32_t>& Value::_EnumerationOrder(std::vector<uint32_t>& scratch) const {
    if (_keyOrderSorted)
        return _keyOrder;
    scratch = _keyOrder;
    _SortPositions(_members, scratch);
    return scratch;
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
    const Member* member = _FindMember(key);
    if (!member)
        throw Exception("key not found in object{} for item access");
    return member->value;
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
    const Member* member = _FindMember(key);
    return member ? &member->value : nullptr;
}

void Value::_CheckEnumerable() const {
    if (_type != ValueType::Object)
        throw Exception("enumerate object{} items for non-object object");
}

const Value::Member& Value::_MemberForEnumeration(uint32_t pos) const {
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
    return _sharedString ? *_sharedString : _string;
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
