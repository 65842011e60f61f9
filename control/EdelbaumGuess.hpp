#pragma once

#include "control/AveragedProblemNlp.hpp"

class TDynamicsAveragedEquinoctial;

// The ends of a transfer as the quasi-circular guess sees them, in the canonical units of the dynamics: the initial
// semi-major axis and inclination vector (hx, hy), and the target's. A target whose plane is free gives the initial
// inclination vector as its own.
struct CircularTransferEnds {
    double initialSma;
    double initialHx, initialHy;
    double targetSma;
    double targetHx, targetHy;
};

// Velocity increment of Edelbaum's quasi-circular transfer between circular orbits of velocities v0 and v1 whose
// planes are `planeAngle` (rad) apart: √(v0² − 2·v0·v1·cos(π·Δi/2) + v1²).
double edelbaumDeltaV(double v0, double v1, double planeAngle);

// The seven shooting variables (λa, λex, λey, λhx, λhy, λm, θ) of the minimum-time transfer between circular orbits,
// built from Edelbaum's solution. The dynamics must hold the units of the transfer (transferUnits).
// - λm = −t_f: without J2 the initial mass costate is minus the final ε-scaled time, the burn time of Edelbaum's
//   velocity increment through the rocket equation.
// - θ = ∫ n·m dσ over the velocity increment σ, along Edelbaum's velocity profile v² = v0² − 2·v0·σ·cos β0 + σ².
// - λex = λey = 0; (λhx, λhy) points from the initial inclination vector to the target's, with the size that gives
//   the thrust the yaw amplitude of the optimal in-orbit law tan β = (π/2)·tan β0·cos(L − node) on the start orbit;
//   λa then follows from the averaged Hamiltonian vanishing at the start.
AveragedProblemNlp::Unknowns edelbaumGuess(const TDynamicsAveragedEquinoctial& dynamics,
                                           const CircularTransferEnds& ends);
