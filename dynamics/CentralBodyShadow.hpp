#pragma once

#include "dynamics/AveragedEffect.hpp"
#include "orbit/SunDirection.hpp"

// The central body's shadow, where an all-electric spacecraft cannot thrust: a cylinder of the body's radius behind
// it, away from the Sun of the current time (ShadowArc), from a start epoch on. The blocked arc of a revolution is its
// crossing of the shadow, with its ends' motion with the elements and, through the Sun's motion, the time. Its
// strength is the shadow's radius over the body's: a continuation grows the shadow from nothing.
class CentralBodyShadow final : public AveragedEffect {
public:
    // radius: the body's (m); epoch: the Julian date (UTC) at the start of the transfer.
    CentralBodyShadow(double radius, double epoch);

    const char* name() const override { return "shadow"; }
    Kind kind() const override { return Kind::thrustCondition; }
    void setStrength(double strength) override { scale_ = strength; }
    void setUnits(const CanonicalUnits& units) override;

    bool blockedArc(const double* elements, double t, BlockedArc& arc) const override;
    // The shadow margin of ShadowArc (shadowMargin); 1 with a shadow of no size.
    double blockedArcMargin(const double* elements, double t) const override;

private:
    // The Sun at the scaled time t.
    SunDirection sunAt(double t) const;
    // The shadow's radius in length units.
    double shadowRadius() const;

    double bodyRadius_;            // m
    double epochAfterJ2000_;       // days from J2000.0 to the start
    double scale_ = 1.0;           // shadow radius over the body's
    double distanceUnit_ = 1.0;    // m
    double daysPerTimeUnit_ = 1.0; // of the scaled time
};
