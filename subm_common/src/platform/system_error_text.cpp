#include "platform/system_error_text.h"

#include "text/utf8.h"

#include <cstring>

namespace os {

std::wstring GetSystemErrorText(int code) {
    // strerrordesc_np knows which codes have a message; strerror_r invents "Unknown error N" for the rest.
    if (strerrordesc_np(code) == nullptr)
        return {};
    char buffer[512];
    const char* message = strerror_r(code, buffer, sizeof buffer);
    std::wstring text = cmn::FromUtf8(message);
    for (wchar_t& c : text) {
        if (c < 32)
            c = L' ';
    }
    return text;
}

} // namespace os
