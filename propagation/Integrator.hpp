#pragma once

#include "solvers/DOPRI5.hpp"

// The integrator of the propagators: DOPRI5 with the output mode its runs use (the stepflags of DOPRI5::solve).
class Integrator : public DOPRI5 {
public:
    Integrator(unsigned dimension, int stepflags) : DOPRI5(dimension), stepflags_(stepflags) {}

    int stepflags() const { return stepflags_; }

private:
    int stepflags_;
};
