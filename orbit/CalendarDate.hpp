#pragma once

#include "orbit/EpochRecord.hpp"

#include <string>
#include <string_view>

// A civil date and time of day (proleptic Gregorian calendar).
struct CalendarDate {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    double second = 0.0;
};

// Origins that julianDay can count from.
enum JulianDayKind : int {
    JULIAN_DAY = 0,          // the Julian day itself
    MODIFIED_JULIAN_DAY = 1, // JD − 2400000.5
    DAYS_SINCE_J2000_0H = 2, // JD − 2451544.5, days since 2000-01-01 00:00
    DAYS_SINCE_1950_0H = 3,  // JD − 2433282.5, days since 1950-01-01 00:00
};

// The Julian day of a date, shifted to the origin named by `kind` (any unknown kind gives the Julian day itself).
// Defined for any values of the fields: those outside their ranges carry over (month 13 is January of the next year,
// day 0 the last day of the month before), and years before 1 follow the proleptic calendar (year 0 is 1 BC).
double julianDay(const CalendarDate& date, int kind);

// The years of the dates that are read and checked: ISO 8601's four digits, Python's datetime range.
constexpr int firstCalendarYear = 1;
constexpr int lastCalendarYear = 9999;

// What makes the fields no date and time of the calendar between those years, as a phrase to follow the date, e.g.
// "has month 13 (not 1 to 12)"; empty for a date. The second 60 is allowed at 23:59 only (a leap second).
std::string dateFault(const CalendarDate& date);

// A Julian date as ISO 8601 UTC text to the millisecond, "2026-03-20T14:38:17.850Z" (proleptic Gregorian calendar).
std::string isoDateText(double julianDate);

// The epoch of a date: its Julian day with time-scale tag 0.
EpochRecord makeEpoch(const CalendarDate& date);

// A date read from a text, or what is wrong with the text.
struct DateReading {
    CalendarDate date;
    std::string fault; // empty when the text is a date; else a phrase to follow the text, e.g. "has month 13 (...)"
};

// Reads a UTC date in ISO 8601's extended form: YYYY-MM-DD (midnight), or YYYY-MM-DDThh:mm:ss with an optional
// decimal fraction of the second after a point and an optional trailing Z. Nothing else is a date: no other separator,
// time zone or white space. Years run from 0001 to 9999, and the second 60 (a leap second) only at 23:59. Digits and
// the point are read the same whatever the process locale.
DateReading readIsoDate(std::string_view text);
