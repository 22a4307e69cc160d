/*
 * Checks the calendar value type through its text forms, day counts, one-millisecond steps,
 * ordering and parsing. MakeDate builds the values, and Written runs one format call into a fixed
 * buffer so that a format test comes down to comparing strings. The larger tables are
 * parameterised: a case struct holds input and expected result, PrintTo shows the case in gtest
 * output, and one TEST_P body runs per row. The tests share only kSample, which is const, so they
 * do not depend on their order.
 */
#include "cmn/date_time.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

cmn::DateTime MakeDate(uint16_t year, uint16_t month, uint16_t day, uint16_t hour = 0, uint16_t minute = 0,
                       uint16_t second = 0, uint16_t ms = 0) {
    // dayOfWeek is not set here and keeps what a new DateTime starts with; the tests about the
    // weekday assign it themselves.
    cmn::DateTime d;
    d.year = year;
    d.month = month;
    d.day = day;
    d.hour = hour;
    d.minute = minute;
    d.second = second;
    d.milliseconds = ms;
    return d;
}

// Text written by a Format call, checked against the returned end.
template <typename F> std::wstring Written(F format) {
    wchar_t out[cmn::DateTime::kTextSize];
    wchar_t* end = format(out);
    // The array is not cleared first, so the terminator at the end is expected from the call
    // itself.
    EXPECT_EQ(*end, L'\0');
    // The first string stops at the first NUL and the second runs up to end, so they are equal
    // only if no NUL sits inside the text.
    EXPECT_EQ(std::wstring(out), std::wstring(out, end));
    return out;
}

// All seven values differ, so two swapped fields would show in the text.
const cmn::DateTime kSample = MakeDate(2021, 2, 3, 17, 34, 31, 125);

TEST(DateTimeFormat, LogLineForm) {
    EXPECT_EQ(Written([](wchar_t* o) { return kSample.FormatDateTime(o, L'/', L':', L' '); }),
              L"2021/02/03 17:34:31.125");
}

TEST(DateTimeFormat, DateWithAndWithoutSeparator) {
    EXPECT_EQ(Written([](wchar_t* o) { return kSample.FormatDate(o, L'-'); }), L"2021-02-03");
    // A separator of 0 means no separator at all, not a NUL between the fields: ten characters
    // shrink to eight.
    EXPECT_EQ(Written([](wchar_t* o) { return kSample.FormatDate(o, 0); }), L"20210203");
}

TEST(DateTimeFormat, TimeWithoutSeparatorHasNoMilliseconds) {
    EXPECT_EQ(Written([](wchar_t* o) { return kSample.FormatTime(o, 0); }), L"173431");
    EXPECT_EQ(Written([](wchar_t* o) { return kSample.FormatTime(o, L':'); }), L"17:34:31.125");
}

TEST(DateTimeFormat, CompactForm) {
    EXPECT_EQ(Written([](wchar_t* o) { return kSample.FormatCompact(o); }), L"20210203-173431");
}

TEST(DateTimeFormat, PadsSmallValuesAndFitsLargeOnes) {
    // One-digit values show the field widths: year 5 becomes 0005, day 2 becomes 02 and
    // millisecond 6 becomes 006.
    const cmn::DateTime early = MakeDate(5, 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(Written([&](wchar_t* o) { return early.FormatDateTime(o, L'/', L':', L' '); }),
              L"0005/01/02 03:04:05.006");
    // Out-of-range fields keep their width, so the text always fits its storage.
    const cmn::DateTime wild = MakeDate(65535, 65535, 65535, 65535, 65535, 65535, 65535);
    // Each field keeps its low decimal digits: 65535 gives 5535 for the year, 535 for the
    // milliseconds and 35 for the two-digit fields.
    EXPECT_EQ(Written([&](wchar_t* o) { return wild.FormatDateTime(o, L'/', L':', L' '); }),
              L"5535/35/35 35:35:35.535");
}

TEST(DateTimeFormat, ClearedValueIsAllZeros) {
    const cmn::DateTime cleared;
    EXPECT_EQ(Written([&](wchar_t* o) { return cleared.FormatCompact(o); }), L"00000000-000000");
}

struct DayCase {
    uint16_t year, month, day;
    uint32_t expected;
};

// gtest finds PrintTo through the namespace of its argument, so it must stay beside DayCase;
// otherwise a failure shows the raw bytes of the struct.
void PrintTo(const DayCase& c, std::ostream* os) {
    *os << c.year << "-" << c.month << "-" << c.day;
}

class DayNumberTable : public testing::TestWithParam<DayCase> {};

TEST_P(DayNumberTable, CountsDaysFrom1972) {
    EXPECT_EQ(MakeDate(GetParam().year, GetParam().month, GetParam().day).DayNumber(), GetParam().expected);
}

// The rows sit on both sides of leap days and year ends. For 2021-02-03, 49 years of 365 days make
// 17885, the leap days from 1972 to 2020 add 13, and January plus two days add 33, which gives
// 17931.
INSTANTIATE_TEST_SUITE_P(Dates, DayNumberTable,
                         testing::Values(DayCase{1972, 1, 1, 0}, DayCase{1972, 2, 29, 59},
                                         DayCase{1972, 3, 1, 60}, DayCase{1972, 12, 31, 365},
                                         DayCase{1973, 1, 1, 366}, DayCase{1973, 3, 1, 425},
                                         DayCase{2000, 2, 29, 10286}, DayCase{2000, 3, 1, 10287},
                                         DayCase{2021, 2, 3, 17931}, DayCase{2024, 1, 1, 18993},
                                         DayCase{2099, 12, 31, 46751}));

TEST(DateTime, DayNumberOfBadMonthStaysInTable) {
    // No days before an unknown month; the reading stays inside the month table.
    EXPECT_EQ(MakeDate(1973, 0, 1).DayNumber(), 366u);
    EXPECT_EQ(MakeDate(1973, 13, 1).DayNumber(), 366u);
    EXPECT_EQ(MakeDate(1973, 65535, 1).DayNumber(), 366u);
}

struct StepCase {
    const char* name;
    cmn::DateTime from;
    cmn::DateTime to;
};

void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.name;
}

class AddMillisecondTable : public testing::TestWithParam<StepCase> {};

TEST_P(AddMillisecondTable, CarriesThroughTheCalendar) {
    cmn::DateTime t = GetParam().from;
    t.AddMillisecond();
    wchar_t got[cmn::DateTime::kTextSize], want[cmn::DateTime::kTextSize];
    // Comparing texts covers date and time down to the millisecond but not dayOfWeek, which has no
    // place in this form and is not set in the table.
    t.FormatDateTime(got, L'-', L':', L' ');
    GetParam().to.FormatDateTime(want, L'-', L':', L' ');
    EXPECT_EQ(std::wstring(got), std::wstring(want));
    // Asking in both directions catches an IsAfter that gives the same answer for every pair.
    EXPECT_TRUE(t.IsAfter(GetParam().from));
    EXPECT_FALSE(GetParam().from.IsAfter(t));
}

// The rows carry further and further up the fields. 2100 divides by 100 but not by 400, so 28
// February steps to 1 March, while 2000 divides by 400 and reaches the 29th. Second 60 has to
// carry just as 59 does, which takes 23:59:60.999 to midnight of the next day.
INSTANTIATE_TEST_SUITE_P(
    Steps, AddMillisecondTable,
    testing::Values(
        StepCase{"Millisecond", kSample, MakeDate(2021, 2, 3, 17, 34, 31, 126)},
        StepCase{"Second", MakeDate(2021, 2, 3, 17, 34, 31, 999), MakeDate(2021, 2, 3, 17, 34, 32)},
        StepCase{"Hour", MakeDate(2021, 2, 3, 17, 59, 59, 999), MakeDate(2021, 2, 3, 18)},
        StepCase{"Day", MakeDate(2021, 4, 30, 23, 59, 59, 999), MakeDate(2021, 5, 1)},
        StepCase{"Year", MakeDate(2021, 12, 31, 23, 59, 59, 999), MakeDate(2022, 1, 1)},
        StepCase{"LeapDay", MakeDate(2024, 2, 28, 23, 59, 59, 999), MakeDate(2024, 2, 29)},
        StepCase{"NoLeapDay", MakeDate(2023, 2, 28, 23, 59, 59, 999), MakeDate(2023, 3, 1)},
        StepCase{"CenturyNoLeap", MakeDate(2100, 2, 28, 23, 59, 59, 999), MakeDate(2100, 3, 1)},
        StepCase{"QuadCenturyLeap", MakeDate(2000, 2, 28, 23, 59, 59, 999), MakeDate(2000, 2, 29)},
        StepCase{"LeapSecond", MakeDate(2016, 12, 31, 23, 59, 60, 999), MakeDate(2017, 1, 1)}),
    [](const auto& info) { return info.param.name; });

TEST(DateTime, AddMillisecondMovesWeekdayWithDay) {
    cmn::DateTime saturday = MakeDate(2021, 2, 6, 23, 59, 59, 999);
    // Weekdays run from 0 to 6, so the step past midnight wraps 6 to 0. The second step stays
    // within the same day and must leave the 0 alone.
    saturday.dayOfWeek = 6;
    saturday.AddMillisecond();
    EXPECT_EQ(saturday.dayOfWeek, 0);
    saturday.AddMillisecond();
    EXPECT_EQ(saturday.dayOfWeek, 0);
}

TEST(DateTime, IsAfterComparesFromYearDown) {
    // Every field below the year is smaller in the later value, so a comparison that let a lower
    // field outweigh the year would fail.
    EXPECT_TRUE(MakeDate(2022, 1, 1).IsAfter(MakeDate(2021, 12, 31, 23, 59, 59, 999)));
    EXPECT_FALSE(kSample.IsAfter(kSample));
    cmn::DateTime otherWeekday = kSample;
    // A different weekday alone does not make a value later.
    otherWeekday.dayOfWeek = 5;
    EXPECT_FALSE(otherWeekday.IsAfter(kSample));
}

TEST(DateTime, SecondsSince1972) {
    EXPECT_EQ(MakeDate(1972, 1, 1).SecondsSince1972(), 0u);
    EXPECT_EQ(MakeDate(1972, 1, 2, 1, 2, 3).SecondsSince1972(), 86400u + 3723u);
    // 17931 whole days plus 63271 seconds into the day; the 125 milliseconds do not count.
    EXPECT_EQ(kSample.SecondsSince1972(), 17931ull * 86400 + 17 * 3600 + 34 * 60 + 31);
}

TEST(DateTimeParse, CompactDateSetsDateOnly) {
    // Starting from a filled value shows that the time fields survive: hour 17 and millisecond 125
    // are still there after the parse.
    cmn::DateTime d = kSample;
    ASSERT_TRUE(d.ParseCompactDate(L"19991231"));
    EXPECT_EQ(d.year, 1999);
    EXPECT_EQ(d.month, 12);
    EXPECT_EQ(d.day, 31);
    EXPECT_EQ(d.hour, 17);
    EXPECT_EQ(d.milliseconds, 125);
    // Only the first eight characters are read.
    ASSERT_TRUE(d.ParseCompactDate(L"20010203-120000.log"));
    EXPECT_EQ(d.year, 2001);
}

TEST(DateTimeParse, SeparatedDate) {
    cmn::DateTime d;
    ASSERT_TRUE(d.ParseDate(L"2021-02-03", L'-'));
    EXPECT_EQ(d.DayNumber(), 17931u);
    ASSERT_TRUE(d.ParseDate(L"2020/01/01", L'/'));
    EXPECT_EQ(d.year, 2020);
}

struct BadDateCase {
    const char* name;
    std::wstring text;
    wchar_t separator; // 0: the compact form
};

void PrintTo(const BadDateCase& c, std::ostream* os) {
    *os << c.name;
}

class DateTimeParseFailure : public testing::TestWithParam<BadDateCase> {};

TEST_P(DateTimeParseFailure, FailsAndLeavesValueUnchanged) {
    cmn::DateTime d = kSample;
    const BadDateCase& c = GetParam();
    const bool ok = c.separator == 0 ? d.ParseCompactDate(c.text) : d.ParseDate(c.text, c.separator);
    EXPECT_FALSE(ok);
    // Fields may be stored only after the whole text has passed: 20211303, for example, would
    // otherwise leave month 13 behind.
    EXPECT_EQ(d.year, 2021);
    EXPECT_EQ(d.month, 2);
    EXPECT_EQ(d.day, 3);
}

// Some rows aim at lenient number parsing: a leading sign, or a full-width zero, which some
// character classifiers count as a digit. The last row has the ten characters of a separated date,
// so its length alone cannot reject it.
INSTANTIATE_TEST_SUITE_P(Cases, DateTimeParseFailure,
                         testing::Values(BadDateCase{"CompactWithLetter", L"2021a203", 0},
                                         BadDateCase{"CompactShort", L"2021020", 0},
                                         BadDateCase{"CompactEmpty", L"", 0},
                                         BadDateCase{"CompactSign", L"+0210203", 0},
                                         BadDateCase{"CompactMonthZero", L"20210003", 0},
                                         BadDateCase{"CompactMonthThirteen", L"20211303", 0},
                                         BadDateCase{"CompactMonthNinetyNine", L"20219903", 0},
                                         BadDateCase{"CompactWideDigit", L"2021\uFF10203", 0},
                                         BadDateCase{"OtherSeparator", L"2021/02/03", L'-'},
                                         BadDateCase{"MixedSeparators", L"2021-02/03", L'-'},
                                         BadDateCase{"SeparatedShort", L"2021-02-0", L'-'},
                                         BadDateCase{"SeparatedLetter", L"2021-0x-03", L'-'},
                                         BadDateCase{"SeparatedMonthZero", L"2021-00-03", L'-'},
                                         BadDateCase{"SeparatedMonthThirteen", L"2021-13-03", L'-'},
                                         BadDateCase{"CompactGivenToSeparated", L"20210203xx", L'-'}),
                         [](const testing::TestParamInfo<BadDateCase>& info) {
                             // gtest makes this part of the test name, so each name must be unique
                             // and hold only letters, digits or underscores.
                             return std::string(info.param.name);
                         });

TEST(DateTime, NowIsPlausible) {
    cmn::DateTime local, utc;
    local.SetLocalNow();
    utc.SetUtcNow();
    EXPECT_GE(utc.year, 2024);
    EXPECT_GE(local.month, 1);
    EXPECT_LE(local.month, 12);
    EXPECT_LE(utc.dayOfWeek, 6);
    // Local time and UTC lie less than a day apart, so their day numbers differ by at most 1. The
    // values are unsigned, so the smaller is taken from the larger to keep the difference from
    // wrapping.
    EXPECT_LE(uint32_t{local.DayNumber()} > utc.DayNumber() ? local.DayNumber() - utc.DayNumber()
                                                            : utc.DayNumber() - local.DayNumber(),
              1u);
}

} // namespace
