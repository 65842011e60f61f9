#pragma once

#include "problem/UnitRecord.hpp"

#include <array>
#include <cstdint>
#include <string>

// The result of a solve.
struct LtProblemSolution {
    std::string sProblemName;
    double dm = 0.0;                                 // propellant used, kg
    double dvcost = 0.0;                             // velocity increment, m/s
    double duration = 0.0;                           // time of flight, days
    double nbRevolutions = 0.0;                      // revolutions of the transfer
    std::array<double, 6> finalState{};              // a (m), ex, ey, hx, hy, L at the end of the transfer
    double finalMass = 0.0;                          // kg
    std::array<double, 7> solution{};                // λa, λex, λey, λhx, λhy, λm, θ
    double finalLongitude = 0.0;                     // cumulated true longitude at the end, rad
    UnitRecord scales{1.0, 1.0, 1.0, 1.0, 1.0, 1.0}; // the units of the solve
    // Result code: that of the last solver attempt (0 solved, 2 iteration limit, 3 no progress, 82 residuals not
    // evaluable, ...), or one of the solve's own: 90 a root that is no transfer, 91 the final propagation failed, 92
    // the outputs could not be written, 93 a minimum-propellant duration shorter than the minimum time, 94 a transfer
    // outside the averaged model.
    std::int32_t res = 0;
    // Residual evaluations (propagations of the shooting) of the solve: every attempt and stage, difference
    // Jacobians included; the measure of how hard the solve was.
    std::int32_t evaluations = 0;
    double shadowDuration = 0.0;     // time spent in the central body's shadow over the transfer, days
    double eclipseRevolutions = 0.0; // revolutions of the transfer that have a shadow arc
    // A minimum-propellant transfer solved without a guess: the time of flight and the propellant of the minimum-time
    // transfer of the same problem (0 otherwise).
    double minimumDuration = 0.0;       // days
    double minimumTimePropellant = 0.0; // kg
    // A minimum-propellant transfer: the propellant that one more day of imposed duration saves, kg/day (the price of
    // time, −λt(1)/λm(1) in physical units); 0 otherwise.
    double savingPerDay = 0.0;
    // What the solve has to say beyond its result code, one line each, empty when nothing: that the averaged model is
    // only approximate for this transfer (few revolutions, or a large thrust acceleration), and why no transfer is
    // delivered (res 82: the error the last attempt raised; res 92: an output file not written, with the system's
    // reason, or the samples refused; res 94: a transfer of too few revolutions for the averaged model).
    std::string warning;
    std::string failure;
};
