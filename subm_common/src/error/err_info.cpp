/*
 * Carries the outcome of one operation and writes a failure that nobody handled to the log. The
 * setters create the data through _Data, so its mere presence means failure. Copies share the
 * data, but copying marks the source handled, which leaves the duty to report with the newest
 * holder. That holder's destructor formats the text with ToString.
 */
#include "error/err_info.h"

#include "env/environment.h"
#include "log/debug_log.h"
#include "platform/system_error_text.h"
#include "text/utf8.h"

#include <sstream>

namespace {

void Widen(std::wostringstream& out, const char* text) {
    // Going through unsigned char keeps bytes above 127 positive: 0xE9 becomes the wide value
    // 0x00E9.
    for (const char* p = text ? text : ""; *p; ++p)
        out << static_cast<wchar_t>(static_cast<unsigned char>(*p));
}

} // namespace

ErrInfo::ErrInfo(const ErrInfo& source)
    : _data(source._data), _method(source._method), _file(source._file), _line(source._line),
      _handled(source._handled) {
    source._handled = true;
}

ErrInfo& ErrInfo::operator=(const ErrInfo& source) {
    // Without this test a self-assignment would mark the object handled and lose its report.
    if (this == &source)
        return *this;
    _method = source._method;
    _file = source._file;
    _line = source._line;
    _data = source._data; // the former failure goes without a report
    _handled = source._handled;
    source._handled = true;
    return *this;
}

ErrInfo::~ErrInfo() {
    if (!_data || _handled)
        return;
    EnvironmentHolder holder;
    std::shared_ptr<IDebugLog> log = GetEnvironment()->GetLog();
    // A negative logging level suppresses the report.
    if (log && log->GetLoggingLevel() >= 0)
        log->Write(ToString(false));
}

// Copies share this object, so a later setter also changes what they show.
ErrData& ErrInfo::_Data() {
    if (!_data)
        _data = std::make_shared<ErrData>();
    return *_data;
}

ErrInfo& ErrInfo::SetSysError(int32_t code, std::wstring text) {
    ErrData& d = _Data();
    d.errType = kSystemError;
    d.errCode = code;
    d.errStr = std::move(text);
    return *this;
}

ErrInfo& ErrInfo::SetSysError(int32_t code, const wchar_t* text) {
    return SetSysError(code, std::wstring(text ? text : L""));
}

ErrInfo& ErrInfo::SetErrStr(std::wstring text) {
    ErrData& d = _Data();
    // An earlier errCode stays stored, but ToString omits it for a text error.
    d.errType = kTextError;
    d.errStr = std::move(text);
    return *this;
}

ErrInfo& ErrInfo::SetErrStr(const wchar_t* text) {
    return SetErrStr(std::wstring(text ? text : L""));
}

ErrInfo& ErrInfo::SetErrStr(const char* utf8Text) {
    return SetErrStr(cmn::FromUtf8(utf8Text));
}

ErrInfo& ErrInfo::AppendErrStr(const std::wstring& text) {
    ErrData& d = _Data();
    // A system error keeps its type, so its code is still printed beside the added text.
    if (d.errType == 0)
        d.errType = kTextError;
    if (d.errStr.empty())
        d.errStr = text;
    else
        d.errStr.append(L"\r\n").append(text);
    return *this;
}

const std::wstring& ErrInfo::GetErrStr() const {
    // Static, so the returned reference stays valid for a success too.
    static const std::wstring kEmpty;
    return _data ? _data->errStr : kEmpty;
}

std::wstring ErrInfo::ToString(bool brief) const {
    if (!_data)
        return {};
    std::wostringstream out;
    out.imbue(std::locale::classic());
    if (_data->errType != kTextError) {
        // Unsigned, so that -1 prints as 4294967295/FFFFFFFFh; code 28 prints as 28/1Ch.
        const auto code = static_cast<uint32_t>(_data->errCode);
        out << L" ErrType=" << static_cast<uint32_t>(_data->errType) << L" ErrCode=" << code << L"/"
            << std::uppercase << std::hex << code << std::dec << std::nouppercase << L"h";
    }
    if (_data->errType == kSystemError)
        out << L" (" << os::GetSystemErrorText(_data->errCode) << L")";
    if (!_data->errStr.empty())
        out << L" ErrStr=" << _data->errStr;
    if (!brief) {
        out << L" Method=";
        Widen(out, _method);
        out << L" File=";
        Widen(out, _file);
        out << L" Line=" << _line;
    }
    return out.str();
}
