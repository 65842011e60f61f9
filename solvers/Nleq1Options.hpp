#pragma once

#include <cstdint>

// Options of one damped Newton solve (solveNleq1). Each field feeds the option or workspace position of the same
// name; a 0 in a floating-point field selects the solver's default.
struct Nleq1Options {
    bool RESUME = false;        // successive call of a run in stepwise mode
    std::int32_t STEPWISE = 0;  // 1: return after every accepted step
    std::int32_t JACSOURCE = 2; // 1 computeJacobian, 2 forward differences, 3 differences with feedback
    std::int32_t MSTOR = 0;     // 0 full, 1 band storage of the Jacobian
    std::int32_t reserved1 = 0; // not passed
    std::int32_t reserved2 = 0; // not passed
    std::int32_t FIXEDSCALE = 0;
    std::int32_t ERRLEVEL = 2;
    std::int32_t MONLEVEL = 1;
    std::int32_t SOLLEVEL = 1;
    std::int32_t PROBTYPE = 2; // 1 linear, 2 mildly, 3 highly, 4 extremely nonlinear
    bool RANK1 = false;
    bool ORDINARY = false;
    bool SIMPLIFIED = false;
    bool NOROWSCALE = false;
    std::int32_t BOUNDDAMP = 0;
    std::int32_t ORDERMON = 0;
    std::int32_t NITMAX = 50;
    std::int32_t MAXRANK1 = 0;
    double FCBOUND = 0.0;
    double FCSTART = 0.0;
    double FCMIN = 0.0;
    double SIGMA = 0.0;
    double SIGMACOR = 0.0;
    double DIFFREL = 0.0;
    double DIFFMIN = 0.0;
    double FBTARGET = 1e-6;
    double FBINIT = 1e-6;
};
