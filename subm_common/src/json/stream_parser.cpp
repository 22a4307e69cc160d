/*
 * Cuts a byte stream at NUL bytes and parses each message into the one value the object holds.
 * Bytes gather in _pending, across chunks if need be. At the NUL, _Complete runs the hook if there
 * is one; without a hook it first tries the one-pass reader. Failing that, ProcessText feeds the
 * text unit by unit to _parser, whose events _builder writes into _value. A failed message is
 * recorded and the loop goes on to the next.
 */
#include "json/stream_parser.h"

#include "json/text_reader.h"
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

ErrInfo StreamParser::SetUtf8Stream(const char* data, size_t length) {
    _position = data;
    _left = data ? length : 0;
    return ERR_INFO("JSON::StreamParser::SetUtf8Stream");
}

void StreamParser::_Record(ErrInfo& error, const ErrInfo& failure) {
    if (error.IsOk()) {
        error = failure;
    } else if (_errorSink) {
        ErrInfo dropped = failure;
        _errorSink->OnDroppedError(dropped);
    }
}

// Adds the next run bytes of the chunk to the message; false when that makes it too long.
bool StreamParser::_Collect(size_t run) {
    if (_skipping)
        return true;
    // The first test keeps the subtraction from wrapping when the limit was lowered below what is
    // already collected. With a limit of 10 and 8 bytes pending, a run of 2 fits and a run of 3 is
    // cut off.
    if (_pending.size() > _maxFrameBytes || run > _maxFrameBytes - _pending.size()) {
        _pending.clear();
        _pending.shrink_to_fit();
        _skipping = true;
        return false;
    }
    _pending.append(_position, run);
    return true;
}

const Value* StreamParser::GetNext(ErrInfo& error) {
    while (_left > 0) {
        const auto* nul = static_cast<const char*>(std::memchr(_position, 0, _left));
        const size_t run = nul ? static_cast<size_t>(nul - _position) : _left;
        if (!_Collect(run))
            _Record(error, ErrInfo(kGetNextMethod, __FILE__, __LINE__).SetErrStr(L"Frame too long"));
        _position += run;
        _left -= run;
        if (!nul)
            return nullptr;
        ++_position; // the NUL
        --_left;
        // This NUL ends the cut-off message, so nothing is parsed and the next message starts with
        // _pending empty.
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
const Value* StreamParser::_Complete(ErrInfo& error) {
    if (_hook) {
        std::string text;
        ErrInfo result = _hook->ProcessRawText(_pending, text);
        // Cleared before the result is checked, or a refused message would become the start of the
        // next one.
        _pending.clear();
        if (!result.IsOk()) {
            _Record(error, result);
            return nullptr;
        }
        _pending = std::move(text);
    }
    if (!_hook && _ReadWhole()) {
        _pending.clear();
        return &_value;
    }
    const std::wstring text = cmn::FromUtf8(_pending);
    _pending.clear();
    ErrInfo result = ProcessText(text.c_str());
    if (result.IsOk())
        return &_value;
    _Record(error, result);
    return nullptr;
}

// The message in one pass; false sends it through the per-unit parser, which alone reports failures.
// Without a hook the message holds no NUL, which would end it early.
bool StreamParser::_ReadWhole() {
    try {
        return ReadWholeUtf8(_pending, TextEnd::Terminated, _value);
    } catch (const std::exception&) {
        // A partly built _value may remain here; ProcessText resets it before parsing again.
        return false;
    }
}

ErrInfo StreamParser::ProcessText(const wchar_t* text) {
    ErrInfo result(kProcessTextMethod, __FILE__, __LINE__);
    _parser->Reset();
    _value.Reset();
    try {
        for (const wchar_t* p = text ? text : L""; *p; ++p) {
            if (!_parser->Feed(static_cast<uint32_t>(*p)))
                return result.SetErrStr(L"Parse error");
            if (_parser->IsComplete())
                return result;
        }
        // A top-level number such as 12 has no closing unit, so only the end of the text can
        // complete it.
        if (_parser->Finish() && _parser->IsComplete())
            return result;
    } catch (const std::exception&) {
    }
    return result.SetErrStr(L"Parse error");
}

std::unique_ptr<IStreamParser> CreateStreamParser(IRawTextHook* hook, IStreamErrorSink* errorSink) {
    try {
        return std::make_unique<StreamParser>(hook, errorSink);
    } catch (...) {
        return nullptr;
    }
}

} // namespace JSON
