#include "json/text_reader.h"

#include "cmn/dcheck.h"
#include "json/code_units.h"
#include "json/decimal_number.h"
#include "json/key_order.h"
#include "json/node_storage.h"
#include "json/parser.h"
#include "json/per_thread.h"
#include "json/plain_run.h"
#include "text/utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

namespace JSON {
namespace {

constexpr uint32_t kMaxCodePoint = 0x10FFFF;
constexpr uint32_t kFirstNonAscii = 0x80;
constexpr uint32_t kUnicodeEscapeDigits = 4;
// Room made for the children of a container when nothing tells how many it has; the room left over is
// given back when the container closes.
constexpr size_t kInitialChildren = 16;
// Depths of the usual document, for which the reader keeps the count of children last seen.
constexpr size_t kCountedDepths = 8;
using ChildCounts = std::array<uint32_t, kCountedDepths>;

constexpr bool IsBlank(uint32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
constexpr bool IsDigit(uint32_t c) {
    return c >= '0' && c <= '9';
}

// Units widened at a time from a run of plain bytes.
constexpr size_t kWidenChunk = 64;

// Wide units that stand for themselves in a string: no surrogates, nothing above U+10FFFF.
constexpr bool IsPlainWide(uint32_t c) {
    return c < kFirstNonAscii ? IsPlainByte(c) : c < 0xD800 || (c > 0xDFFF && c <= kMaxCodePoint);
}

// Characters of one string on their way into a wide text, gathered a block at a time: a high surrogate
// waits for its low half and the two become one character, as in the per-unit parser. Finish hands
// the rest over.
class StringSink {
public:
    // Units that Room can give at once.
    static constexpr size_t kRoom = 64;

    explicit StringSink(std::wstring& out) : _out(out) {}

    // False on a character no wide text may hold.
    bool Put(uint32_t c) {
        if (_pendingHigh != 0) {
            if (IsLowSurrogate(c)) {
                _Unit(JoinSurrogates(_pendingHigh, c));
                _pendingHigh = 0;
                return true;
            }
            _FlushPending();
        }
        if (IsHighSurrogate(c))
            _pendingHigh = c;
        else if (c > kMaxCodePoint)
            return false;
        else
            _Unit(c);
        return true;
    }

    // A character that is neither a surrogate nor above U+10FFFF.
    void PutPlain(uint32_t c) {
        _FlushPending();
        _Unit(c);
    }

    // Room for count <= kRoom plain units, taken with Commit.
    wchar_t* Room(size_t count) {
        _FlushPending();
        if (kRoom - _size < count)
            _Spill();
        return _units + _size;
    }
    void Commit(size_t count) { _size += count; }

    void Finish() {
        _FlushPending();
        _Spill();
    }

private:
    void _Unit(uint32_t c) {
        if (_size == kRoom)
            _Spill();
        _units[_size++] = static_cast<wchar_t>(c);
    }
    void _FlushPending() {
        if (_pendingHigh != 0)
            _Unit(_pendingHigh);
        _pendingHigh = 0;
    }
    void _Spill() {
        _out.append(_units, _size);
        _size = 0;
    }

    std::wstring& _out;
    uint32_t _pendingHigh = 0;
    size_t _size = 0;
    wchar_t _units[kRoom];
};

} // namespace

// Texts too long to be held inline that one parse meets more than once: the second and later
// strings or keys with the same text share one copy instead of each allocating its own. A small
// fixed table; texts that find no free slot are held on their own. Serves one parse at a time, whose
// tree no other thread reaches before the parse ends; Clear readies it for the next.
class SharedTexts {
public:
    // Forgets the texts of the parse that ends: the slots taken are emptied, the others are empty.
    void Clear() noexcept {
        for (size_t i = 0; i < _takenCount; ++i) {
            Slot& slot = _slots[_taken[i]];
            slot.text = {};
            if (slot.shared)
                slot.shared = Value::TextRef();
        }
        _takenCount = 0;
        _free = nullptr;
    }

    // The shared copy of the text when the parse met it before; otherwise null, and the caller keeps a
    // copy of its own and hands it to Remember.
    const Value::TextRef* Find(std::wstring_view text) {
        _free = nullptr;
        if (text.size() <= kInlineUnits)
            return nullptr;
        // A text FindShort could have met is looked up as FindShort does.
        if (text.size() < kShortTextBytes && std::all_of(text.begin(), text.end(), [](wchar_t c) {
                return static_cast<uint32_t>(c) < kFirstNonAscii;
            })) {
            char bytes[kShortTextBytes] = {};
            std::copy(text.begin(), text.end(), bytes);
            ShortPlainText asBytes;
            std::memcpy(asBytes.words, bytes, sizeof asBytes.words);
            asBytes.length = text.size();
            return FindShort(asBytes);
        }
        return _Find(_Hash(text), nullptr, [&](const Slot& slot) { return SameUnits(slot.text, text); });
    }

    // As Find for a short text of ASCII units, given as its bytes.
    const Value::TextRef* FindShort(const ShortPlainText& text) {
        _free = nullptr;
        if (text.length <= kInlineUnits)
            return nullptr;
        return _Find(_Hash(text), &text, [&](const Slot& slot) {
            return slot.bytes.length == text.length && slot.bytes.words[0] == text.words[0] &&
                   slot.bytes.words[1] == text.words[1];
        });
    }

    // Takes note of the caller's own copy of the text that Find gave none for. The copy's heap text
    // stays in place while its holder moves, for the length of the parse.
    void Remember(const std::wstring& own) {
        if (!_free)
            return;
        _free->hash = _freeHash;
        _free->text = own;
        _free->bytes = _freeShort;
        _free = nullptr;
        _taken[_takenCount++] = _freeIndex;
    }

private:
    struct Slot;

    // The shared copy of the text with the hash that same finds in a slot, as Find gives it; bytes is
    // the text as FindShort has it, or null.
    template <typename Same>
    const Value::TextRef* _Find(size_t hash, const ShortPlainText* bytes, Same same) {
        for (size_t probe = 0; probe < kMaxProbes; ++probe) {
            Slot& slot = _slots[(hash + probe) & (kSlots - 1)];
            if (slot.text.data() == nullptr) {
                _free = &slot;
                _freeHash = hash;
                _freeShort = bytes ? *bytes : ShortPlainText();
                _freeIndex = static_cast<uint8_t>((hash + probe) & (kSlots - 1));
                return nullptr;
            }
            if (slot.hash == hash && same(slot))
                return slot.shared ? &slot.shared : _Publish(slot);
        }
        return nullptr;
    }

    // The second meeting of a text: the first holder keeps its own copy, the later ones share a new one.
    static const Value::TextRef* _Publish(Slot& slot) {
        slot.shared = Value::TextRef(slot.text);
        slot.text = slot.shared.Text();
        return &slot.shared;
    }

    // A cheap hash from the length and a few units: equal texts are compared in full anyway.
    static size_t _Hash(std::wstring_view text) {
        const size_t n = text.size();
        DCHECK(n >= 2);
        const auto unit = [&](size_t at) { return static_cast<uint64_t>(static_cast<uint32_t>(text[at])); };
        const uint64_t mixed = (uint64_t{n} << 56) ^ (unit(0) << 40) ^ (unit(1) << 28) ^ (unit(n / 2) << 14) ^
                               (unit(n - 2) << 7) ^ unit(n - 1);
        return static_cast<size_t>((mixed * kMultiplier) >> 32);
    }
    static size_t _Hash(const ShortPlainText& text) {
        const uint64_t mixed = (text.words[0] ^ (text.words[1] * kMultiplier) ^ text.length) * kMultiplier;
        return static_cast<size_t>(mixed >> 32);
    }

    static constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    static constexpr size_t kSlots = 64; // a power of two
    static_assert(kSlots <= 256, "slot indices are kept in bytes");
    static constexpr size_t kMaxProbes = 8;
    // Shorter texts fit into the string object itself in the usual library: nothing to save there.
    static constexpr size_t kInlineUnits = 3;

    struct Slot {
        size_t hash = 0;
        std::wstring_view text;
        Value::TextRef shared;
        // The text as the input's bytes when FindShort looked it up; of length kShortTextBytes otherwise.
        ShortPlainText bytes;
    };
    std::array<Slot, kSlots> _slots;
    Slot* _free = nullptr; // where Remember notes the text, after a Find that found it new
    size_t _freeHash = 0;
    uint8_t _freeIndex = 0;
    ShortPlainText _freeShort; // the bytes of the text FindShort looked up
    // The slots that hold a text, for Clear.
    std::array<uint8_t, kSlots> _taken;
    size_t _takenCount = 0;
};

// The keys of the last object at a depth whose keys ascend, when every key is shared or short: an
// object with the same keys, as lists of records have, then ascends too, which pointers tell.
class KeyMemo {
public:
    static constexpr size_t kMostKeys = 16;

    void Forget() noexcept { _count = 0; }

    bool Matches(const Value::Members& members) const {
        if (members.size() != _count)
            return false;
        for (size_t i = 0; i < _count; ++i) {
            if (!(_keys[i] == Key::Of(members[i])))
                return false;
        }
        return _count != 0;
    }

    // Notes the keys of an object whose keys ascend, each once.
    void Note(const Value::Members& members) {
        _count = 0;
        if (members.size() > kMostKeys)
            return;
        for (size_t i = 0; i < members.size(); ++i) {
            _keys[i] = Key::Of(members[i]);
            if (!_keys[i].shared && _keys[i].length == Key::kNotShort)
                return;
        }
        _count = members.size();
    }

private:
    // A shared key by its text's identity, a key of up to three units by its units.
    struct Key {
        static constexpr uint32_t kNotShort = UINT32_MAX;

        static Key Of(const Value::Member& member) {
            Key key;
            key.shared = member.sharedKey.Identity();
            if (!key.shared && member.key.size() <= std::size(key.units)) {
                key.length = static_cast<uint32_t>(member.key.size());
                std::copy(member.key.begin(), member.key.end(), key.units);
            }
            return key;
        }
        bool operator==(const Key&) const = default;

        const void* shared = nullptr;
        uint32_t length = kNotShort;
        wchar_t units[3] = {};
    };

    size_t _count = 0;
    std::array<Key, kMostKeys> _keys;
};

namespace {

// What the readers of one thread keep between parses: the room of the scratch text, the shared-text
// table and the counts of children and the keys last seen, so that a short text pays for none of them
// again.
struct ReaderState {
    // Scratch room above this many units is given back when a parse ends.
    static constexpr size_t kKeptScratchUnits = 16 * 1024;

    void Clear() noexcept {
        sharedTexts.Clear();
        for (KeyMemo& memo : keyMemos)
            memo.Forget();
        if (scratch.capacity() > kKeptScratchUnits)
            std::wstring().swap(scratch);
    }

    std::wstring scratch;
    SharedTexts sharedTexts;
    // Children of the last object and array closed at each of the first depths.
    ChildCounts memberCounts{};
    ChildCounts elementCounts{};
    std::array<KeyMemo, kCountedDepths> keyMemos;
};

// The thread's reader state for one reader at a time; a reader that starts while another of the thread
// holds it (a parse begun inside another) gets a state of its own.
class ReaderStateLease {
public:
    ReaderStateLease() {
        Thread* thread = PerThread<Thread>::Get();
        if (thread && !thread->lent) {
            thread->lent = true;
            _state = &thread->state;
            _lentFrom = thread;
        } else {
            _own = std::make_unique<ReaderState>();
            _state = _own.get();
        }
    }
    ~ReaderStateLease() {
        if (_lentFrom) {
            _state->Clear();
            _lentFrom->lent = false;
        }
    }
    ReaderStateLease(const ReaderStateLease&) = delete;
    ReaderStateLease& operator=(const ReaderStateLease&) = delete;

    ReaderState& State() const { return *_state; }

private:
    struct Thread {
        ReaderState state;
        bool lent = false;
    };

    ReaderState* _state = nullptr;
    Thread* _lentFrom = nullptr;
    std::unique_ptr<ReaderState> _own;
};

} // namespace

// Recursive descent over the whole text. Every path that the per-unit parser would refuse, or that
// this reader does not take on (a NUL unit, nesting past the limit), gives false.
template <typename Unit> class TextReader {
public:
    TextReader(const Unit* begin, const Unit* end, TextEnd textEnd)
        : _p(begin), _end(end), _textEnd(textEnd) {}

    // True when the text begins with one whole value (after blanks); Rest then holds what follows.
    bool ReadDocument(Value& v) {
        _SkipBlanks();
        if (_p == _end)
            return false;
        const uint32_t c = _Unit();
        if (c != '-' && !IsDigit(c))
            return _ReadValue(v);
        // A top-level number is finished by the blank after it, or by the end of a message.
        if (!_ReadNumber(v))
            return false;
        if (_p == _end)
            return _textEnd == TextEnd::Terminated;
        return IsBlank(_Unit());
    }

    const Unit* Rest() const { return _p; }

private:
    uint32_t _Unit() const { return static_cast<uint32_t>(static_cast<std::make_unsigned_t<Unit>>(*_p)); }

    void _SkipBlanks() {
        // Every blank is a control character or the space.
        while (_p != _end && _Unit() <= ' ' && IsBlank(_Unit()))
            ++_p;
    }

    // Skips blanks and takes the next unit; false at the end of the text.
    bool _NextToken(uint32_t& c) {
        _SkipBlanks();
        if (_p == _end)
            return false;
        c = _Unit();
        ++_p;
        return true;
    }

    bool _ReadValue(Value& v) {
        switch (_Unit()) {
        case '"':
            ++_p;
            return _ReadStringValue(v);
        case '{':
            return _ReadObject(v);
        case '[':
            return _ReadArray(v);
        case 't':
            return _ReadLiteral(v, "true", Literal::True);
        case 'f':
            return _ReadLiteral(v, "false", Literal::False);
        case 'n':
            return _ReadLiteral(v, "null", Literal::Null);
        default:
            return _ReadNumber(v);
        }
    }

    bool _Open() {
        ++_p;
        return ++_depth <= Parser::kMaxDepth;
    }

    // Room for the children of a container at a depth: as many as the last container of its kind there
    // had, since lists of records repeat their shape.
    static size_t _ExpectedChildren(const ChildCounts& counts, uint32_t depth) {
        return depth < counts.size() && counts[depth] != 0 ? counts[depth] : kInitialChildren;
    }

    // Notes the count of children and gives them exactly sized storage when the room made was not right.
    template <typename Children> static void _Fit(ChildCounts& counts, uint32_t depth, Children& children) {
        if (depth < counts.size())
            counts[depth] = static_cast<uint32_t>(children.size());
        if (children.capacity() != children.size())
            Children(std::make_move_iterator(children.begin()), std::make_move_iterator(children.end()))
                .swap(children);
    }

    bool _ReadObject(Value& v) {
        if (!_Open())
            return false;
        v._Become(ValueType::Object);
        uint32_t c;
        if (!_NextToken(c))
            return false;
        if (c == '}')
            return --_depth, true;
        Value::Members& members = v._Members();
        members.reserve(_ExpectedChildren(_memberCounts, _depth));
        for (;;) {
            if (c != '"')
                return false;
            if (!_ReadMemberKey(members))
                return false;
            Value::Member& member = members.back();
            if (!_NextToken(c) || c != ':')
                return false;
            _SkipBlanks();
            if (_p == _end || !_ReadValue(member.value) || !_NextToken(c))
                return false;
            if (c == '}')
                break;
            if (c != ',' || !_NextToken(c))
                return false;
        }
        _Fit(_memberCounts, _depth, members);
        _IndexMembers(v);
        --_depth;
        return true;
    }

    // The index of the members of an object just read.
    void _IndexMembers(Value& v) {
        if (_depth >= kCountedDepths) {
            v._IndexAllMembers();
            return;
        }
        KeyMemo& memo = _keyMemos[_depth];
        const Value::Members& members = v._Members();
        if (memo.Matches(members)) {
            v._orderedMembers = static_cast<uint32_t>(members.size());
            return;
        }
        v._IndexAllMembers();
        if (!v._HasKeyOrder() && v._orderedMembers == members.size())
            memo.Note(members);
        else
            memo.Forget();
    }

    bool _ReadArray(Value& v) {
        if (!_Open())
            return false;
        v._Become(ValueType::Array);
        _SkipBlanks();
        if (_p == _end)
            return false;
        if (_Unit() == ']') {
            ++_p;
            return --_depth, true;
        }
        Value::Elements& elements = v._Elements();
        elements.reserve(_ExpectedChildren(_elementCounts, _depth));
        for (;;) {
            uint32_t c;
            if (!_ReadValue(elements.emplace_back()) || !_NextToken(c))
                return false;
            if (c == ']')
                break;
            _SkipBlanks();
            if (c != ',' || _p == _end)
                return false;
        }
        _Fit(_elementCounts, _depth, elements);
        --_depth;
        return true;
    }

    bool _ReadLiteral(Value& v, const char* word, Literal kind) {
        for (; *word; ++word, ++_p) {
            if (_p == _end || _Unit() != static_cast<unsigned char>(*word))
                return false;
        }
        v._Become(ValueType::Literal);
        v._literal = static_cast<uint8_t>(kind);
        return true;
    }

    // Digits into m; false on overflow.
    bool _ReadDigits(uint64_t& m, uint64_t extra, uint32_t& count) {
        for (; _p != _end && IsDigit(_Unit()); ++_p, ++count) {
            if (!AccumulateDigit(m, _Unit() - '0', extra) || count == UINT32_MAX)
                return false;
        }
        return true;
    }

    bool _ReadExponent(DecimalNumber& n) {
        for (; _p != _end; ++_p) {
            const uint32_t c = _Unit();
            if (c == '-') {
                n.exponentNegative = true;
            } else if (IsDigit(c)) {
                if (!AccumulateDigit(n.exponent, c - '0', 0))
                    return false;
                n.exponentDigits = 1;
            } else if (c != '+') {
                break;
            }
        }
        return n.exponentDigits != 0;
    }

    // Reads a number up to the unit after it, which is left for the caller.
    bool _ReadNumber(Value& v) {
        DecimalNumber n;
        if (_Unit() == '-') {
            n.negative = true;
            if (++_p == _end)
                return false;
        }
        const uint32_t first = _Unit();
        if (!IsDigit(first))
            return false;
        ++_p;
        if (first != '0') {
            n.integer = first - '0';
            uint32_t count = 0;
            if (!_ReadDigits(n.integer, n.negative ? 1 : 0, count))
                return false;
        }
        if (_p != _end && _Unit() == '.') {
            ++_p;
            if (!_ReadDigits(n.fraction, 0, n.fractionDigits) || n.fractionDigits == 0)
                return false;
        }
        if (_p != _end && (_Unit() == 'e' || _Unit() == 'E')) {
            ++_p;
            if (!_ReadExponent(n))
                return false;
        }
        if (n.fractionDigits == 0 && n.exponentDigits == 0) {
            v._Become(ValueType::Integer);
            v._int64 = static_cast<int64_t>(n.negative ? 0 - n.integer : n.integer);
            return true;
        }
        v._Become(ValueType::Double);
        return DecimalToDouble(n, v._double);
    }

    // The character of an escape, the backslash already taken.
    bool _ReadEscape(uint32_t& c) {
        if (_p == _end)
            return false;
        const uint32_t letter = _Unit();
        ++_p;
        if (letter != 'u') {
            c = ShortEscapeUnit(letter);
            return c != 0;
        }
        if (_end - _p < static_cast<ptrdiff_t>(kUnicodeEscapeDigits))
            return false;
        c = 0;
        for (uint32_t i = 0; i < kUnicodeEscapeDigits; ++i, ++_p) {
            const int digit = HexValue(_Unit());
            if (digit < 0)
                return false;
            c = c * 16 + static_cast<uint32_t>(digit);
        }
        return true;
    }

    // A character that is neither plain nor quotation mark nor backslash.
    bool _ReadOther(StringSink& sink) {
        const uint32_t c = _Unit();
        if (c < 0x20)
            return false;
        if constexpr (std::is_same_v<Unit, wchar_t>) {
            ++_p;
            return sink.Put(c);
        } else {
            // Two bytes stand for U+0080 to U+07FF, the usual letters of other scripts.
            if (c >= 0xC2 && c <= 0xDF && _end - _p >= 2) {
                const auto next = static_cast<uint32_t>(static_cast<unsigned char>(_p[1]));
                if ((next & 0xC0) == 0x80) {
                    sink.PutPlain(((c & 0x1F) << 6) | (next & 0x3F));
                    _p += 2;
                    return true;
                }
            }
            size_t pos = 0;
            char32_t decoded;
            if (!cmn::DecodeUtf8(std::string_view(_p, static_cast<size_t>(_end - _p)), pos, decoded))
                return false;
            _p += pos;
            return sink.Put(decoded);
        }
    }

    // Takes the run of plain units at the read position into the sink.
    void _ReadPlainRun(StringSink& sink) {
        if constexpr (std::is_same_v<Unit, wchar_t>) {
            while (_p != _end && IsPlainWide(_Unit()))
                sink.PutPlain(_Unit()), ++_p;
        } else {
            for (;;) {
                const char* chunkEnd =
                    _end - _p > static_cast<ptrdiff_t>(StringSink::kRoom) ? _p + StringSink::kRoom : _end;
                const size_t count = WidenPlainRun(_p, chunkEnd, sink.Room(StringSink::kRoom));
                sink.Commit(count);
                _p += count;
                if (count != StringSink::kRoom)
                    return;
            }
        }
    }

    // Reads the text of a string, the opening quotation mark already taken. The view holds until the
    // next read.
    bool _ReadText(std::wstring_view& text) {
        _scratch.clear();
        if constexpr (!std::is_same_v<Unit, wchar_t>) {
            // Most strings are short and plain: widened in one step, they need no scratch text.
            const char* chunkEnd = _end - _p > static_cast<ptrdiff_t>(kWidenChunk) ? _p + kWidenChunk : _end;
            const size_t count = WidenPlainRun(_p, chunkEnd, _wide);
            _p += count;
            if (count != kWidenChunk && _p != _end && *_p == '"') {
                ++_p;
                text = std::wstring_view(_wide, count);
                return true;
            }
            _scratch.assign(_wide, count);
        }
        if (!_ReadString(_scratch))
            return false;
        text = _scratch;
        return true;
    }

    // Reads the text of a string, the opening quotation mark already taken, and looks it up among the
    // texts the parse met: shared is then their copy, or else text the text for a copy of the caller's
    // own, which goes to Remember. The view holds until the next read.
    bool _ReadShareable(Value::TextRef& shared, std::wstring_view& text) {
        if constexpr (!std::is_same_v<Unit, wchar_t>) {
            // Most strings are short and plain: those met before are found by their bytes.
            if (_end - _p >= static_cast<ptrdiff_t>(kShortTextBytes)) {
                const ShortPlainText found = ReadShortPlainText(_p, _wide);
                if (found.length < kShortTextBytes) {
                    _p += found.length + 1;
                    if (const Value::TextRef* met = _sharedTexts.FindShort(found))
                        shared = met->CopyUnpublished();
                    else
                        text = std::wstring_view(_wide, found.length);
                    return true;
                }
            }
        }
        if (!_ReadText(text))
            return false;
        if (const Value::TextRef* met = _sharedTexts.Find(text))
            shared = met->CopyUnpublished();
        return true;
    }

    // Reads a string value, sharing its text when the parse met the text before.
    bool _ReadStringValue(Value& v) {
        Value::TextRef shared;
        std::wstring_view text;
        if (!_ReadShareable(shared, text))
            return false;
        if (shared)
            v._BecomeSharedString(std::move(shared));
        else
            _sharedTexts.Remember(v._BecomeString(text));
        return true;
    }

    // Reads a key into a new member at the end, sharing its text as a string value's; the opening
    // quotation mark already taken.
    bool _ReadMemberKey(Value::Members& members) {
        Value::TextRef shared;
        std::wstring_view text;
        if (!_ReadShareable(shared, text))
            return false;
        if (shared)
            members.emplace_back().sharedKey = std::move(shared);
        else
            _sharedTexts.Remember(members.emplace_back(text).key);
        return true;
    }

    // Reads the rest of a string onto the end of out (the reused scratch text, which keeps its room), the
    // opening quotation mark already taken.
    bool _ReadString(std::wstring& out) {
        StringSink sink(out);
        for (;;) {
            if (_p == _end)
                return false;
            const uint32_t c = _Unit();
            if (std::is_same_v<Unit, wchar_t> ? IsPlainWide(c) : IsPlainByte(c)) {
                _ReadPlainRun(sink);
            } else if (c == '"') {
                ++_p;
                sink.Finish();
                return true;
            } else if (c == '\\') {
                ++_p;
                uint32_t escaped;
                if (!_ReadEscape(escaped) || !sink.Put(escaped))
                    return false;
            } else if (!_ReadOther(sink)) {
                return false;
            }
        }
    }

    const Unit* _p;
    const Unit* _end;
    TextEnd _textEnd;
    uint32_t _depth = 0;
    wchar_t _wide[kWidenChunk];
    NodeChunks _chunks;
    ReaderStateLease _lease;
    std::wstring& _scratch = _lease.State().scratch;
    SharedTexts& _sharedTexts = _lease.State().sharedTexts;
    ChildCounts& _memberCounts = _lease.State().memberCounts;
    ChildCounts& _elementCounts = _lease.State().elementCounts;
    std::array<KeyMemo, kCountedDepths>& _keyMemos = _lease.State().keyMemos;
};

namespace {

bool IsValidUtf8(std::string_view text) {
    size_t pos = 0;
    char32_t c;
    while (pos < text.size()) {
        if (static_cast<unsigned char>(text[pos]) < kFirstNonAscii)
            ++pos;
        else if (!cmn::DecodeUtf8(text, pos, c))
            return false;
    }
    return true;
}

} // namespace

bool ReadWholeText(std::wstring_view text, TextEnd end, Value& value) {
    value.Reset();
    TextReader<wchar_t> reader(text.data(), text.data() + text.size(), end);
    return reader.ReadDocument(value);
}

bool ReadWholeUtf8(std::string_view text, TextEnd end, Value& value) {
    value.Reset();
    const char* endOfText = text.data() + text.size();
    TextReader<char> reader(text.data(), endOfText, end);
    return reader.ReadDocument(value) &&
           IsValidUtf8(std::string_view(reader.Rest(), static_cast<size_t>(endOfText - reader.Rest())));
}

} // namespace JSON
