/*
 * Holds one JSON value as a tagged payload: the stored type says which union member is alive, and
 * each change of type destroys the old payload before constructing the new one. Object members
 * stay in the order they were added, while lookups go through a separate key order. That order is
 * either implicit, when the first _orderedMembers members already ascend by key, or a vector of
 * member positions. Appending members may leave the vector unsorted; writing access by key then
 * sorts it in place, while const access scans it or sorts a copy. Typed reads throw on a mismatch,
 * and the getters with a default catch that.
 */
#include "json/value.h"

#include "cmn/dcheck.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace JSON {
namespace {

constexpr size_t kGrowthStep = 16;

// Raises the capacity to the next multiple of the growth step above count.
template <typename Items> void GrowInSteps(Items& items, size_t count) {
    // The count is the index about to be filled, so a capacity equal to it is already too small:
    // count 16 with capacity 16 reserves 32, and so does count 20.
    if (items.capacity() <= count)
        items.reserve((count / kGrowthStep + 1) * kGrowthStep);
}

// Key orders up to this length are sorted by insertion: a parsed object's keys are mostly in order
// already, and then few of them move.
constexpr size_t kInsertionSortLimit = 64;

// Every pair of neighbours in the result was compared when the later of the two was put in place.
template <typename Before>
void InsertionSort(std::vector<uint32_t>& items, size_t sortedCount, Before before) {
    // The first sortedCount items are taken as sorted and are not compared with each other again.
    for (size_t i = sortedCount; i < items.size(); ++i) {
        const uint32_t item = items[i];
        size_t j = i;
        for (; j > 0 && before(item, items[j - 1]); --j)
            items[j] = items[j - 1];
        items[j] = item;
    }
}

// Equality uses the same comparison as the ordering, so a linear scan and a binary search agree on
// which keys match.
bool SameKey(std::wstring_view a, std::wstring_view b) {
    return CompareUtf16Keys(a, b) == 0;
}

} // namespace

Value::Value(const Value& other) : _int64(0) {
    _CopyFrom(other);
}

// The copy is complete before this value changes, so an allocation failure leaves it as it was,
// and other may be a part of it.
Value& Value::operator=(const Value& other) {
    if (this != &other) {
        Value copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    if (this != &other) {
        Value taken(std::move(other)); // other may be a part of this value
        Reset();
        _MoveFrom(taken);
    }
    return *this;
}

// Needs an Undefined value, since the payload is constructed over the union without destroying
// anything. The type is set only after the payload exists, so if a copy throws, the value still
// counts as Undefined and nothing half-built is destroyed later.
void Value::_CopyFrom(const Value& other) {
    DCHECK(GetType() == ValueType::Undefined);
    const auto type = static_cast<ValueType>(other._type);
    switch (type) {
    case ValueType::Object: {
        // Members and key order are allocated separately. Building them in a local first means
        // that a failure of the second allocation frees the first, with the union still untouched.
        ObjectData copy{other._object.members, nullptr};
        if (other._object.keyOrder)
            copy.keyOrder = std::make_unique<std::vector<uint32_t>>(*other._object.keyOrder);
        new (&_object) ObjectData(std::move(copy));
        break;
    }
    case ValueType::Array:
        new (&_elements) Elements(other._elements);
        break;
    case ValueType::String:
        if (other._stringShared)
            new (&_sharedString) TextRef(other._sharedString);
        else
            new (&_string) std::wstring(other._string);
        break;
    case ValueType::Double:
        _double = other._double;
        break;
    // Types without a payload of their own land here too; a literal travels in _literal, copied
    // below.
    default:
        _int64 = other._int64;
        break;
    }
    _type = other._type;
    _literal = other._literal;
    _keyOrderSorted = other._keyOrderSorted;
    _stringShared = other._stringShared;
    _orderedMembers = other._orderedMembers;
}

// Constructs the payload only; _type is not changed here and has to be brought in line by the
// caller.
void Value::_ConstructPayload(ValueType type) {
    switch (type) {
    case ValueType::Object:
        new (&_object) ObjectData();
        break;
    case ValueType::Array:
        new (&_elements) Elements();
        break;
    case ValueType::String:
        new (&_string) std::wstring();
        // The flag selects the destructor in _DestroyHeldPayload, so it must match the string form
        // just constructed.
        _stringShared = false;
        break;
    default:
        _int64 = 0;
        break;
    }
}

// Picks the destructor by _type and, for strings, by _stringShared. Both stay as they were, so the
// caller must set a new state before the payload could be used or destroyed a second time.
void Value::_DestroyHeldPayload() noexcept {
    switch (GetType()) {
    case ValueType::Object:
        _object.~ObjectData();
        break;
    case ValueType::Array:
        _elements.~vector();
        break;
    case ValueType::String:
        if (_stringShared)
            _sharedString.~TextRef();
        else
            _string.~basic_string();
        break;
    default:
        break;
    }
}

// A value that already has the type keeps its payload, so a setter then assigns over a live
// object; otherwise the old payload is gone before the new one is built.
void Value::_BecomeType(ValueType type) {
    if (GetType() != type) {
        Reset();
        _Become(type);
    }
}

// _stringShared is not written here, so it must already be false. The type changes only once the
// string exists, which keeps the value Undefined if the allocation throws.
const std::wstring& Value::_BecomeString(std::wstring_view text) {
    DCHECK(GetType() == ValueType::Undefined);
    new (&_string) std::wstring(text);
    _type = static_cast<uint8_t>(ValueType::String);
    return _string;
}

void Value::_BecomeSharedString(TextRef&& text) noexcept {
    DCHECK(GetType() == ValueType::Undefined);
    new (&_sharedString) TextRef(std::move(text));
    _type = static_cast<uint8_t>(ValueType::String);
    _stringShared = true;
}

// The shared text is dropped, not carried over: the result is an empty string, meant for callers
// that assign right after. Constructing an empty string cannot throw, so the union is never left
// without a live member.
void Value::_OwnString() {
    if (_stringShared) {
        _sharedString.~TextRef();
        new (&_string) std::wstring();
        _stringShared = false;
    }
}

void Value::SetString(const std::wstring& text) {
    _BecomeType(ValueType::String);
    _OwnString();
    _string = text;
}

void Value::SetString(const wchar_t* text) {
    _BecomeType(ValueType::String);
    _OwnString();
    _string = KeyView(text);
}

void Value::SetInt(int32_t v) {
    SetInt64(v);
}
// Every uint32_t fits in int64_t, so 4294967295 is kept as that positive number.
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
    _literal = static_cast<uint8_t>(v ? Literal::True : Literal::False);
}

// Unlike the other setters this never replaces content: an array keeps its elements, and only an
// Undefined value may become one.
void Value::SetArray() {
    if (GetType() == ValueType::Array)
        return;
    if (GetType() != ValueType::Undefined)
        throw Exception("invalid set type attempt; object already has another type");
    _Become(ValueType::Array);
}

// Finds the member or adds one, turning an Undefined value into an object first. Adding may move
// the members in memory, so references obtained earlier from this object may no longer hold.
Value& Value::_ItemByKey(std::wstring_view key) {
    if (GetType() == ValueType::Undefined)
        _Become(ValueType::Object);
    else if (GetType() != ValueType::Object)
        throw Exception("access object{} item for non-object object");
    // The binary search below needs a sorted order without repeated keys, which appended members
    // may not have yet.
    _SortKeyOrder();
    const size_t at = _LowerBound(key);
    // The key at the lower bound is not less than the one sought; if the reverse holds too, they
    // are equal.
    if (at < _OrderSize() && !Utf16KeyLess()(key, _object.members[_OrderAt(at)].Key())) {
        if (_OrderAt(at) >= _object.members.size())
            throw Exception("object not found in object{} for item access");
        return _object.members[_OrderAt(at)].value;
    }
    // With keys a and c, adding d lands at 2, the end, so raising the count is enough. Adding b
    // lands at 1: the order is written out as 0, 1, the member is stored at position 2, and the
    // order becomes 0, 2, 1.
    const bool staysOrdered =
        !_HasKeyOrder() && _orderedMembers == _object.members.size() && at == _orderedMembers;
    if (!staysOrdered)
        _WriteOutKeyOrder();
    GrowInSteps(_object.members, _object.members.size());
    _object.members.emplace_back(key);
    if (staysOrdered) {
        ++_orderedMembers;
        return _object.members.back().value;
    }
    std::vector<uint32_t>& order = _KeyOrder();
    order.insert(order.begin() + static_cast<ptrdiff_t>(at),
                 static_cast<uint32_t>(_object.members.size() - 1));
    return _object.members.back().value;
}

// Returns the first place in the key order whose key is not less than the given one, or the
// order's size if there is none; the order must be sorted. For d among a, c, e: c is less, so low
// becomes 2 with one place left; e is not, so the result is 2.
size_t Value::_LowerBound(std::wstring_view key) const {
    const Utf16KeyLess less;
    size_t low = 0;
    size_t count = _OrderSize();
    while (count > 0) {
        const size_t half = count / 2;
        if (less(_object.members[_OrderAt(low + half)].Key(), key)) {
            low += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return low;
}

// Turns the implicit order into an explicit one, so three ordered members give 0, 1, 2. Members
// past the ordered prefix are left out and must be added by the caller. The count is then cleared
// so that only one form is in use.
void Value::_WriteOutKeyOrder() {
    if (_HasKeyOrder() || _orderedMembers == 0)
        return;
    std::vector<uint32_t>& order = _KeyOrder();
    order.resize(_orderedMembers);
    for (uint32_t pos = 0; pos < _orderedMembers; ++pos)
        order[pos] = pos;
    _orderedMembers = 0;
}

// Being const, it cannot sort a pending order and scans it instead, so lookups take linear time
// until a writing access has sorted it.
const Value::Member* Value::_FindMember(std::wstring_view key) const {
    if (!_keyOrderSorted) {
        // Positions ascend here, so the last match is the member that holds the key.
        for (auto it = _KeyOrder().rbegin(); it != _KeyOrder().rend(); ++it) {
            if (*it < _object.members.size() && SameKey(_object.members[*it].Key(), key))
                return &_object.members[*it];
        }
        return nullptr;
    }
    const size_t at = _LowerBound(key);
    if (at == _OrderSize() || Utf16KeyLess()(key, _object.members[_OrderAt(at)].Key()))
        return nullptr;
    if (_OrderAt(at) >= _object.members.size())
        throw Exception("object not found in object{} for item access");
    return &_object.members[_OrderAt(at)];
}

// Created on first use, so an object whose members arrive in ascending key order does without the
// vector.
std::vector<uint32_t>& Value::_KeyOrder() {
    if (!_object.keyOrder) {
        _object.keyOrder = std::make_unique<std::vector<uint32_t>>();
        _object.keyOrder->reserve(_object.members.size());
    }
    return *_object.keyOrder;
}

// The key order does not cover the new member until its key is filled in and _IndexLastMember or
// _IndexAllMembers has run.
Value::Member& Value::_AppendMember() {
    return _object.members.emplace_back();
}

// Needs at least one member, the last with its final key. After a and c, a further d only extends
// the ordered prefix; b gives the order 0, 1, 2 marked unsorted; a second c gives 0, 2, still
// sorted.
void Value::_IndexLastMember() {
    const auto pos = static_cast<uint32_t>(_object.members.size() - 1);
    if (!_HasKeyOrder() && _orderedMembers == pos &&
        (pos == 0 || Utf16KeyLess()(_object.members[pos - 1].Key(), _object.members[pos].Key()))) {
        ++_orderedMembers;
        return;
    }
    _WriteOutKeyOrder();
    if (_keyOrderSorted && _HasKeyOrder()) {
        const std::wstring& last = _object.members[_KeyOrder().back()].Key();
        const std::wstring& key = _object.members[pos].Key();
        if (Utf16KeyLess()(key, last)) {
            // Sorting is put off, so that a run of appended members costs one sort and not one per
            // member. From here on positions are just added, repeated keys included, and
            // _SortPositions resolves them.
            _keyOrderSorted = false;
        } else if (!Utf16KeyLess()(last, key)) {
            _KeyOrder().back() = pos; // a repeated key moves to the later member
            return;
        }
    }
    _KeyOrder().push_back(pos);
}

void Value::_IndexAllMembers() {
    DCHECK(GetType() == ValueType::Object && !_HasKeyOrder() && _orderedMembers == 0);
    const Members& members = _object.members;
    const Utf16KeyLess less;
    // Counts the strictly ascending prefix; an equal key ends it, so repeated keys always reach
    // the sort. Keys a, b, d, c give 3, and the sort then only has to move the last position,
    // ending with 0, 1, 3, 2.
    uint32_t ascending = members.empty() ? 0 : 1;
    while (ascending < members.size() && less(members[ascending - 1].Key(), members[ascending].Key()))
        ++ascending;
    if (ascending == members.size()) {
        _orderedMembers = ascending;
        return;
    }
    std::vector<uint32_t>& order = _KeyOrder();
    order.resize(members.size());
    std::iota(order.begin(), order.end(), 0u);
    _SortPositions(members, order, ascending);
}

// Sorts positions by key and leaves one position for each key. It changes only the order passed
// in, never the members, so it serves both the stored order and a scratch copy.
void Value::_SortPositions(const Members& members, std::vector<uint32_t>& order, size_t sortedCount) {
    // Equal keys stay in the order of their members, so the latest member of a key comes last.
    bool sawEqualKeys = false;
    // Comparing positions on a tie makes the order total, so std::sort, which is not stable, also
    // puts the latest member of a key last.
    const auto before = [&](uint32_t a, uint32_t b) {
        const int order = CompareUtf16Keys(members[a].Key(), members[b].Key());
        sawEqualKeys |= order == 0;
        return order < 0 || (order == 0 && a < b);
    };
    if (order.size() <= kInsertionSortLimit) {
        InsertionSort(order, sortedCount, before);
        // Neighbours inside a prefix passed as sorted are not compared by the sort, but
        // _IndexAllMembers counted that prefix with strict comparisons, so they cannot be equal.
        if (!sawEqualKeys)
            return; // no two neighbours have equal keys
    } else {
        std::sort(order.begin(), order.end(), before);
    }
    // Keeps the last position of each run of equal keys: members b, a, b sort to 1, 0, 2, and 0 is
    // skipped because 2 has the same key, leaving 1, 2. The skipped member stays stored but is not
    // reached by key.
    size_t kept = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i + 1 < order.size() &&
            CompareUtf16Keys(members[order[i]].Key(), members[order[i + 1]].Key()) == 0)
            continue;
        order[kept++] = order[i];
    }
    order.resize(kept);
}

void Value::_SortKeyOrder() {
    if (_keyOrderSorted)
        return;
    _SortPositions(_object.members, _KeyOrder());
    _keyOrderSorted = true;
}

// The result may refer to scratch, which must therefore outlive its use. Sorting a copy keeps
// enumeration of a const value from changing it.
const std::vector<uint32_t>& Value::_EnumerationOrder(std::vector<uint32_t>& scratch) const {
    if (_keyOrderSorted)
        return _KeyOrder();
    scratch = _KeyOrder();
    _SortPositions(_object.members, scratch);
    return scratch;
}

// Writing past the end extends the array: index 5 on an empty one reserves 16 and makes 6
// elements. Growth may move the elements, so earlier references to them may no longer hold.
Value& Value::_ItemByIndex(size_t index) {
    if (GetType() == ValueType::Undefined)
        _Become(ValueType::Array);
    else if (GetType() != ValueType::Array)
        throw Exception("access array[] element for non-array object");
    // For this index, index + 1 would wrap to 0 and the resize would empty the array.
    if (index == SIZE_MAX)
        throw Exception("index out of array bounds in array[] element access");
    if (index >= _elements.size()) {
        GrowInSteps(_elements, index);
        _elements.resize(index + 1);
    }
    return _elements[index];
}

const Value& Value::_ConstItemByKey(std::wstring_view key) const {
    if (GetType() != ValueType::Object)
        throw Exception("access object{} item for non-object object");
    if (_object.members.empty())
        throw Exception("access item in empty object{}");
    const Member* member = _FindMember(key);
    if (!member)
        throw Exception("key not found in object{} for item access");
    return member->value;
}

const Value& Value::_ConstItemByIndex(size_t index) const {
    if (GetType() != ValueType::Array)
        throw Exception("access array[] element for non-array object");
    if (index >= _elements.size())
        throw Exception("index out of array bounds in array[] element access");
    return _elements[index];
}

// A missing key gives null, but a value that is not an object still throws.
const Value* Value::_FindItem(std::wstring_view key) const {
    if (GetType() != ValueType::Object)
        throw Exception("access object{} item for non-object object");
    if (_object.members.empty())
        return nullptr;
    const Member* member = _FindMember(key);
    return member ? &member->value : nullptr;
}

void Value::_ThrowNotEnumerable() {
    throw Exception("enumerate object{} items for non-object object");
}

void Value::_ThrowMemberNotFound() {
    throw Exception("object not found in object{} for enumeration");
}

size_t Value::Size() const {
    if (GetType() != ValueType::Array)
        throw Exception("access array[] size for non-array object");
    return _elements.size();
}

size_t Value::ItemCount() const {
    if (GetType() != ValueType::Object)
        throw Exception("access object{} item count for non-object object");
    return _object.members.size();
}

// Accepts integers only, with no conversion from a double or a literal; 2147483648 is one too
// large and throws.
int32_t Value::AsInt() const {
    if (GetType() != ValueType::Integer)
        throw Exception("access 'int' value for object with another type");
    if (_int64<std::numeric_limits<int32_t>::min() || _int64> std::numeric_limits<int32_t>::max())
        throw Exception("overflow 'signed int' value");
    return static_cast<int32_t>(_int64);
}

uint32_t Value::AsUInt() const {
    if (GetType() != ValueType::Integer)
        throw Exception("access 'unsigned int' value for object with another type");
    // Both sides are compared as 64-bit signed numbers, so a negative value is not mistaken for a
    // large one.
    if (_int64<0 || _int64> std::numeric_limits<uint32_t>::max())
        throw Exception("overflow 'unsigned int' value");
    return static_cast<uint32_t>(_int64);
}

int64_t Value::AsInt64() const {
    if (GetType() != ValueType::Integer)
        throw Exception("access 'int64_t' value for object with another type");
    return _int64;
}

double Value::AsDouble() const {
    if (GetType() == ValueType::Double)
        return _double;
    // Integers beyond 2^53 in magnitude may be rounded here.
    if (GetType() == ValueType::Integer)
        return static_cast<double>(_int64);
    throw Exception("access 'double' value for object with another type");
}

bool Value::AsBool() const {
    switch (GetType()) {
    case ValueType::Integer:
        return _int64 != 0;
    case ValueType::Double:
        return _double != 0.0; // a NaN is true
    case ValueType::Literal:
        // Null gives false here, just as False does, and does not throw.
        return GetLiteral() == Literal::True;
    default:
        throw Exception("access numeric value for object with another type");
    }
}

// A missing key gives def, and so does any std::exception from the lookup or from read, so a
// caller cannot tell an absent member from one that could not be read.
template <typename T, typename Read>
T Value::_ReadOrDefault(std::wstring_view key, const T& def, Read read) const {
    try {
        const Value* member = _FindItem(key);
        return member ? read(*member) : def;
    } catch (const std::exception&) {
        return def;
    }
}

// A stored 3000000000 is outside AsInt's range, so def comes back here, while _GetInt64 returns
// the number.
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

// AsBool decides, so a nonzero number reads as true, and a stored null reads as false, not as def.
bool Value::_GetBool(std::wstring_view key, bool def) const {
    return _ReadOrDefault(key, def, [](const Value& v) { return v.AsBool(); });
}

std::wstring Value::_GetString(std::wstring_view key, const std::wstring& def) const {
    return _ReadOrDefault(key, def, [](const Value& v) { return v.AsString(); });
}

// The member is returned as a copy, so changing the result does not affect this object.
Value Value::_GetValue(std::wstring_view key, const Value& def) const {
    return _ReadOrDefault(key, def, [](const Value& v) { return v; });
}

} // namespace JSON
