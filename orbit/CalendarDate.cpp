#include "orbit/CalendarDate.hpp"

#include "orbit/Constants.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {
// Day numbers count years that begin on 1 March, so that a leap day ends its year: (153·m + 2)/5 is the number of days
// before the m-th month after March (153 days in the five months March to July), 365 days a year with a leap day every
// 4 years except centuries not divisible by 400; 1721119 puts the count on the Julian-day scale at midnight + 0.5.
// Computed in 64 bits with divisions rounded down: any int fields give a day number without overflow, and years before
// 1 follow the proleptic calendar.
constexpr std::int64_t daysPerFiveMonths = 153;
constexpr std::int64_t fiveMonths = 5;
constexpr std::int64_t monthTermOffset = 2;
constexpr std::int64_t daysPerYear = 365;
constexpr std::int64_t yearsPerLeapYear = 4, yearsPerCentury = 100, yearsPerLeapCentury = 400;
constexpr std::int64_t dayNumberOrigin = 1721119;
constexpr int firstMonthOfYearCount = 3; // March
using constants::secondsPerDay;

// The same count backwards, in Hinnant's form (civil_from_days): days since 0000-03-01 split into 400-year eras of
// 146097 days, the year of the era from the days less its leap days (1460: the last day of a 4-year cycle, 36524 of a
// century, 146096 of an era), then the month from March and the day.
constexpr std::int64_t daysPerEra = 146097;
constexpr std::int64_t yearsPerEra = 400;
constexpr std::int64_t lastDayOfLeapCycle = 1460, lastDayOfCentury = 36524, lastDayOfEra = 146096;
constexpr std::int64_t monthsFromMarchToDecember = 10;
constexpr double millisecondsPerDay = 86400000.0;

// Quotient rounded towards minus infinity (C++ division truncates towards zero), for a positive divisor.
std::int64_t floorDivide(std::int64_t a, std::int64_t b) {
    return a / b - (a % b < 0 ? 1 : 0);
}

constexpr double modifiedJulianDayOrigin = 2400000.5;
constexpr double j2000MidnightOrigin = 2451544.5;
constexpr double midnight1950Origin = 2433282.5;

// The written form of a date and time of day up to the fraction of the second, 'd' standing for a digit; a date alone
// is its first ten characters. The fields' places in it:
constexpr std::string_view dateTimeForm = "dddd-dd-ddTdd:dd:dd";
constexpr std::size_t dateLength = 10;
struct Field {
    std::size_t at;
    std::size_t digits;
};
constexpr Field yearField{0, 4}, monthField{5, 2}, dayField{8, 2}, hourField{11, 2}, minuteField{14, 2};
constexpr std::size_t secondsAt = 17;
constexpr const char* formFault = "is not a UTC date written YYYY-MM-DD or YYYY-MM-DDThh:mm:ss[.s][Z]";
constexpr int monthsPerYear = 12;
constexpr int hoursPerDay = 24;
constexpr int minutesPerHour = 60;
constexpr double secondsPerMinute = 60.0;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether the first `length` characters of the text follow the form.
bool followsForm(std::string_view text, std::size_t length) {
    if (text.size() < length)
        return false;
    for (std::size_t k = 0; k < length; ++k)
        if (dateTimeForm[k] == 'd' ? !isDigit(text[k]) : text[k] != dateTimeForm[k])
            return false;
    return true;
}

int valueOf(std::string_view text, Field field) {
    int value = 0;
    for (std::size_t k = field.at; k < field.at + field.digits; ++k)
        value = 10 * value + (text[k] - '0');
    return value;
}

int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leapYear = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return month == 2 && leapYear ? 29 : days[month - 1];
}

std::string outside(const char* field, int value, int first, int last) {
    return std::string("has ") + field + " " + std::to_string(value) + " (not " + std::to_string(first) + " to " +
           std::to_string(last) + ")";
}

// A second as printf's %g writes it in the C locale, whatever the process locale.
std::string secondText(double second) {
    char text[32];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, second, std::chars_format::general, 6);
    return std::string(text, end.ptr);
}
} // namespace

std::string dateFault(const CalendarDate& date) {
    if (date.year < firstCalendarYear || date.year > lastCalendarYear)
        return outside("year", date.year, firstCalendarYear, lastCalendarYear);
    if (date.month < 1 || date.month > monthsPerYear)
        return outside("month", date.month, 1, monthsPerYear);
    const int lastDay = daysInMonth(date.year, date.month);
    if (date.day < 1 || date.day > lastDay)
        return outside("day", date.day, 1, lastDay);
    if (date.hour < 0 || date.hour >= hoursPerDay)
        return outside("hour", date.hour, 0, hoursPerDay - 1);
    if (date.minute < 0 || date.minute >= minutesPerHour)
        return outside("minute", date.minute, 0, minutesPerHour - 1);
    if (!(date.second >= 0.0))
        return "has second " + secondText(date.second) + " (not 0 or more)";
    // The last minute of a day may end with a leap second.
    const bool lastMinute = date.hour == hoursPerDay - 1 && date.minute == minutesPerHour - 1;
    if (!(date.second < secondsPerMinute + (lastMinute ? 1.0 : 0.0)))
        return "has second " + secondText(date.second) + " (not below " +
               (lastMinute ? "61" : "60, or 61 at 23:59 for a leap second") + ")";
    return {};
}

std::string isoDateText(double julianDate) {
    const double shifted = julianDate + 0.5;
    std::int64_t dayNumber = static_cast<std::int64_t>(std::floor(shifted));
    std::int64_t milliseconds = std::llround((shifted - std::floor(shifted)) * millisecondsPerDay);
    // Rounded up to the next midnight.
    if (milliseconds >= static_cast<std::int64_t>(millisecondsPerDay)) {
        ++dayNumber;
        milliseconds = 0;
    }
    const std::int64_t days = dayNumber - dayNumberOrigin - 1;
    const std::int64_t era = floorDivide(days, daysPerEra);
    const std::int64_t dayOfEra = days - era * daysPerEra;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / lastDayOfLeapCycle + dayOfEra / lastDayOfCentury - dayOfEra / lastDayOfEra) /
        daysPerYear;
    const std::int64_t dayOfYear =
        dayOfEra - (daysPerYear * yearOfEra + yearOfEra / yearsPerLeapYear - yearOfEra / yearsPerCentury);
    const std::int64_t monthFromMarch = (fiveMonths * dayOfYear + monthTermOffset) / daysPerFiveMonths;
    const std::int64_t day = dayOfYear - (daysPerFiveMonths * monthFromMarch + monthTermOffset) / fiveMonths + 1;
    const std::int64_t month = monthFromMarch < monthsFromMarchToDecember
                                   ? monthFromMarch + firstMonthOfYearCount
                                   : monthFromMarch + firstMonthOfYearCount - monthsPerYear;
    const std::int64_t year = yearOfEra + era * yearsPerEra + (month < firstMonthOfYearCount ? 1 : 0);
    const std::int64_t seconds = milliseconds / 1000;
    // Room for any 64-bit fields, which the compiler cannot bound.
    char text[160];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60),
                  static_cast<long long>(milliseconds % 1000));
    return text;
}

double julianDay(const CalendarDate& date, int kind) {
    const std::int64_t monthsFromMarch = static_cast<std::int64_t>(date.month) - firstMonthOfYearCount;
    const std::int64_t yearsOver = floorDivide(monthsFromMarch, monthsPerYear);
    const std::int64_t y = date.year + yearsOver;
    const std::int64_t m = monthsFromMarch - monthsPerYear * yearsOver;
    const std::int64_t dayNumber = (daysPerFiveMonths * m + monthTermOffset) / fiveMonths + date.day + daysPerYear * y +
                                   floorDivide(y, yearsPerLeapYear) - floorDivide(y, yearsPerCentury) +
                                   floorDivide(y, yearsPerLeapCentury) + dayNumberOrigin;
    const double jd = static_cast<double>(dayNumber) +
                      ((3600.0 * date.hour + 60.0 * date.minute) + date.second) / secondsPerDay - 0.5;
    switch (kind) {
    case MODIFIED_JULIAN_DAY:
        return jd - modifiedJulianDayOrigin;
    case DAYS_SINCE_J2000_0H:
        return jd - j2000MidnightOrigin;
    case DAYS_SINCE_1950_0H:
        return jd - midnight1950Origin;
    default:
        return jd;
    }
}

EpochRecord makeEpoch(const CalendarDate& date) {
    EpochRecord epoch;
    epoch.scaleTag = 0;
    epoch.julianDay = julianDay(date, JULIAN_DAY);
    return epoch;
}

DateReading readIsoDate(std::string_view text) {
    DateReading reading;
    const bool withTime = text.size() > dateLength;
    const std::size_t formLength = withTime ? dateTimeForm.size() : dateLength;
    // The seconds end after their fraction, a point and at least one digit, if there is one.
    std::size_t secondsEnd = formLength;
    if (withTime && secondsEnd + 1 < text.size() && text[secondsEnd] == '.' && isDigit(text[secondsEnd + 1])) {
        secondsEnd += 2;
        while (secondsEnd < text.size() && isDigit(text[secondsEnd]))
            ++secondsEnd;
    }
    const bool zulu = withTime && secondsEnd < text.size() && text[secondsEnd] == 'Z';
    if (!followsForm(text, formLength) || secondsEnd + (zulu ? 1 : 0) != text.size()) {
        reading.fault = formFault;
        return reading;
    }
    CalendarDate& date = reading.date;
    date = CalendarDate{valueOf(text, yearField), valueOf(text, monthField), valueOf(text, dayField), 0, 0, 0.0};
    if (withTime) {
        date.hour = valueOf(text, hourField);
        date.minute = valueOf(text, minuteField);
        std::from_chars(text.data() + secondsAt, text.data() + secondsEnd, date.second);
    }
    reading.fault = dateFault(date);
    return reading;
}
