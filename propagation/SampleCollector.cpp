#include "propagation/SampleCollector.hpp"

#include <limits>

const std::array<const char*, SampleCollector::columnCount> SampleCollector::columnNames = {
    "t_days",   "a_m",          "ex",        "ey",        "hx",        "hy",        "L_rad",
    "mass_kg",  "lambda_a",     "lambda_ex", "lambda_ey", "lambda_hx", "lambda_hy", "lambda_L",
    "lambda_m", "thrust_level", "uT",        "uN",        "uW",        "psi_deg",   "xi_deg"};

void SampleCollector::take(const TrajectorySample& s) {
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    const std::array<double, columnCount> values = {s.timeDays,
                                                    s.sma,
                                                    s.ex,
                                                    s.ey,
                                                    s.hx,
                                                    s.hy,
                                                    s.trueLongitude,
                                                    s.mass,
                                                    s.costates[0],
                                                    s.costates[1],
                                                    s.costates[2],
                                                    s.costates[3],
                                                    s.costates[4],
                                                    s.costates[5],
                                                    s.costates[6],
                                                    s.thrustLevel,
                                                    s.hasCommand ? s.command[0] : none,
                                                    s.hasCommand ? s.command[1] : none,
                                                    s.hasCommand ? s.command[2] : none,
                                                    s.hasCommand ? s.inPlaneAngle : none,
                                                    s.hasCommand ? s.outOfPlaneAngle : none};
    for (int k = 0; k < columnCount; ++k)
        columns_[k].push_back(values[k]);
}
