#pragma once

#include <string>

struct LtProblemDefinition;

// Where the orbit-averaged model answers, and where it does not.
//
// Averaging replaces the motion over one revolution by its mean, which holds when the orbit changes little in one
// revolution: the thrust acceleration must be small against the local gravity, and a transfer must then take many
// revolutions. Two measures of a problem say how far it is from that:
//
// - the acceleration ratio ρ = (F/m0)·r²/μ at the largest apocentre radius r of the initial and target orbits, where
//   gravity is weakest. On a near-circular orbit the semi-major axis changes by 4π·ρ of itself per revolution under
//   tangential thrust (da/dt = 2a²v·f/μ over one period 2πa/v);
// - the revolutions N of the transfer: Edelbaum's estimate before the solve, the solution's own after it.
//
// Thresholds and why:
// - ρ above 0.1 (the orbit would change by more than its own size, 4π·0.1 ≈ 1.3, in one revolution) or fewer than
//   1 revolution: refused, nothing of the averaged answer holds;
// - ρ above 0.01 (a change of 13 % of the orbit per revolution) or fewer than 10 revolutions: the answer is given
//   with a warning, its error of the order of one revolution's change being a noticeable part of the whole;
// - an estimated time of flight above 100 years: refused at once, no mission lasts that long (the solve itself would
//   run for minutes before failing);
// - an estimated velocity increment that would burn more than 99 % of the initial mass: refused, no spacecraft is
//   that much propellant (and a mistaken unit that multiplies the velocities gives that).
//
// A refusal names the input whose unit was most likely mistaken when changing that single input by the factor of the
// mistake (N for mN, m³/s² for km³/s², kg for t, and in the Python API km for m) gives an answer the model supports.
namespace modelvalidity {
constexpr double refusedAccelerationRatio = 0.1;
constexpr double doubtfulAccelerationRatio = 0.01;
constexpr double refusedRevolutions = 1.0;
constexpr double doubtfulRevolutions = 10.0;
constexpr double longestMissionYears = 100.0;
constexpr double leastFinalMassShare = 0.01;
} // namespace modelvalidity

// Edelbaum's estimate of a transfer, in SI units: the velocity increment between the circular orbits of the initial
// and target semi-major axes and planes (as far as the terminal constraint imposes them), combined with the increment
// of the optimal eccentricity change of a near-circular orbit, flown at constant thrust.
struct TransferEstimate {
    double deltaV = 0.0;            // m/s
    double burnTime = 0.0;          // s: the time of flight without shadow
    double finalMassShare = 1.0;    // of the initial mass, by the rocket equation
    double revolutions = 0.0;       // along Edelbaum's velocity profile
    double accelerationRatio = 0.0; // ρ above
};

// Throws nothing; the definition must hold positive thrust, exhaust velocity, mass and μ, and elliptic orbits (as
// checkInputs requires).
TransferEstimate estimateTransfer(const LtProblemDefinition& definition);

enum class Validity { valid, doubtful, refused };

// Which names a message gives the inputs: those of the problem file and the records (SI units: thrust in N, mu in
// m^3/s^2, lengths in m), or those of the Python API (thrust_N, mu_m3s2, orbits in km).
enum class InputNames { problemFile, api };

struct ValidityVerdict {
    Validity validity = Validity::valid;
    std::string message; // one line; empty when valid
};

// The verdict on a problem before it is solved, from its estimate.
ValidityVerdict assessProblem(const LtProblemDefinition& definition, InputNames names);

// The verdict on a solution of `revolutions` revolutions.
ValidityVerdict assessSolution(double revolutions);
