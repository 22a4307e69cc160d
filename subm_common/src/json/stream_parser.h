#pragma once

#include "json/parser.h"
#include "json/parsing_builder.h"
#include "json/stream_error.h"
#include "json/value.h"

#include <cstddef>
#include <memory>
#include <string>

namespace JSON {

// Rewrites the collected bytes of one message before they are parsed.
class IRawTextHook {
public:
    virtual ~IRawTextHook() = default;
    // Fills text (handed over empty) with the UTF-8 text to parse in place of raw.
    virtual ErrInfo ProcessRawText(const std::string& raw, std::string& text) = 0;
};

class IStreamParser {
public:
    static constexpr size_t kDefaultMaxFrameBytes = 16u << 20;

    virtual ~IStreamParser() = default;
    // Makes data the current chunk; unread bytes of the previous chunk are dropped, collected bytes of
    // an unfinished message stay. The chunk must stay valid while GetNext is called for it. Never fails.
    virtual ErrInfo SetUtf8Stream(const char* data, size_t length) = 0;
    // The next complete message of the current chunk, or null when the chunk is used up. The value is
    // the splitter's and valid until the next call. The first failure of the call is assigned to error
    // when it is still a success; later ones go to the error sink.
    virtual const Value* GetNext(ErrInfo& error) = 0;
    // A message longer than this many bytes is cut off: reported once and skipped up to its NUL.
    virtual void SetMaxFrameBytesForTest(size_t maxBytes) = 0;
};

// Splits the bytes of one connection at NUL bytes into UTF-8 JSON messages and parses each into its
// own value. Belongs to one connection; all calls come from one thread.
class StreamParser final : public IStreamParser {
public:
    explicit StreamParser(IRawTextHook* hook, IStreamErrorSink* errorSink = nullptr);
    ~StreamParser() override;

    ErrInfo SetUtf8Stream(const char* data, size_t length) override;
    const Value* GetNext(ErrInfo& error) override;
    void SetMaxFrameBytesForTest(size_t maxBytes) override { _maxFrameBytes = maxBytes; }

    // Parses one message's text into the value; "Parse error" unless it holds one complete value.
    ErrInfo ProcessText(const wchar_t* text);

private:
    void _Record(ErrInfo& error, const ErrInfo& failure);
    bool _Collect(size_t run);
    const Value* _Complete(ErrInfo& error);
    bool _ReadWhole();

    IRawTextHook* _hook;
    IStreamErrorSink* _errorSink;
    Value _value;
    ParsingBuilder _builder;
    std::unique_ptr<IParser> _parser;
    std::string _pending;
    bool _skipping = false; // inside a message that was cut off
    size_t _maxFrameBytes = kDefaultMaxFrameBytes;
    const char* _position = nullptr;
    size_t _left = 0;
};

// A splitter on the heap, or null when it cannot be made; never throws.
std::unique_ptr<IStreamParser> CreateStreamParser(IRawTextHook* hook, IStreamErrorSink* errorSink = nullptr);

} // namespace JSON
