/*
 * Stamps a log line with time, then thread id; it must run on the thread that logs, since it asks
 * for the current one.
 */
#include "log/line_prefix.h"

#include "cmn/date_time.h"
#include "cmn/uint_to_text.h"
#include "platform/current_thread.h"

void AppendLinePrefix(std::wstring& line, bool withTime, bool withThreadId) {
    if (withTime) {
        cmn::DateTime now;
        now.SetLocalNow();
        wchar_t text[cmn::DateTime::kTextSize];
        const wchar_t* end = now.FormatDateTime(text, L'/', L':', L' ');
        line.append(text, static_cast<size_t>(end - text)).append(L" @ ");
    }
    if (withThreadId) {
        wchar_t id[9];
        cmn::UIntToHex8(os::GetCurrentThreadId(), id);
        // Appends just the eight hex digits, not the ninth place.
        line.append(id, 8).append(L" @ ");
    }
}
