#pragma once

#include "json/value.h"

#include <cstdint>

namespace JSON {

// The event sink of JSON::Parser. Characters arrive one by one as code points; a surrogate pair of the
// text (raw or as two \u escapes) arrives joined into one character. May throw: the exception leaves
// the parser's Feed.
class IParserCallback {
public:
    virtual ~IParserCallback() = default;
    virtual void Reset() = 0;
    virtual void OnError(uint32_t code, uint32_t unit) = 0;
    virtual void BeginObject() = 0;
    virtual void NextMember() = 0;
    virtual void EndObject() = 0;
    virtual void BeginArray() = 0;
    virtual void NextElement() = 0;
    virtual void EndArray() = 0;
    virtual void BeginKey() = 0;
    virtual void AppendKeyChar(uint32_t codePoint) = 0;
    virtual void EndKey() = 0;
    virtual void BeginString() = 0;
    virtual void AppendStringChar(uint32_t codePoint) = 0;
    virtual void EndString() = 0;
    virtual void SetLiteral(Literal kind) = 0;
    virtual void SetInteger(int64_t value) = 0;
    virtual void SetDouble(double value) = 0;
};

} // namespace JSON
