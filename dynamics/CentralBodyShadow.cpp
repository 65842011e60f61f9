/*
 * Supplies the shadow's blocked arc and margin to the averaged dynamics. The radius is scaled by
 * the strength and the distance unit, and the Sun is found at the epoch plus the scaled time in
 * days. The arc's ends and their element rates come from findShadowArc. Until setUnits runs, the
 * distance unit and days per time unit stay at 1.
 */
#include "dynamics/CentralBodyShadow.hpp"

#include "dynamics/ShadowArc.hpp"

CentralBodyShadow::CentralBodyShadow(double radius, double epoch)
    : bodyRadius_(radius), epochAfterJ2000_(daysAfterJ2000(epoch)) {}

void CentralBodyShadow::setUnits(const CanonicalUnits& units) {
    distanceUnit_ = units.DU;
    daysPerTimeUnit_ = daysPerTimeUnit(units);
}

bool CentralBodyShadow::blockedArc(const double* elements, double t, BlockedArc& arc) const {
    const double radius = shadowRadius();
    // The negated test also catches a NaN radius; zero strength gives no arc.
    if (!(radius > 0.0))
        return false;
    const SunDirection sun = sunAt(t);
    const ShadowArc shadow = findShadowArc(elements, radius, sun.direction);
    if (!shadow.present)
        return false;
    arc.entry = shadow.entry;
    arc.exit = shadow.exit;
    for (int q = 0; q < 5; ++q) {
        arc.entryRates[q] = shadow.entryByElements[q];
        arc.exitRates[q] = shadow.exitByElements[q];
    }
    // The ends move with the Sun: ∂/∂t through ŝ(t).
    double entryByTime = 0.0, exitByTime = 0.0;
    for (int c = 0; c < 3; ++c) {
        // Chain rule: ∂end/∂ŝ times dŝ per day times days per scaled unit gives the rate per unit
        // of scaled time.
        entryByTime += shadow.entryBySun[c] * sun.ratePerDay[c] * daysPerTimeUnit_;
        exitByTime += shadow.exitBySun[c] * sun.ratePerDay[c] * daysPerTimeUnit_;
    }
    arc.entryRates[5] = entryByTime;
    arc.exitRates[5] = exitByTime;
    return true;
}

double CentralBodyShadow::blockedArcMargin(const double* elements, double t) const {
    const double radius = shadowRadius();
    if (!(radius > 0.0))
        return 1.0;
    return shadowMargin(elements, radius, sunAt(t).direction);
}

SunDirection CentralBodyShadow::sunAt(double t) const {
    return sunDirectionAfterJ2000(epochAfterJ2000_ + t * daysPerTimeUnit_);
}

double CentralBodyShadow::shadowRadius() const {
    return bodyRadius_ * scale_ / distanceUnit_;
}
