/*
 * Builds a Value tree from parser events and offers the parse entry points for wide and UTF-8
 * text. _current points to the slot the next value fills, and _open holds the containers still
 * open, outermost first. Opening a container or passing a comma appends an empty slot, and a value
 * event fills it. These pointers into child arrays stay valid because only the innermost open
 * container grows. The entry points try a whole-text reader first and use the builder when that
 * fails.
 */
#include "json/parsing_builder.h"

#include "json/parser.h"
#include "json/text_reader.h"
#include "text/utf8.h"

namespace JSON {
namespace {

// Indexed by the numeric value of ParserError, so the order must match that enum and a new code
// needs its text at the same position.
constexpr const char* kErrorTexts[] = {
    "no error",
    "value expected",
    "invalid end stream chars",
    "mismatch or unclosed square brackets",
    "comma or right square bracket expected",
    "mismatch or unclosed curly braces",
    "key string expected",
    "colon separator expected",
    "comma or right curly brace expected",
    "invalid character in string",
    "invalid escape sequence in string",
    "number digit expected",
    "integer digits overflow",
    "fractional digits overflow",
    "exponent digits overflow",
    "wrong number syntax",
    "invalid comma character",
    "wrong literal character",
    "misplaced extra brace or bracket",
    "unclosed string",
    "unclosed/missing brace or bracket",
    "nesting too deep",
};

constexpr uint32_t kMaxCodePoint = 0x10FFFF;
// Room made for the children of a container when it opens: most objects of the program's messages
// and records have a handful of members.
constexpr size_t kInitialChildren = 4;

// The parser passes on units of any size, so the upper limit is enforced here. Surrogate halves
// left alone are accepted.
void AppendCodePoint(std::wstring& text, uint32_t codePoint) {
    if (codePoint > kMaxCodePoint)
        throw Exception("illegal UTF-32 character");
    text.push_back(static_cast<wchar_t>(codePoint));
}

} // namespace

const char* ParserErrorText(uint32_t code) {
    return code < std::size(kErrorTexts) ? kErrorTexts[code] : "unidentified parser error";
}

// The target is not owned and must outlive the builder. A null target is accepted here, but the
// first value event then throws.
ParsingBuilder::ParsingBuilder(Value* target) : _current(target) {
    if (_current)
        _current->Reset();
}

void ParsingBuilder::Reset() {
    _key.clear();
    if (!_open.empty()) {
        // The outermost open container is the target itself. With none open, _current already
        // points to the target, so either way the reset starts again from the root.
        _current = _open.front();
        _open.clear();
    }
    if (_current)
        _current->Reset();
}

// The exception leaves the parser's Feed, which ends the parse at the first error.
void ParsingBuilder::OnError(uint32_t code, uint32_t) {
    throw Exception(ParserErrorText(code));
}

// Guards that each slot is filled once; value events go through here before they write.
Value& ParsingBuilder::_TakeUndefined() {
    if (!_current)
        throw Exception("internal error");
    if (_current->GetType() != ValueType::Undefined)
        throw Exception("value already assigned");
    return *_current;
}

// Checks that the events nest properly: a member may be added only to an object and an element
// only to an array.
Value& ParsingBuilder::_Innermost(ValueType type, const char* emptyText) {
    if (_open.empty())
        throw Exception(emptyText);
    Value& container = *_open.back();
    if (container.GetType() != type)
        throw Exception("internal error");
    return container;
}

// Fills the current slot with an empty container and at once appends the slot for its first child,
// before it is known whether there is one. _Close removes that slot again for {} and [].
void ParsingBuilder::_Open(ValueType type) {
    Value& container = _TakeUndefined();
    container._Become(type);
    _open.push_back(&container);
    if (type == ValueType::Object) {
        container._Members().reserve(kInitialChildren);
        _current = &container._AppendMember().value;
    } else {
        container._elements.reserve(kInitialChildren);
        _current = &container._elements.emplace_back();
    }
}

void ParsingBuilder::BeginObject() {
    _Open(ValueType::Object);
}
void ParsingBuilder::BeginArray() {
    _Open(ValueType::Array);
}

void ParsingBuilder::NextMember() {
    _current = &_Innermost(ValueType::Object, "stack must not be empty within object")._AppendMember().value;
}

void ParsingBuilder::NextElement() {
    _current = &_Innermost(ValueType::Array, "stack must not be empty within array")._elements.emplace_back();
}

// Pops the container and makes it _current, which marks the parent's slot as filled. In "[[]]" the
// inner array loses its unused slot, but at the outer close _current is the inner array, not
// Undefined, so the outer array keeps its one element.
void ParsingBuilder::_Close() {
    if (_open.empty())
        throw Exception("stack exhausted");
    // Must be read before _current is moved to the container below.
    const bool placeholderEmpty = !_current || _current->GetType() == ValueType::Undefined;
    Value* container = _open.back();
    _open.pop_back();
    _current = container;
    // {} and [] leave their one placeholder unfilled: remove it.
    if (container->GetType() == ValueType::Object) {
        if (placeholderEmpty && container->_Members().size() == 1)
            container->_Members().clear();
        // Runs after the unused member is gone, so it works on the final members.
        container->_SortKeyOrder();
    } else if (placeholderEmpty && container->_elements.size() == 1) {
        container->_elements.clear();
    }
}

void ParsingBuilder::AppendKeyChar(uint32_t codePoint) {
    AppendCodePoint(_key, codePoint);
}

// The key belongs to the last member, which was appended at the brace or comma before it.
void ParsingBuilder::EndKey() {
    Value& object = _Innermost(ValueType::Object, "stack must not be empty within object");
    if (object._Members().empty())
        throw Exception("internal error");
    // A repeated key moves to the later member; the earlier one stays without an index entry.
    object._Members().back().key = _key;
    // Must follow the assignment, as the member has its key only from there on.
    object._IndexLastMember();
}

void ParsingBuilder::BeginString() {
    _TakeUndefined()._Become(ValueType::String);
}

// Needs a BeginString before it, which turned the slot into a String.
void ParsingBuilder::AppendStringChar(uint32_t codePoint) {
    if (!_current || _current->GetType() != ValueType::String)
        throw Exception("internal error");
    AppendCodePoint(_current->_string, codePoint);
}

void ParsingBuilder::SetLiteral(Literal kind) {
    Value& v = _TakeUndefined();
    v._Become(ValueType::Literal);
    v._literal = static_cast<uint8_t>(kind);
}

void ParsingBuilder::SetInteger(int64_t value) {
    Value& v = _TakeUndefined();
    v._Become(ValueType::Integer);
    v._int64 = value;
}

void ParsingBuilder::SetDouble(double value) {
    Value& v = _TakeUndefined();
    v._Become(ValueType::Double);
    v._double = value;
}

namespace {

// Parses the text through the per-unit parser and the builder.
bool ParseUnitByUnit(std::wstring_view text, Value* value) {
    // The constructor resets the value, which discards whatever a failed whole-text read left in
    // it. The builder is declared before the parser because the parser keeps a plain pointer to
    // it.
    ParsingBuilder builder(value);
    Parser parser(&builder);
    return Parse::ParseString(parser, text);
}

} // namespace

// The whole-text reader gives the per-unit result whenever it succeeds; on anything else the
// per-unit path runs again from the start for the exact value and verdict.
bool ParseText(std::wstring_view text, Value* value) {
    if (!value)
        return false;
    // An exception from the fast reader counts as a failed attempt, not as the verdict: the second
    // path decides.
    try {
        if (ReadWholeText(text, TextEnd::Open, *value))
            return true;
    } catch (const std::exception&) {
    }
    return ParseUnitByUnit(text, value);
}

bool ParseUtf8Text(std::string_view text, Value* value) {
    if (!value)
        return false;
    try {
        if (ReadWholeUtf8(text, TextEnd::Open, *value))
            return true;
    } catch (const std::exception&) {
    }
    // The text is converted to wide characters only on this path. The converted text lives until
    // the call returns, which covers the whole parse.
    return ParseUnitByUnit(cmn::FromUtf8(text), value);
}

} // namespace JSON
