#pragma once

#include <cstdint>
#include <string_view>

namespace cmn {

// A calendar date and time, as the system's clock gives it; a cleared value is all zeros. The Format
// operations write fixed-width, zero-padded text (year 4 digits, milliseconds 3, the rest 2) into caller
// storage, allocate nothing, and return the position of the NUL they write.
struct DateTime {
    // Room for the longest text of any Format operation, NUL included.
    static constexpr int kTextSize = 24;

    uint16_t year = 0;
    uint16_t month = 0;     // 1-12
    uint16_t dayOfWeek = 0; // 0 = Sunday
    uint16_t day = 0;       // 1-31
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;

    // The current local or UTC time; cleared when the clock cannot be read.
    void SetLocalNow();
    void SetUtcNow();

    // Year, separator, month, separator, day; a separator of 0 writes none (8 or 10 characters).
    wchar_t* FormatDate(wchar_t* out, wchar_t separator) const;
    // Hour, separator, minute, separator, second; with a separator other than 0, "." and the milliseconds
    // follow (6 or 12 characters).
    wchar_t* FormatTime(wchar_t* out, wchar_t separator) const;
    // FormatDate, the character between (none when it is 0), FormatTime.
    wchar_t* FormatDateTime(wchar_t* out, wchar_t dateSeparator, wchar_t timeSeparator,
                            wchar_t between) const;
    // "YYYYMMDD-hhmmss" (15 characters).
    wchar_t* FormatCompact(wchar_t* out) const;

    // Days since 1972-01-01, that day being 0; every year divisible by 4 counts as a leap year (right from
    // 1972 to 2099). A month outside 1-12 counts no days before it.
    uint32_t DayNumber() const;
    // DayNumber × 86400 plus the time of day in seconds.
    uint64_t SecondsSince1972() const;

    // One millisecond later, carried through the calendar (a leap second of 60 carries too); dayOfWeek
    // moves with the day.
    void AddMillisecond();
    // True when this time of the calendar comes after other's (dayOfWeek is not looked at).
    bool IsAfter(const DateTime& other) const;

    // Read year, month and day from the first 8 characters of text ("YYYYMMDD"), or from the first 10
    // ("YYYY", separator, "MM", separator, "DD") with the given separator. False, and nothing changed, when
    // the text is shorter, a digit or separator differs, or the month is outside 1-12. The other fields
    // are left as they were.
    bool ParseCompactDate(std::wstring_view text);
    bool ParseDate(std::wstring_view text, wchar_t separator);
};

} // namespace cmn
