#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Failure details shared by every copy of one result.
struct ErrData {
    int32_t errCode = 0;
    int32_t errType = 0; // 1 system error, 3 text error
    std::wstring errStr;
};

// The result of an operation, returned by value. A copy or an assignment hands the duty to report over
// to the target; a failure that nobody marks handled writes its text to the default debug log when it
// is destroyed. A success holds no allocation. One thread uses a result at a time.
class ErrInfo {
public:
    static constexpr int32_t kSystemError = 1;
    static constexpr int32_t kTextError = 3;

    ErrInfo(const char* method, const char* file, int32_t line) : _method(method), _file(file), _line(line) {}
    ErrInfo(const ErrInfo& source);
    ErrInfo& operator=(const ErrInfo& source);
    virtual ~ErrInfo();

    ErrInfo& SetSysError(int32_t code, std::wstring text);
    ErrInfo& SetSysError(int32_t code, const wchar_t* text);
    ErrInfo& SetErrStr(std::wstring text);
    ErrInfo& SetErrStr(const wchar_t* text);
    ErrInfo& SetErrStr(const char* utf8Text);
    // A success becomes a text failure; CR LF separates the text from what was there.
    ErrInfo& AppendErrStr(const std::wstring& text);

    bool IsOk() const { return !_data; }
    bool IsChecked() const { return _handled; }
    ErrInfo& SetChecked() {
        _handled = true;
        return *this;
    }
    const std::wstring& GetErrStr() const;
    // " ErrType=... ErrCode=... (message) ErrStr=..." and, unless brief, " Method=... File=... Line=...".
    std::wstring ToString(bool brief) const;

    int32_t GetErrCode() const { return _data ? _data->errCode : 0; }
    int32_t GetErrType() const { return _data ? _data->errType : 0; }
    const char* GetMethod() const { return _method; }

private:
    ErrData& _Data();

    std::shared_ptr<ErrData> _data;
    const char* _method;
    const char* _file;
    int32_t _line;
    mutable bool _handled = false;
};

// A success result naming the calling operation: ERR_INFO("fs::ReadWholeFile").
#define ERR_INFO(method) ErrInfo((method), __FILE__, __LINE__)
