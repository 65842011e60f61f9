#include "orbit/CalendarDate.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace {

CalendarDate date(int year, int month, int day, int hour = 0, int minute = 0, double second = 0.0) {
    CalendarDate d;
    d.year = year;
    d.month = month;
    d.day = day;
    d.hour = hour;
    d.minute = minute;
    d.second = second;
    return d;
}

// Reference Julian days from the astronomical almanac's tables.
TEST(CalendarDate, JulianDayOfKnownEpochs) {
    struct Case {
        CalendarDate date;
        int kind;
        double expected;
    };
    const Case cases[] = {
        {date(2000, 1, 1, 12), JULIAN_DAY, 2451545.0},
        {date(2000, 1, 1, 12), MODIFIED_JULIAN_DAY, 51544.5},
        {date(2000, 1, 1, 12), DAYS_SINCE_J2000_0H, 0.5},
        {date(2000, 1, 1, 12), 17, 2451545.0}, // unknown kinds give the Julian day
        {date(1950, 1, 1), DAYS_SINCE_1950_0H, 0.0},
        {date(2000, 2, 29), JULIAN_DAY, 2451603.5},     // February counts in the previous year
        {date(2000, 3, 1), JULIAN_DAY, 2451604.5},      // leap day of a 400-year century
        {date(1900, 3, 1), JULIAN_DAY, 2415079.5},      // 1900 was not a leap year
        {date(1858, 11, 17), MODIFIED_JULIAN_DAY, 0.0}, // origin of the modified Julian day
        {date(1999, 12, 31, 23, 59, 60.0), JULIAN_DAY, 2451544.5},
        {date(2024, 6, 11, 6, 30, 15.5), JULIAN_DAY, 2460472.5 + (6 * 3600 + 30 * 60 + 15.5) / 86400.0},
        // The origin of Julian days, −4712 January 1.5 of the Julian calendar (Meeus, Astronomical Algorithms, ch. 7),
        // is −4713 November 24.5 of the proleptic Gregorian one; year 0 is a leap year, 366 days before 0001-01-01.
        {date(-4713, 11, 24, 12), JULIAN_DAY, 0.0},
        {date(0, 1, 1), JULIAN_DAY, 1721425.5 - 366.0},
        // Fields past their ends carry over: month 13 of 2026 is January 2027, day 0 of March the last of February.
        {date(2026, 13, 1), JULIAN_DAY, 2461041.5 + 365.0},
        {date(2026, 3, 0), JULIAN_DAY, 2461041.5 + 31.0 + 27.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(julianDay(c.date, c.kind), c.expected)
            << c.date.year << "-" << c.date.month << "-" << c.date.day << " kind " << c.kind;
}

// Fields at the ends of int once overflowed the day count (undefined behaviour). The Julian day of 1 January of a year
// counted another way: 365 days a year from 2000-01-01 (JD 2451544.5) and one more for each leap year between,
// L(y) = ⌊y/4⌋ − ⌊y/100⌋ + ⌊y/400⌋ leap years up to year y.
TEST(CalendarDate, JulianDayOfExtremeFieldsCountsTheLeapYears) {
    auto leapYearsUpTo = [](double y) { return std::floor(y / 4) - std::floor(y / 100) + std::floor(y / 400); };
    auto januaryFirst = [&](double year) {
        return 2451544.5 + 365.0 * (year - 2000.0) + leapYearsUpTo(year - 1.0) - leapYearsUpTo(1999.0);
    };
    struct Case {
        CalendarDate date;
        double expected;
    };
    // Month INT_MAX of 2000 is July of 2000 + ⌊(INT_MAX − 1)/12⌋ (remainder 6), a common year: 181 days after its
    // 1 January; month INT_MIN is April of 2000 + ⌊(INT_MIN − 1)/12⌋ (remainder 3), a common year: 90 days after.
    const Case cases[] = {
        {date(INT_MAX, 1, 1), januaryFirst(INT_MAX)},
        {date(INT_MIN, 1, 1), januaryFirst(INT_MIN)},
        {date(INT_MAX, 12, 31), januaryFirst(INT_MAX) + 364.0},
        {date(-4713, 1, 1), januaryFirst(-4713)},
        {date(9999, 1, 1), januaryFirst(9999)},
        {date(2000, INT_MAX, 1), januaryFirst(2000.0 + 178956970.0) + 181.0},
        {date(2000, INT_MIN, 1), januaryFirst(2000.0 - 178956971.0) + 90.0},
        {date(2000, 1, INT_MAX), 2451544.5 + (INT_MAX - 1.0)},
        {date(2000, 1, INT_MIN), 2451544.5 + (INT_MIN - 1.0)},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(julianDay(c.date, JULIAN_DAY), c.expected)
            << c.date.year << "-" << c.date.month << "-" << c.date.day;
}

// Fields that are no date of the years 1 to 9999 say why, in the words the problem file's epoch uses.
TEST(CalendarDate, FieldsThatAreNoDateSayWhy) {
    struct Case {
        CalendarDate date;
        std::string fault;
    };
    const Case cases[] = {
        {date(2026, 3, 20, 14, 38, 17.85), ""},
        {date(1, 1, 1), ""},
        {date(9999, 12, 31, 23, 59, 60.5), ""},
        {date(INT_MAX, 1, 1), "has year 2147483647 (not 1 to 9999)"},
        {date(10000, 1, 1), "has year 10000 (not 1 to 9999)"},
        {date(-4713, 11, 24), "has year -4713 (not 1 to 9999)"},
        {date(2026, INT_MIN, 1), "has month -2147483648 (not 1 to 12)"},
        {date(2026, 1, 32), "has day 32 (not 1 to 31)"},
        {date(2026, 1, 1, -1), "has hour -1 (not 0 to 23)"},
        {date(2026, 1, 1, 0, -5), "has minute -5 (not 0 to 59)"},
        {date(2026, 1, 1, 0, 0, -0.5), "has second -0.5 (not 0 or more)"},
        {date(2026, 1, 1, 0, 0, std::nan("")), "has second nan (not 0 or more)"},
        {date(2026, 1, 1, 0, 0, 60.0), "has second 60 (not below 60, or 61 at 23:59 for a leap second)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dateFault(c.date), c.fault) << c.date.year << "-" << c.date.month << "-" << c.date.day;
}

TEST(CalendarDate, EpochHasTagZeroAndTheJulianDay) {
    const EpochRecord epoch = makeEpoch(date(2000, 1, 1, 12));
    EXPECT_EQ(epoch.scaleTag, 0u);
    EXPECT_EQ(epoch.julianDay, 2451545.0);
}

// Julian dates worked out by hand from J2000.0 (2000-01-01T12:00 = JD 2451545.0) by counting days.
TEST(CalendarDate, IsoDatesGiveTheirJulianDay) {
    struct Case {
        const char* text;
        double expected;
    };
    const Case cases[] = {
        {"2000-01-01T12:00:00", 2451545.0},
        {"2000-01-01T12:00:00Z", 2451545.0},
        {"2000-01-01", 2451544.5},
        {"0001-01-01", 1721425.5}, // the first day of the proleptic Gregorian calendar's era
        // 2024-01-01 is 24·365 days and 6 leap days (2000 to 2020) after 2000-01-01 0h; then January, 28 days.
        {"2024-02-29", 2460369.5},
        // 2026-01-01 is 26·365 + 7 leap days after 2000-01-01 0h, 2461041.5; March 20 is 31 + 28 + 19 days later,
        // 2461119.5; 14:38:17.85 is 52697.85 s.
        {"2026-03-20T14:38:17.85", 2461119.5 + 52697.85 / 86400.0},
        {"2026-03-20T14:38:17.850000Z", 2461119.5 + 52697.85 / 86400.0},
        {"1999-12-31T23:59:60", 2451544.5}, // a leap second ends the day
        {"1999-12-31T23:59:60.5", 2451544.5 + 0.5 / 86400.0},
    };
    for (const Case& c : cases) {
        const DateReading reading = readIsoDate(c.text);
        EXPECT_EQ(reading.fault, "") << c.text;
        EXPECT_DOUBLE_EQ(julianDay(reading.date, JULIAN_DAY), c.expected) << c.text;
    }
}

// The text of a Julian date reads back as the same date through julianDay, to the millisecond, over the whole
// calendar (a fixed seed); the known epochs give their dates, and a time a hair before midnight rounds to it.
TEST(CalendarDate, JulianDatesAsIsoTextRoundTrip) {
    EXPECT_EQ(isoDateText(2451545.0), "2000-01-01T12:00:00.000Z");
    EXPECT_EQ(isoDateText(2400000.5), "1858-11-17T00:00:00.000Z");
    EXPECT_EQ(isoDateText(julianDay(date(2026, 3, 20, 14, 38, 17.85), JULIAN_DAY)), "2026-03-20T14:38:17.850Z");
    EXPECT_EQ(isoDateText(julianDay(date(2024, 2, 29), JULIAN_DAY)), "2024-02-29T00:00:00.000Z");
    EXPECT_EQ(isoDateText(julianDay(date(1999, 12, 31, 23, 59, 59.9999), JULIAN_DAY)), "2000-01-01T00:00:00.000Z");
    std::mt19937 random(30);
    std::uniform_int_distribution<int> year(1, 9999), month(1, 12), day(1, 28), hour(0, 23), minute(0, 59),
        millisecond(0, 59999);
    for (int k = 0; k < 2000; ++k) {
        const CalendarDate d =
            date(year(random), month(random), day(random), hour(random), minute(random), millisecond(random) / 1000.0);
        char expected[40];
        std::snprintf(expected, sizeof expected, "%04d-%02d-%02dT%02d:%02d:%06.3fZ", d.year, d.month, d.day, d.hour,
                      d.minute, d.second);
        EXPECT_EQ(isoDateText(julianDay(d, JULIAN_DAY)), expected);
    }
}

TEST(CalendarDate, TextsThatAreNoIsoDateSayWhy) {
    const std::string form = "is not a UTC date written YYYY-MM-DD or YYYY-MM-DDThh:mm:ss[.s][Z]";
    struct Case {
        const char* text;
        std::string fault;
    };
    const Case cases[] = {
        {"", form},
        {"garbage", form},
        {"2026-3-20", form},
        {" 2026-03-20", form},
        {"2026-03-20 14:38:17", form},
        {"2026-03-20t14:38:17", form},
        {"2026-03-20T14:38", form},
        {"2026-03-20T14:38:17.", form},
        {"2026-03-20T14:38:17,85", form},
        {"2026-03-20T14:38:17+01:00", form},
        {"2026-03-20T14:38:17.85ZZ", form},
        {"2026-03-20Z", form},
        {"+2026-03-20", form},
        {"2026-13-01", "has month 13 (not 1 to 12)"},
        {"2026-00-10", "has month 0 (not 1 to 12)"},
        {"2026-02-30", "has day 30 (not 1 to 28)"},
        {"2024-02-30", "has day 30 (not 1 to 29)"},
        {"2100-02-29", "has day 29 (not 1 to 28)"}, // a century year that is not a leap year
        {"2026-04-31", "has day 31 (not 1 to 30)"},
        {"2026-03-00", "has day 0 (not 1 to 31)"},
        {"0000-01-01", "has year 0 (not 1 to 9999)"},
        {"2026-03-20T24:00:00", "has hour 24 (not 0 to 23)"},
        {"2026-03-20T12:60:00", "has minute 60 (not 0 to 59)"},
        {"2026-03-20T12:30:60", "has second 60 (not below 60, or 61 at 23:59 for a leap second)"},
        {"2026-03-20T23:59:61.5", "has second 61.5 (not below 61)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readIsoDate(c.text).fault, c.fault) << c.text;
}

} // namespace
