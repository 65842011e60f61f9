#pragma once

#include "orbit/PVRecord.hpp"

class TDynamicsEquinoctial;

// A control law: turns a state–costate vector into a unit thrust direction in the local frame (T along the velocity,
// N = W × T towards the inside of the orbit, W along the angular momentum) of the current orbit.
class TOptimalControlBase {
public:
    // The law is bound to the dynamics that use it; it neither owns nor reads them.
    TOptimalControlBase(TDynamicsEquinoctial* dynamics, int mode) : dynamics_(dynamics), mode_(mode) {}
    virtual ~TOptimalControlBase() = default;
    TOptimalControlBase(const TOptimalControlBase&) = delete;
    TOptimalControlBase& operator=(const TOptimalControlBase&) = delete;

    // state: a, ex, ey, hx, hy, L, m; costate: λa, λex, λey, λhx, λhy, λL, λm.
    virtual Vector3 computeCommand(const double* state, const double* costate) = 0;
    // x: the 14 values of state and costate one after the other.
    virtual Vector3 computeCommandVector(const double* x) = 0;

    TDynamicsEquinoctial* dynamics() const { return dynamics_; }
    int mode() const { return mode_; }

private:
    TDynamicsEquinoctial* dynamics_;
    int mode_;
};
