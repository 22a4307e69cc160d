/*
 * Turns JSON text into callback events one unit at a time, without buffering the text. Feed maps
 * each unit to a character class and hands both to the handler that _state points to, which
 * reports events, picks the next handler or sets an error. Open containers live on the fixed stack
 * _levels, and a number's digits gather in _number until the unit after it shows that it has
 * ended. Finish feeds a 0 so that a number ending the text is reported too. State is advanced
 * before the matching end event is sent, and after an error input is ignored until Reset.
 */
#include "json/parser.h"

#include "cmn/dcheck.h"
#include "json/code_units.h"

#include <new>

namespace JSON {
namespace {

// Character classes that the state handlers branch on. kTab to kSpace must stay adjacent, since
// IsWhitespace tests them as one range.
enum : uint32_t {
    kEnd = 0,
    kControl = 1,
    kTab = 2,
    kLineFeed = 3,
    kReturn = 4,
    kSpace = 5,
    kQuote = 6,
    kColon = 7,
    kSolidus = 8,
    kBackslash = 9,
    kComma = 10,
    kPoint = 11,
    kPlus = 12,
    kMinus = 13,
    kOpenSquare = 14,
    kCloseSquare = 15,
    kOpenCurly = 16,
    kCloseCurly = 17,
    kDigitZero = 18,
    kDigit = 19,
    kHexLetter = 20,
    kLetter = 21,
    kOther = 22,
    kNonAscii = 23,
};

// Builds the class of each ASCII unit at compile time. The tests run in order: 0, tab, line feed
// and carriage return must come before the test for c < 0x20, or they would be classed as
// kControl.
constexpr std::array<uint8_t, 128> MakeClassTable() {
    std::array<uint8_t, 128> t{};
    for (uint32_t c = 0; c < 128; ++c) {
        uint8_t k = kOther;
        if (c == 0)
            k = kEnd;
        else if (c == 0x09)
            k = kTab;
        else if (c == 0x0A)
            k = kLineFeed;
        else if (c == 0x0D)
            k = kReturn;
        else if (c < 0x20)
            k = kControl;
        else if (c == ' ')
            k = kSpace;
        else if (c == '"')
            k = kQuote;
        else if (c == ':')
            k = kColon;
        else if (c == '/')
            k = kSolidus;
        else if (c == '\\')
            k = kBackslash;
        else if (c == ',')
            k = kComma;
        else if (c == '.')
            k = kPoint;
        else if (c == '+')
            k = kPlus;
        else if (c == '-')
            k = kMinus;
        else if (c == '[')
            k = kOpenSquare;
        else if (c == ']')
            k = kCloseSquare;
        else if (c == '{')
            k = kOpenCurly;
        else if (c == '}')
            k = kCloseCurly;
        else if (c == '0')
            k = kDigitZero;
        else if (c >= '1' && c <= '9')
            k = kDigit;
        else if (c >= 'A' && c <= 'F')
            k = kHexLetter;
        else if ((c >= 'G' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            k = kLetter;
        t[c] = k;
    }
    return t;
}

constexpr std::array<uint8_t, 128> kClassTable = MakeClassTable();

bool IsWhitespace(uint32_t cls) {
    return cls >= kTab && cls <= kSpace;
}
bool IsDigitClass(uint32_t cls) {
    return cls == kDigitZero || cls == kDigit;
}
// Tests the unit, not its class: 'e' shares kLetter with other letters and 'E' shares kHexLetter.
bool IsExponentMark(uint32_t unit) {
    return unit == 'e' || unit == 'E';
}
} // namespace

// The member defaults equal the state after Reset, so a new parser can be fed at once. The
// callback gets no Reset call here.
Parser::Parser(IParserCallback* callback) : _callback(callback) {}

Parser::Level& Parser::_Innermost() {
    DCHECK(_depth > 0 && _depth <= kMaxDepth);
    return _levels[_depth - 1];
}

// _levels keeps its old entries, because _Push overwrites an entry before it is read. The callback
// is reset last, when the parser itself is already in its start state.
void Parser::Reset() {
    _state = &Parser::_Value;
    _counter = 0;
    _depth = 0;
    _number = DecimalNumber{};
    _escape = 0;
    _pendingHigh = 0;
    _inKey = false;
    _error = false;
    _errorCode = ParserError::None;
    if (_callback)
        _callback->Reset();
}

bool Parser::Feed(uint32_t unit) {
    if (_error)
        return false;
    // Units from 128 up have no table entry and share one class. The handlers accept them only
    // inside strings.
    const uint32_t cls = unit < 128 ? uint32_t{kClassTable[unit]} : uint32_t{kNonAscii};
    (this->*_state)(cls, unit);
    return !_error;
}

// The error is stored before the callback runs, because OnError may throw and HasError and
// GetErrorCode must still tell the truth afterwards. _state is left as it was.
void Parser::_SetError(ParserError code, uint32_t unit) {
    _error = true;
    _errorCode = code;
    if (_callback)
        _callback->OnError(static_cast<uint32_t>(code), unit);
}

// With 256 containers open, the next opener is refused here, before it can write past _levels. On
// false the error is already set and the caller must just return.
bool Parser::_Push(Kind kind, uint32_t unit) {
    if (_depth == kMaxDepth) {
        _SetError(ParserError::NestingTooDeep, unit);
        return false;
    }
    DCHECK(_depth < kMaxDepth);
    _levels[_depth++] = Level{kind, 0};
    return true;
}

// Stops at UINT32_MAX instead of wrapping to 0, because a count of 0 is what lets a closer follow
// directly in _ArrayStart and _ObjectStart.
void Parser::_CountValue() {
    if (_depth > 0 && _Innermost().count != UINT32_MAX)
        ++_Innermost().count;
}

// Chooses what may follow a complete value. For a container this must run after its level is
// popped, so that the value is counted in the parent: at the inner ']' of "[[]]" the outer count
// becomes 1.
void Parser::_ValueDone() {
    if (_depth == 0) {
        _state = &Parser::_Done;
        return;
    }
    _CountValue();
    _state = _Innermost().kind == Kind::Object ? &Parser::_AfterMember : &Parser::_AfterElement;
}

// Pops the innermost container if the closer fits it. Both error branches are reached through
// _NumberEnd, which passes on whichever closer ended the number: "1]" gives MisplacedCloser and
// "[1}" gives SquareBracketMismatch. The other callers have already matched the closer to the
// container.
void Parser::_Close(Kind kind, uint32_t unit) {
    if (_depth == 0)
        return _SetError(ParserError::MisplacedCloser, unit);
    const Kind open = _Innermost().kind;
    if (open != kind)
        return _SetError(open == Kind::Object ? ParserError::CurlyBraceMismatch
                                              : ParserError::SquareBracketMismatch,
                         unit);
    --_depth;
    _ValueDone();
    if (_callback) {
        if (kind == Kind::Array)
            _callback->EndArray();
        else
            _callback->EndObject();
    }
}

// Starts a value from its first unit, for the top level, after a colon and, through _ArrayStart,
// for elements. Whitespace leaves the state unchanged. The first digit of a number is stored here,
// and _number is cleared first because it still holds the previous number.
void Parser::_Value(uint32_t cls, uint32_t unit) {
    if (IsWhitespace(cls))
        return;
    switch (cls) {
    case kQuote:
        _inKey = false;
        _state = &Parser::_String;
        if (_callback)
            _callback->BeginString();
        return;
    case kMinus:
        _number = DecimalNumber{};
        _number.negative = true;
        _state = &Parser::_Minus;
        return;
    case kOpenSquare:
        if (!_Push(Kind::Array, unit))
            return;
        _state = &Parser::_ArrayStart;
        if (_callback)
            _callback->BeginArray();
        return;
    case kOpenCurly:
        if (!_Push(Kind::Object, unit))
            return;
        _state = &Parser::_ObjectStart;
        if (_callback)
            _callback->BeginObject();
        return;
    case kDigitZero:
        _number = DecimalNumber{};
        _state = &Parser::_Zero;
        return;
    case kDigit:
        _number = DecimalNumber{};
        _number.integer = unit - '0';
        _state = &Parser::_Integer;
        return;
    default:
        break;
    }
    // The first letter is matched here, so _Literal continues at index 1 of the word.
    _counter = 1;
    if (unit == 'f')
        _state = &Parser::_LiteralFalse;
    else if (unit == 'n')
        _state = &Parser::_LiteralNull;
    else if (unit == 't')
        _state = &Parser::_LiteralTrue;
    else
        _SetError(ParserError::ValueExpected, unit);
}

// Serves both after '[' and after a comma. The count tells them apart: "[]" closes at count 0,
// while in "[1,]" the count is 1, so ']' goes on to _Value and fails with ValueExpected.
void Parser::_ArrayStart(uint32_t cls, uint32_t unit) {
    if (IsWhitespace(cls))
        return;
    if (cls == kCloseSquare && _Innermost().count == 0)
        return _Close(Kind::Array, unit);
    _Value(cls, unit);
}

void Parser::_AfterElement(uint32_t cls, uint32_t unit) {
    if (IsWhitespace(cls))
        return;
    if (cls == kComma) {
        _state = &Parser::_ArrayStart;
        if (_callback)
            _callback->NextElement();
    } else if (cls == kCloseSquare) {
        _Close(Kind::Array, unit);
    } else {
        _SetError(ParserError::CommaOrSquareBracketExpected, unit);
    }
}

// Also entered after a comma between members. A '}' is accepted only while no member is complete,
// so "{}" closes but the trailing comma in {"a":1,} gives KeyStringExpected.
void Parser::_ObjectStart(uint32_t cls, uint32_t unit) {
    if (IsWhitespace(cls))
        return;
    if (cls == kQuote) {
        _inKey = true;
        _state = &Parser::_String;
        if (_callback)
            _callback->BeginKey();
    } else if (cls == kCloseCurly && _Innermost().count == 0) {
        _Close(Kind::Object, unit);
    } else {
        _SetError(ParserError::KeyStringExpected, unit);
    }
}

void Parser::_Colon(uint32_t cls, uint32_t unit) {
    if (IsWhitespace(cls))
        return;
    if (cls == kColon)
        _state = &Parser::_Value;
    else
        _SetError(ParserError::ColonExpected, unit);
}

void Parser::_AfterMember(uint32_t cls, uint32_t unit) {
    if (IsWhitespace(cls))
        return;
    if (cls == kComma) {
        _state = &Parser::_ObjectStart;
        if (_callback)
            _callback->NextMember();
    } else if (cls == kCloseCurly) {
        _Close(Kind::Object, unit);
    } else {
        _SetError(ParserError::CommaOrCurlyBraceExpected, unit);
    }
}

// Handles raw string content for keys and values alike; _inKey says which. A 0 unit here means
// that the text ended inside the string, while other units below 0x20 must be written as escapes.
void Parser::_String(uint32_t cls, uint32_t unit) {
    switch (cls) {
    case kEnd:
        return _SetError(ParserError::UnclosedString, unit);
    case kControl:
    case kTab:
    case kLineFeed:
    case kReturn:
        return _SetError(ParserError::InvalidStringChar, unit);
    case kQuote:
        // A high surrogate still waiting has no partner left. It must go out before _inKey changes
        // and before the end event, or it would reach the wrong string or arrive too late.
        _FlushPendingHigh();
        if (_inKey) {
            _inKey = false;
            _state = &Parser::_Colon;
            if (_callback)
                _callback->EndKey();
        } else {
            _ValueDone();
            if (_callback)
                _callback->EndString();
        }
        return;
    case kBackslash:
        _escape = 0;
        _state = &Parser::_Escape;
        return;
    default:
        _EmitChar(unit);
    }
}

void Parser::_Escape(uint32_t, uint32_t unit) {
    if (unit == 'u') {
        _escape = 0;
        _counter = 0;
        _state = &Parser::_UnicodeEscape;
        return;
    }
    // A result of 0 marks an unknown escape letter.
    const uint32_t c = ShortEscapeUnit(unit);
    if (c == 0)
        return _SetError(ParserError::InvalidEscape, unit);
    _state = &Parser::_String;
    _EmitChar(c);
}

void Parser::_UnicodeEscape(uint32_t, uint32_t unit) {
    const int digit = HexValue(unit);
    if (digit < 0)
        return _SetError(ParserError::InvalidEscape, unit);
    _escape = _escape * 16 + static_cast<uint32_t>(digit);
    if (++_counter == 4) {
        _state = &Parser::_String;
        _EmitChar(_escape);
    }
}

// Compares one unit per call with word[_counter]. For "true" the indexes 1 to 3 are matched, then
// index 4 holds the terminator and the literal is complete at its last letter, with no further
// unit needed. An end of text inside the word fails as WrongLiteralChar.
void Parser::_Literal(uint32_t unit, const char* word, Literal kind) {
    if (unit != static_cast<unsigned char>(word[_counter]))
        return _SetError(ParserError::WrongLiteralChar, unit);
    if (word[++_counter] != '\0')
        return;
    _ValueDone();
    if (_callback)
        _callback->SetLiteral(kind);
}

void Parser::_LiteralFalse(uint32_t, uint32_t unit) {
    _Literal(unit, "false", Literal::False);
}
void Parser::_LiteralNull(uint32_t, uint32_t unit) {
    _Literal(unit, "null", Literal::Null);
}
void Parser::_LiteralTrue(uint32_t, uint32_t unit) {
    _Literal(unit, "true", Literal::True);
}

void Parser::_Minus(uint32_t cls, uint32_t unit) {
    if (cls == kDigitZero) {
        _state = &Parser::_Zero;
    } else if (cls == kDigit) {
        _number.integer = unit - '0';
        _state = &Parser::_Integer;
    } else {
        _SetError(ParserError::NumberDigitExpected, unit);
    }
}

// After a leading zero no further digit may follow: in "01" the '1' reaches _NumberEnd and gives
// WrongNumberSyntax.
void Parser::_Zero(uint32_t cls, uint32_t unit) {
    if (cls == kPoint)
        _state = &Parser::_Fraction;
    else if (IsExponentMark(unit))
        _state = &Parser::_Exponent;
    else
        _NumberEnd(cls, unit);
}

void Parser::_Integer(uint32_t cls, uint32_t unit) {
    if (IsDigitClass(cls)) {
        // The last argument differs by sign because int64_t reaches one further below zero than
        // above it.
        if (!AccumulateDigit(_number.integer, unit - '0', _number.negative ? 1 : 0))
            _SetError(ParserError::IntegerOverflow, unit);
    } else if (cls == kPoint) {
        _state = &Parser::_Fraction;
    } else if (IsExponentMark(unit)) {
        _state = &Parser::_Exponent;
    } else {
        _NumberEnd(cls, unit);
    }
}

// The digits are counted as well as accumulated, since the count alone separates 0.5 from 0.05.
// The test for no digits comes before the exponent test, so "1.e5" is refused.
void Parser::_Fraction(uint32_t cls, uint32_t unit) {
    if (IsDigitClass(cls)) {
        if (!AccumulateDigit(_number.fraction, unit - '0', 0) || _number.fractionDigits == UINT32_MAX)
            return _SetError(ParserError::FractionOverflow, unit);
        ++_number.fractionDigits;
    } else if (_number.fractionDigits == 0) {
        _SetError(ParserError::NumberDigitExpected, unit);
    } else if (IsExponentMark(unit)) {
        _state = &Parser::_Exponent;
    } else {
        _NumberEnd(cls, unit);
    }
}

void Parser::_Exponent(uint32_t cls, uint32_t unit) {
    if (cls == kPlus)
        return;
    if (cls == kMinus) {
        _number.exponentNegative = true;
    } else if (IsDigitClass(cls)) {
        if (!AccumulateDigit(_number.exponent, unit - '0', 0))
            return _SetError(ParserError::ExponentOverflow, unit);
        // Used as a flag that a digit was seen, not as a count. It rejects "1e" and makes "1e0" a
        // double in _ReportNumber.
        _number.exponentDigits = 1;
    } else if (_number.exponentDigits == 0) {
        _SetError(ParserError::NumberDigitExpected, unit);
    } else {
        _NumberEnd(cls, unit);
    }
}

// A number ends only at the unit after it, so this must also do that unit's own work as a comma,
// closer or end of text. Any unit not handled here is WrongNumberSyntax.
void Parser::_NumberEnd(uint32_t cls, uint32_t unit) {
    if (cls == kEnd) {
        _ValueDone();
        // The number is reported even when containers are still open; then the missing closer is
        // the error.
        if (_ReportNumber(unit) && _depth > 0)
            _SetError(ParserError::UnclosedContainer, unit);
    } else if (IsWhitespace(cls)) {
        _ValueDone();
        _ReportNumber(unit);
    } else if (cls == kComma) {
        // _ValueDone is bypassed because the comma is already used up. The value must still be
        // counted, or "[1,]" would pass for an empty array.
        _CountValue();
        if (!_ReportNumber(unit))
            return;
        if (_depth == 0)
            return _SetError(ParserError::InvalidComma, unit);
        if (_Innermost().kind == Kind::Object) {
            _state = &Parser::_ObjectStart;
            if (_callback)
                _callback->NextMember();
        } else {
            _state = &Parser::_ArrayStart;
            if (_callback)
                _callback->NextElement();
        }
    } else if (cls == kCloseSquare || cls == kCloseCurly) {
        _CountValue();
        if (_ReportNumber(unit))
            _Close(cls == kCloseSquare ? Kind::Array : Kind::Object, unit);
    } else {
        _SetError(ParserError::WrongNumberSyntax, unit);
    }
}

// A number with neither fraction nor exponent digits is an integer, so "1" and "1.0" arrive
// through different events. Returns false with the error set when the conversion fails, and
// callers must then stop.
bool Parser::_ReportNumber(uint32_t unit) {
    if (_number.fractionDigits == 0 && _number.exponentDigits == 0) {
        const uint64_t magnitude = _number.integer;
        // Negating in unsigned arithmetic avoids signed overflow: a magnitude of 2^63 stays 2^63
        // and converts to the smallest int64_t.
        if (_callback)
            _callback->SetInteger(static_cast<int64_t>(_number.negative ? 0 - magnitude : magnitude));
        return true;
    }
    double value;
    if (!DecimalToDouble(_number, value)) {
        _SetError(ParserError::ExponentOverflow, unit);
        return false;
    }
    if (_callback)
        _callback->SetDouble(value);
    return true;
}

// Joins surrogate halves. A high half is held back until the next character: D83D then DE00 gives
// one 1F600. If anything else follows, the held half goes out alone first, and a second high half
// then waits in its place. A low half with no partner is passed on as it is.
void Parser::_EmitChar(uint32_t codePoint) {
    if (_pendingHigh == 0 && codePoint < 0xD800)
        return _EmitOne(codePoint);
    if (_pendingHigh != 0) {
        if (IsLowSurrogate(codePoint)) {
            const uint32_t joined = JoinSurrogates(_pendingHigh, codePoint);
            _pendingHigh = 0;
            return _EmitOne(joined);
        }
        _FlushPendingHigh();
    }
    if (IsHighSurrogate(codePoint))
        _pendingHigh = codePoint;
    else
        _EmitOne(codePoint);
}

void Parser::_FlushPendingHigh() {
    if (_pendingHigh == 0)
        return;
    const uint32_t high = _pendingHigh;
    // Cleared before emitting, so that a callback that throws doesn't leave the half waiting.
    _pendingHigh = 0;
    _EmitOne(high);
}

void Parser::_EmitOne(uint32_t codePoint) {
    if (!_callback)
        return;
    if (_inKey)
        _callback->AppendKeyChar(codePoint);
    else
        _callback->AppendStringChar(codePoint);
}

// Accepts whitespace and the end of text without limit, so Finish may follow a complete value.
// Other units are an error, but _state stays here, so IsComplete remains true and HasError must be
// asked as well.
void Parser::_Done(uint32_t cls, uint32_t unit) {
    if (cls != kEnd && !IsWhitespace(cls))
        _SetError(ParserError::InvalidEndStreamChars, unit);
}

std::unique_ptr<IParser> CreateParser(IParserCallback* callback) {
    return std::unique_ptr<IParser>(new (std::nothrow) Parser(callback));
}

} // namespace JSON
