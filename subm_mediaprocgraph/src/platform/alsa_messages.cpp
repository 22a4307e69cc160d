/*
 * Replaces ALSA's error printing with a handler that formats each message into one line and writes
 * it to the debug log, if there is one.
 */
#include "platform/alsa_messages.h"

#include "env/environment.h"
#include "log/debug_log.h"

#include <alsa/asoundlib.h>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace Media {
namespace {

constexpr size_t kMaxMessageChars = 512;

// ALSA calls this with printf arguments; the attribute lets the compiler check fmt against them.
__attribute__((format(printf, 5, 6))) void LogAlsaMessage(const char* file, int line, const char* function,
                                                          int err, const char* fmt, ...) {
    char text[kMaxMessageChars];
    va_list args;
    va_start(args, fmt);
    // Cuts a message after 511 characters and always ends it with a zero.
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    std::string message = std::string("ALSA lib ") + (file ? file : "") + ":" + std::to_string(line) + ":(" +
                          (function ? function : "") + ") " + text;
    if (err != 0)
        message += std::string(": ") + snd_strerror(err);
    if (std::shared_ptr<IDebugLog> log = GetEnvironment()->GetLog())
        log->Write(message);
}

} // namespace

void RouteAlsaMessagesToLog() {
    // Concurrent first callers wait until the handler is installed.
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&LogAlsaMessage); });
}

} // namespace Media
