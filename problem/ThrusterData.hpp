#pragma once

#include <cstdint>

// The propulsion system of a spacecraft, in SI units.
struct ThrusterData {
    // Thruster model codes.
    static constexpr std::int32_t ELECTRIC_PROPULSION = 31;
    static constexpr std::int32_t SOLAR_ELECTRIC_PROPULSION = 32;

    ThrusterData() = default;
    ThrusterData(double Fth, double g0Isp) : Fth(Fth), g0Isp(g0Isp) {}

    std::int32_t propulsionType = ELECTRIC_PROPULSION;
    double Fth = 0.0;       // thrust, N
    double g0Isp = 0.0;     // effective exhaust velocity, m/s
    double eff = 1.0;       // efficiency
    double maxSEPFth = 0.0; // maximum thrust of a solar-electric model, N (carried, not used)
    double rscale = 1.0;    // distance scale of a solar-electric model (carried, not used)
};
