#pragma once

// Result codes of a solve, as `res` of the solution record holds them. A solve from the user's guess reports the
// Newton solver's own codes; the automatic strategy maps its root finder's outcomes onto the nearest of them.
namespace resultcode {
constexpr int solved = 0;
constexpr int iterationLimit = 2;   // the evaluation or iteration budget was used up
constexpr int noProgress = 3;       // the steps stopped reducing the residuals
constexpr int residualFailure = 82; // the residuals could not be evaluated
// A root of the shooting equations that is no transfer: θ ≤ 0, or a propellant mass not between zero and the
// initial mass.
constexpr int notPhysical = 90;
// The propagation of a converged solution, which gives its trajectory and final state, did not reach its end.
constexpr int finalPropagationFailed = 91;
// The trajectory file, the report or the samples asked for could not be produced: refused as too many samples, or
// not written.
constexpr int outputFailed = 92;
// A minimum-propellant transfer asked for in less time than the minimum-time transfer takes.
constexpr int durationTooShort = 93;
// A transfer found with too few revolutions for the averaged model to describe it (drivers/ModelValidity.hpp).
constexpr int outsideModel = 94;

// The codes by name, as the module exports them to scripts.
struct Named {
    const char* name;
    int code;
};
constexpr Named named[] = {{"solved", solved},
                           {"iterationLimit", iterationLimit},
                           {"noProgress", noProgress},
                           {"residualFailure", residualFailure},
                           {"notPhysical", notPhysical},
                           {"finalPropagationFailed", finalPropagationFailed},
                           {"outputFailed", outputFailed},
                           {"durationTooShort", durationTooShort},
                           {"outsideModel", outsideModel}};
} // namespace resultcode
