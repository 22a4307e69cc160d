#include "json/stream_parser.h"

#include "text/utf8.h"

#include <cstring>
#include <new>

namespace JSON {
namespace {

constexpr const char* kProcessTextMethod = "JSON::StreamParser::ProcessText";
constexpr const char* kGetNextMethod = "JSON::StreamParser::GetNext";

} // namespace

StreamParser::StreamParser(IRawTextHook* hook, IStreamErrorSink* errorSink)
    : _hook(hook), _errorSink(errorSink), _builder(&_value), _parser(CreateParser(&_builder)) {
    if (!_parser)
        throw std::bad_alloc();
}

StreamParser::~StreamParser() {
    _value.Reset();
    _parser->Reset();
}

StreamError StreamParser::SetUtf8Stream(const char* data, size_t length) {
    _position = data;
    _left = data ? length : 0;
    return {};
}

void StreamParser::_Record(StreamError& error, StreamError failure) {
    if (error.IsOk())
        error = std::move(failure);
    else if (_errorSink)
        _errorSink->OnDroppedError(failure);
}

// Adds the next run bytes of the chunk to the message; false when that makes it too long.
bool StreamParser::_Collect(size_t run) {
    if (_skipping)
        return true;
    if (_pending.size() > _maxFrameBytes || run > _maxFrameBytes - _pending.size()) {
        _pending.clear();
        _pending.shrink_to_fit();
        _skipping = true;
        return false;
    }
    _pending.append(_position, run);
    return true;
}

const Value* StreamParser::GetNext(StreamError& error) {
    while (_left > 0) {
        const auto* nul = static_cast<const char*>(std::memchr(_position, 0, _left));
        const size_t run = nul ? static_cast<size_t>(nul - _position) : _left;
        if (!_Collect(run))
            _Record(error, StreamError::Failure(kGetNextMethod, L"Frame too long"));
        _position += run;
        _left -= run;
        if (!nul)
            return nullptr;
        ++_position; // the NUL
        --_left;
        if (_skipping) {
            _skipping = false;
            continue;
        }
        if (const Value* v = _Complete(error))
            return v;
    }
    return nullptr;
}

// Parses the collected message; null on failure (recorded in error).
const Value* StreamParser::_Complete(StreamError& error) {
    if (_hook) {
        std::string text;
        StreamError result = _hook->ProcessRawText(_pending, text);
        _pending.clear();
        if (!result.IsOk()) {
            _Record(error, std::move(result));
            return nullptr;
        }
        _pending = std::move(text);
    }
    const std::wstring text = cmn::FromUtf8(_pending);
    _pending.clear();
    StreamError result = ProcessText(text.c_str());
    if (result.IsOk())
        return &_value;
    _Record(error, std::move(result));
    return nullptr;
}

StreamError StreamParser::ProcessText(const wchar_t* text) {
    _parser->Reset();
    _value.Reset();
    try {
        for (const wchar_t* p = text ? text : L""; *p; ++p) {
            if (!_parser->Feed(static_cast<uint32_t>(*p)))
                return StreamError::Failure(kProcessTextMethod, L"Parse error");
            if (_parser->IsComplete())
                return {};
        }
        if (_parser->Finish() && _parser->IsComplete())
            return {};
    } catch (const std::exception&) {
    }
    return StreamError::Failure(kProcessTextMethod, L"Parse error");
}

std::unique_ptr<IStreamParser> CreateStreamParser(IRawTextHook* hook, IStreamErrorSink* errorSink) {
    try {
        return std::make_unique<StreamParser>(hook, errorSink);
    } catch (...) {
        return nullptr;
    }
}

} // namespace JSON
