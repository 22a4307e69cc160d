#pragma once

#include <cstdint>
#include <exception>

namespace Sync {

// Writes an exception that left the handling of an event to the default log, as a failure of method.
// what may be null for an exception that is not a std::exception.
void ReportHandlerException(const char* method, int32_t eventId, const char* what) noexcept;

// Runs f, the handling of one event, and reports instead of passing on any exception it throws: the
// last line of defence of a thread that delivers events.
template <typename F> void RunGuarded(const char* method, int32_t eventId, F&& f) noexcept {
    try {
        f();
    } catch (const std::exception& e) {
        ReportHandlerException(method, eventId, e.what());
    } catch (...) {
        ReportHandlerException(method, eventId, nullptr);
    }
}

} // namespace Sync
