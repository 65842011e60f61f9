#pragma once

#include "dynamics/StateLayout.hpp"

#include <array>

// Scratch record that the dynamics fill from a state–costate vector (evaluateState) and read when computing rates.
// Positions that no operation writes are carried along when the record is copied.
//   0        t (state component 15)
//   1        s, the independent variable given to evaluateState
//   2–8      element block a, ex, ey, hx, hy, L, m: what the control law reads
//   9–15     costate block λa … λm
//   16–21    thruster block, handed to the thruster queries
//   22–27    a, ex, ey, hx, hy, L again
//   28–34    λa … λm again
//   35       m
//   36       θ
//   37       λt, the time costate
//   47       thrust, 48 mass-flow rate, 49 exhaust velocity (canonical)
struct EvaluationRecord {
    static constexpr int size = 56;
    static constexpr int timePosition = 0;
    static constexpr int independentPosition = 1;
    static constexpr int elementsPosition = 2;
    static constexpr int costatesPosition = 9;
    static constexpr int thrusterBlockPosition = 16;
    static constexpr int elementsCopyPosition = 22;
    static constexpr int costatesCopyPosition = 28;
    static constexpr int massPosition = 35;
    static constexpr int thetaPosition = 36;
    static constexpr int timeCostatePosition = 37;
    static constexpr int thrustPosition = 47;
    static constexpr int massFlowRatePosition = 48;
    static constexpr int exhaustVelocityPosition = 49;

    double time() const { return values[timePosition]; }
    double independentVariable() const { return values[independentPosition]; }
    // a, ex, ey, hx, hy, L, m.
    const double* elements() const { return &values[elementsPosition]; }
    // λa, λex, λey, λhx, λhy, λL, λm.
    const double* costates() const { return &values[costatesPosition]; }
    const double* thrusterBlock() const { return &values[thrusterBlockPosition]; }
    double longitude() const { return values[elementsPosition + LONGITUDE]; }
    double mass() const { return values[massPosition]; }
    double theta() const { return values[thetaPosition]; }
    double timeCostate() const { return values[timeCostatePosition]; }
    double thrust() const { return values[thrustPosition]; }
    double massFlowRate() const { return values[massFlowRatePosition]; }
    double exhaustVelocity() const { return values[exhaustVelocityPosition]; }

    // The longitude of the element block, which the control law reads.
    void setLongitude(double L) { values[elementsPosition + LONGITUDE] = L; }

    std::array<double, size> values{};
};
