#pragma once

#include "orbit/PVRecord.hpp"

#include <array>

// Conversion of the propagated values (canonical units, longitude and time scaled by ε) to physical units.
struct TrajectoryScales {
    double lengthUnit = 1.0;   // metres per length unit
    double timeScale = 1.0;    // seconds per unit of the propagated (ε-scaled) time
    double massUnit = 1.0;     // kilograms per mass unit
    double inverseScale = 1.0; // 1/ε
};

// One output sample of a propagated trajectory, in physical units.
struct TrajectorySample {
    double timeDays = 0.0; // since the start of the run
    double sma = 0.0;      // m
    double ex = 0.0;
    double ey = 0.0;
    double hx = 0.0;
    double hy = 0.0;
    double trueLongitude = 0.0;       // true longitude swept since the start, rad (never wrapped)
    double mass = 0.0;                // kg
    std::array<double, 7> costates{}; // λa, λex, λey, λhx, λhy, λL, λm as propagated (canonical)
    double thrustLevel = 0.0;
    // The thrust direction, only when the propagation has a control law: the unit command in the local frame (T, N,
    // W) and its two angles in degrees, in the plane from T towards N and out of the plane.
    bool hasCommand = false;
    Vector3 command{};
    double inPlaneAngle = 0.0;
    double outOfPlaneAngle = 0.0;
};

// Where the samples of a propagation go as they are produced: a trajectory file, samples kept in memory.
class SampleSink {
public:
    virtual ~SampleSink() = default;
    virtual void take(const TrajectorySample& sample) = 0;
};
