#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Receives every line of a log exactly as it is written to the file, prefixes and CR LF included.
// Called on the log's writer thread; the log does not own its listener.
class ILogListener {
public:
    virtual ~ILogListener() = default;
    virtual void OnLogLine(const std::wstring& line) = 0;
};

// A levelled, rate-limited debug log that any thread may write to. Writes return at once; one writer
// thread per log hands the lines to the listener and the files.
class IDebugLog {
public:
    struct LogStatesData {
        std::wstring id;
        bool enabled = false;
    };

    virtual ~IDebugLog() = default;

    virtual int32_t SetLoggingLevel(int32_t level) = 0;
    virtual int32_t GetLoggingLevel() = 0;
    virtual uint32_t SetEntriesPerMinute(uint32_t limit) = 0;
    virtual uint32_t GetEntriesPerMinute() = 0;
    virtual void WriteId(const wchar_t* id, const wchar_t* subId, const wchar_t* msg) = 0;

    // The UTF-8 forms convert their text; all forms end in the one with characters and a length.
    virtual void Write(const std::string& utf8) = 0;
    virtual void Write(const char* utf8) = 0;
    virtual void Write(const std::wstring& text) = 0;
    virtual void Write(const wchar_t* text, size_t length) = 0;
    virtual void Write(const wchar_t* text) = 0;

    // A second output channel with the same forms.
    virtual void WriteAux(const std::string& utf8) = 0;
    virtual void WriteAux(const char* utf8) = 0;
    virtual void WriteAux(const std::wstring& text) = 0;
    virtual void WriteAux(const wchar_t* text, size_t length) = 0;
    virtual void WriteAux(const wchar_t* text) = 0;

    virtual void SetListener(ILogListener* listener) = 0;
    virtual bool IsStreamEnabled(const std::wstring& id) {
        (void)id;
        return false;
    }
    virtual bool SetStreamEnabled(const std::wstring& id, bool enabled) {
        (void)id, (void)enabled;
        return false;
    }
    virtual void AddNewFileCallback(std::function<void()> callback) { (void)callback; }
};

// Writes text to log when the log exists and its level is at least level.
void LogAtLevel(std::shared_ptr<IDebugLog> log, int32_t level, std::wstring text);
