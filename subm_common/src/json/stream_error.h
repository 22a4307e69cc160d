#pragma once

#include <string>

namespace JSON {

// The result of a stream-splitter operation: success, or the failing operation's qualified name and
// the failure's text. Stands where the program's error value will go.
struct StreamError {
    const char* method = nullptr; // null: success
    std::wstring text;

    bool IsOk() const { return method == nullptr; }
    static StreamError Failure(const char* method, std::wstring text) {
        return StreamError{method, std::move(text)};
    }
};

// Receives the failures that a GetNext call cannot hand to its caller, every one after the first.
class IStreamErrorSink {
public:
    virtual ~IStreamErrorSink() = default;
    virtual void OnDroppedError(const StreamError& error) = 0;
};

} // namespace JSON
