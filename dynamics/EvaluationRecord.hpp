#pragma once

#include "dynamics/StateLayout.hpp"

#include <array>

// Scratch record that the dynamics fill from a state–costate vector (evaluateState) and read when computing rates.
//   0        t (state component 15)
//   1        s, the independent variable given to evaluateState
//   2–8      element block a, ex, ey, hx, hy, L, m: what the control law reads
//   9–15     costate block λa … λm
//   16       θ
//   17       λt, the time costate
struct EvaluationRecord {
    static constexpr int timePosition = 0;
    static constexpr int independentPosition = 1;
    static constexpr int elementsPosition = 2;
    static constexpr int costatesPosition = elementsPosition + BLOCK_SIZE;
    static constexpr int thetaPosition = costatesPosition + BLOCK_SIZE;
    static constexpr int timeCostatePosition = thetaPosition + 1;
    static constexpr int size = timeCostatePosition + 1;

    double time() const { return values[timePosition]; }
    double independentVariable() const { return values[independentPosition]; }
    // a, ex, ey, hx, hy, L, m.
    const double* elements() const { return &values[elementsPosition]; }
    // λa, λex, λey, λhx, λhy, λL, λm.
    const double* costates() const { return &values[costatesPosition]; }
    double longitude() const { return values[elementsPosition + LONGITUDE]; }
    double mass() const { return values[elementsPosition + MASS]; }
    double theta() const { return values[thetaPosition]; }
    double timeCostate() const { return values[timeCostatePosition]; }

    // The longitude of the element block, which the control law reads.
    void setLongitude(double L) { values[elementsPosition + LONGITUDE] = L; }

    std::array<double, size> values{};
};
