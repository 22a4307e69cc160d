/*
 * Fills, formats, parses, steps and compares calendar times field by field. Formatting chains on
 * the output pointer: each step writes at the position the previous one returned. Parsing checks
 * the length first, then reads digits by position. Day counting works in four-year cycles from
 * 1972, while stepping uses the full Gregorian leap rule.
 */
#include "cmn/date_time.h"

#include "cmn/uint_to_text.h"
#include "platform/system_clock.h"

#include <tuple>

namespace cmn {
namespace {

// A leap year, so the leap year is the first of each four-year cycle, which DayNumber relies on.
constexpr int kFirstYear = 1972;
constexpr int64_t kDaysPerFourYears = 1461;
// Counts for a common year; DayNumber accounts for the leap day itself.
constexpr uint32_t kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

constexpr uint16_t kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr uint16_t kDaysPerWeek = 7;

bool IsLeapYear(uint16_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

uint16_t DaysInMonth(uint16_t year, uint16_t month) {
    if (month == 2 && IsLeapYear(year))
        return 29;
    // A month outside 1-12 gets 31 days instead of an index outside the table.
    return month >= 1 && month <= 12 ? kDaysInMonth[month - 1] : 31;
}

// Adds one to field; past last it starts again at first, and true says the next field carries.
bool Carry(uint16_t& field, uint16_t first, uint16_t last) {
    // A second of 59 becomes 0 and carries; so does 60, since anything past last wraps.
    if (++field <= last)
        return false;
    field = first;
    return true;
}

wchar_t* PutSeparator(wchar_t* out, wchar_t separator) {
    if (separator != L'\0')
        *out++ = separator;
    return out;
}

bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// Reads count digits at text[pos]; false when any is not an ASCII digit.
bool ReadDigits(std::wstring_view text, size_t pos, size_t count, uint16_t& value) {
    // Four digits give at most 9999, which fits the 16-bit result. The caller guarantees that pos
    // + count lies within the text.
    uint32_t v = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (!IsDigit(text[i]))
            return false;
        v = v * 10 + static_cast<uint32_t>(text[i] - L'0');
    }
    value = static_cast<uint16_t>(v);
    return true;
}

// Reads four year digits, two month digits and two day digits at the given positions.
bool ReadDate(std::wstring_view text, size_t monthPos, size_t dayPos, DateTime& date) {
    // Read into locals first, so a failure at any point leaves date unchanged.
    uint16_t year, month, day;
    if (!ReadDigits(text, 0, 4, year) || !ReadDigits(text, monthPos, 2, month) ||
        !ReadDigits(text, dayPos, 2, day))
        return false;
    if (month < 1 || month > 12)
        return false;
    date.year = year;
    date.month = month;
    date.day = day;
    return true;
}

} // namespace

void DateTime::SetLocalNow() {
    os::GetCalendarNow(true, *this);
}

void DateTime::SetUtcNow() {
    os::GetCalendarNow(false, *this);
}

wchar_t* DateTime::FormatDate(wchar_t* out, wchar_t separator) const {
    out = UIntToDecFixed(year, 4, out);
    out = PutSeparator(out, separator);
    out = UIntToDecFixed(month, 2, out);
    out = PutSeparator(out, separator);
    out = UIntToDecFixed(day, 2, out);
    *out = L'\0';
    return out;
}

wchar_t* DateTime::FormatTime(wchar_t* out, wchar_t separator) const {
    out = UIntToDecFixed(hour, 2, out);
    out = PutSeparator(out, separator);
    out = UIntToDecFixed(minute, 2, out);
    out = PutSeparator(out, separator);
    out = UIntToDecFixed(second, 2, out);
    if (separator != L'\0') {
        *out++ = L'.';
        out = UIntToDecFixed(milliseconds, 3, out);
    }
    *out = L'\0';
    return out;
}

wchar_t* DateTime::FormatDateTime(wchar_t* out, wchar_t dateSeparator, wchar_t timeSeparator,
                                  wchar_t between) const {
    // The NUL that FormatDate wrote is overwritten by the next character. The longest result is 10
    // + 1 + 12 characters and a NUL, exactly kTextSize.
    out = PutSeparator(FormatDate(out, dateSeparator), between);
    return FormatTime(out, timeSeparator);
}

wchar_t* DateTime::FormatCompact(wchar_t* out) const {
    out = FormatDate(out, L'\0');
    *out++ = L'-';
    // Without a separator FormatTime also leaves out the milliseconds.
    return FormatTime(out, L'\0');
}

uint32_t DateTime::DayNumber() const {
    const int64_t y = int64_t{year} - kFirstYear;
    // Floored division, so that years before 1972 count backwards instead of folding onto later ones.
    const int64_t cycles = (y >= 0 ? y : y - 3) / 4;
    // Always 0 to 3: for 1971, y is -1, cycles -1 and yearInCycle 3.
    const int64_t yearInCycle = y - cycles * 4;
    const int64_t before = month >= 1 && month <= 12 ? kDaysBeforeMonth[month - 1] : 0;
    int64_t days = cycles * kDaysPerFourYears + before + day + yearInCycle * 365;
    // day counts from 1, and that extra one stands for the cycle's leap day once it has passed.
    // Before it, the one is taken off: 1972-01-01 gives 0, 1972-03-01 gives 59 + 1 = 60, and
    // 1973-01-01 gives 1 + 365 = 366.
    if (yearInCycle == 0 && (month == 1 || month == 2))
        days -= 1;
    return static_cast<uint32_t>(days);
}

uint64_t DateTime::SecondsSince1972() const {
    // Widened before multiplying, as the product passes 32 bits from day 49711 on.
    return uint64_t{DayNumber()} * 86400 + uint64_t{hour} * 3600 + uint64_t{minute} * 60 + second;
}

void DateTime::AddMillisecond() {
    // Each Carry runs only if the field before it wrapped, so most calls touch the milliseconds
    // alone.
    if (!Carry(milliseconds, 0, 999) || !Carry(second, 0, 59) || !Carry(minute, 0, 59) || !Carry(hour, 0, 23))
        return;
    dayOfWeek = static_cast<uint16_t>((dayOfWeek + 1) % kDaysPerWeek);
    // The month's length is taken before the month moves. 2024-02-28 steps to the 29th without a
    // carry; December 31 wraps day and month and raises the year.
    if (Carry(day, 1, DaysInMonth(year, month)) && Carry(month, 1, 12))
        ++year;
}

bool DateTime::IsAfter(const DateTime& other) const {
    return std::tie(year, month, day, hour, minute, second, milliseconds) >
           std::tie(other.year, other.month, other.day, other.hour, other.minute, other.second,
                    other.milliseconds);
}

bool DateTime::ParseCompactDate(std::wstring_view text) {
    // The length test must come first, because ReadDigits indexes the text without a bounds check.
    return text.size() >= 8 && ReadDate(text, 4, 6, *this);
}

bool DateTime::ParseDate(std::wstring_view text, wchar_t separator) {
    return text.size() >= 10 && text[4] == separator && text[7] == separator && ReadDate(text, 5, 8, *this);
}

} // namespace cmn
