#pragma once

#include "json/parser_callback.h"
#include "json/value.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace JSON {

// The text of a parser error code; codes without a text give "unidentified parser error".
const char* ParserErrorText(uint32_t code);

// Turns the parser's events into a JSON::Value tree, writing straight into the target (which it resets
// and never owns). Every failure, the parser's error codes included, is thrown as JSON::Exception.
// Used by one thread for the length of one parse.
class ParsingBuilder final : public IParserCallback {
public:
    explicit ParsingBuilder(Value* target);

    void Reset() override;
    void OnError(uint32_t code, uint32_t unit) override;
    void BeginObject() override;
    void NextMember() override;
    void EndObject() override { _Close(); }
    void BeginArray() override;
    void NextElement() override;
    void EndArray() override { _Close(); }
    void BeginKey() override { _key.clear(); }
    void AppendKeyChar(uint32_t codePoint) override;
    void EndKey() override;
    void BeginString() override;
    void AppendStringChar(uint32_t codePoint) override;
    void EndString() override {}
    void SetLiteral(Literal kind) override;
    void SetInteger(int64_t value) override;
    void SetDouble(double value) override;

private:
    Value& _TakeUndefined();
    Value& _Innermost(ValueType type, const char* emptyText);
    void _Open(ValueType type);
    void _Close();

    // Pointers into the tree: only the innermost open container gets children, so they stay valid.
    Value* _current;
    std::vector<Value*> _open;
    std::wstring _key;
};

// Parses a whole text into the value; false when it is not one complete JSON value (the value then
// keeps what was built up to the failure). Content after a complete value is not looked at.
bool ParseText(std::wstring_view text, Value* value);
// The same for UTF-8 bytes; bytes that are not valid UTF-8 give false.
bool ParseUtf8Text(std::string_view text, Value* value);

} // namespace JSON
