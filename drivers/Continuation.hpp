#pragma once

#include "control/AveragedProblemNlp.hpp"

#include <array>
#include <functional>
#include <string>

// The named parameters along which a continuation moves a transfer problem, each a number that a family of problems
// reads (see TransferHomotopy): 0 and 1 are the problem a strategy can solve and the one it wants, or an angle.
enum HomotopyParameter : int {
    ECCENTRICITIES,   // share of the initial and the target eccentricity vectors
    FORCES,           // strength of the effects that are forces (J2)
    THRUST_CONDITION, // strength of the effects that restrict where the engine fires (the shadow's radius)
    PLANE,            // share of the way from the initial orbit plane to the target's
    NODE_TURN,        // rad: turn of the target's node from where the transfer puts it by itself
    PERICENTRE_TURN,  // rad: turn of the target's pericentre, likewise
    DURATION,         // days: the time of flight of a minimum-propellant transfer
    MASS_COSTATE,     // κ: the final mass costate, fixed in its place on the way to a minimum-propellant transfer
    HOMOTOPY_PARAMETERS,
};
using HomotopyPoint = std::array<double, HOMOTOPY_PARAMETERS>;

// The name of a parameter in the progress of a continuation.
const char* homotopyParameterName(int parameter);

// Solves the problem at a point from x, its prediction (in place), with at most maxEvaluations residual evaluations;
// returns a result code (resultcode::solved for a transfer).
using PointSolver = std::function<int(const HomotopyPoint& point, AveragedProblemNlp::Unknowns& x, int maxEvaluations)>;

// Follows the solutions of a family of problems along the straight way from `from`, solved in x, to `to`: κ runs from
// 0 to 1 and the point is from + κ·(to − from). A step that fails is halved, one that succeeds doubled for the next,
// the first try going all the way; the start of each step is the secant through the last two solutions once there are
// two. Below the smallest step the continuation gives up: x keeps the last solution and the code of the failed step is
// returned. With `verbose`, a line per step names `label` and the parameters that move.
int continueSolution(const std::string& label, const HomotopyPoint& from, const HomotopyPoint& to,
                     AveragedProblemNlp::Unknowns& x, const PointSolver& solveAt, bool verbose);
