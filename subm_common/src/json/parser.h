#pragma once

#include "json/decimal_number.h"
#include "json/generic_char_parser.h"
#include "json/parser_callback.h"

#include <array>
#include <cstdint>
#include <memory>

namespace JSON {

// The error codes of the parser; their texts are JSON::ParserErrorText's.
enum class ParserError : uint32_t {
    None = 0,
    ValueExpected = 1,
    InvalidEndStreamChars = 2,
    SquareBracketMismatch = 3,
    CommaOrSquareBracketExpected = 4,
    CurlyBraceMismatch = 5,
    KeyStringExpected = 6,
    ColonExpected = 7,
    CommaOrCurlyBraceExpected = 8,
    InvalidStringChar = 9,
    InvalidEscape = 10,
    NumberDigitExpected = 11,
    IntegerOverflow = 12,
    FractionOverflow = 13,
    ExponentOverflow = 14, // also a number too large for a double
    WrongNumberSyntax = 15,
    InvalidComma = 16,
    WrongLiteralChar = 17,
    MisplacedCloser = 18,
    UnclosedString = 19,
    UnclosedContainer = 20,
    NestingTooDeep = 21,
};

class IParser : public Parse::IGenericCharParser {
public:
    // The callback is not owned; with none, nothing is reported but error codes are still kept.
    virtual void SetCallback(IParserCallback* callback) = 0;
    virtual IParserCallback* GetCallback() const = 0;
    virtual ParserError GetErrorCode() const = 0;
};

// Table-driven JSON parser fed one character at a time: it reports what it recognises to its callback
// and reports completion as soon as a whole top-level value has been read. Containers nest at most
// kMaxDepth deep (error 21 beyond). One thread at a time; reused through Reset. After an error it
// ignores further input until Reset.
class Parser final : public IParser {
public:
    static constexpr uint32_t kMaxDepth = 256;

    explicit Parser(IParserCallback* callback);

    void Reset() override;
    bool Feed(uint32_t unit) override;
    bool Finish() override { return Feed(0); }
    bool HasError() const override { return _error; }
    bool IsComplete() const override { return _state == &Parser::_Done; }
    void SetCallback(IParserCallback* callback) override { _callback = callback; }
    IParserCallback* GetCallback() const override { return _callback; }
    ParserError GetErrorCode() const override { return _errorCode; }

private:
    using State = void (Parser::*)(uint32_t cls, uint32_t unit);
    enum class Kind : uint32_t { Object = 1, Array = 2 };
    struct Level {
        Kind kind;
        uint32_t count; // values completed in this container
    };

    void _Value(uint32_t cls, uint32_t unit);
    void _ArrayStart(uint32_t cls, uint32_t unit);
    void _AfterElement(uint32_t cls, uint32_t unit);
    void _ObjectStart(uint32_t cls, uint32_t unit);
    void _Colon(uint32_t cls, uint32_t unit);
    void _AfterMember(uint32_t cls, uint32_t unit);
    void _String(uint32_t cls, uint32_t unit);
    void _Escape(uint32_t cls, uint32_t unit);
    void _UnicodeEscape(uint32_t cls, uint32_t unit);
    void _LiteralFalse(uint32_t cls, uint32_t unit);
    void _LiteralNull(uint32_t cls, uint32_t unit);
    void _LiteralTrue(uint32_t cls, uint32_t unit);
    void _Minus(uint32_t cls, uint32_t unit);
    void _Zero(uint32_t cls, uint32_t unit);
    void _Integer(uint32_t cls, uint32_t unit);
    void _Fraction(uint32_t cls, uint32_t unit);
    void _Exponent(uint32_t cls, uint32_t unit);
    void _Done(uint32_t cls, uint32_t unit);

    void _SetError(ParserError code, uint32_t unit);
    bool _Push(Kind kind, uint32_t unit);
    void _CountValue();
    void _ValueDone();
    void _Close(Kind kind, uint32_t unit);
    void _Literal(uint32_t unit, const char* word, Literal kind);
    void _NumberEnd(uint32_t cls, uint32_t unit);
    bool _ReportNumber(uint32_t unit);
    void _EmitChar(uint32_t codePoint);
    void _EmitOne(uint32_t codePoint);
    void _FlushPendingHigh();

    IParserCallback* _callback;
    State _state = &Parser::_Value;
    uint32_t _counter = 0;
    // The innermost open container; only while one is open.
    Level& _Innermost();

    std::array<Level, kMaxDepth> _levels;
    uint32_t _depth = 0;
    DecimalNumber _number;
    uint32_t _escape = 0;
    uint32_t _pendingHigh = 0; // a high surrogate waiting for its low half
    bool _inKey = false;
    bool _error = false;
    ParserError _errorCode = ParserError::None;
};

// A parser on the heap, or null when it cannot be made; never throws.
std::unique_ptr<IParser> CreateParser(IParserCallback* callback);

} // namespace JSON
