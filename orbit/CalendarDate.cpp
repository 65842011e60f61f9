#include "orbit/CalendarDate.hpp"

#include "orbit/Constants.hpp"

namespace {
// Day-number algorithm on a year starting in March: the month term (153·month ± offset)/5 counts the days of the
// months before, 1461/4 days per Julian year within a century and 146097/4 days per Gregorian century; 1721119 puts
// the count on the Julian-day scale at midnight + 0.5.
constexpr int marchMonthFactor = 153;
constexpr int januaryFebruaryOffset = 1379;
constexpr int marchToDecemberOffset = -457;
constexpr int daysPerFourYears = 1461;
constexpr int daysPerFourCenturies = 146097;
constexpr int dayNumberOrigin = 1721119;
using constants::secondsPerDay;

constexpr double modifiedJulianDayOrigin = 2400000.5;
constexpr double j2000MidnightOrigin = 2451544.5;
constexpr double midnight1950Origin = 2433282.5;
} // namespace

double julianDay(const CalendarDate& date, int kind) {
    const bool earlyMonth = date.month <= 2;
    const int y = earlyMonth ? date.year - 1 : date.year;
    const int c = y / 100;
    const int r = y - 100 * c;
    const int J = (marchMonthFactor * date.month + (earlyMonth ? januaryFebruaryOffset : marchToDecemberOffset)) / 5 +
                  (daysPerFourYears * r) / 4 + (daysPerFourCenturies * c) / 4 + date.day + dayNumberOrigin;
    const double jd = J + ((3600.0 * date.hour + 60.0 * date.minute) + date.second) / secondsPerDay - 0.5;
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
