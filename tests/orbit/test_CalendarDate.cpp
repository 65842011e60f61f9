#include "orbit/CalendarDate.hpp"

#include <gtest/gtest.h>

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
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(julianDay(c.date, c.kind), c.expected)
            << c.date.year << "-" << c.date.month << "-" << c.date.day << " kind " << c.kind;
}

TEST(CalendarDate, EpochHasTagZeroAndTheJulianDay) {
    const EpochRecord epoch = makeEpoch(date(2000, 1, 1, 12));
    EXPECT_EQ(epoch.scaleTag, 0u);
    EXPECT_EQ(epoch.julianDay, 2451545.0);
}

} // namespace
