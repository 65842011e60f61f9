#pragma once

#include "orbit/PVRecord.hpp"

#include <array>

// Where an orbit crosses the shadow of its central body: a cylinder of radius R along −ŝ (no penumbra). A position r
// is in shadow when r·ŝ < 0 and |r − (r·ŝ)ŝ| < R. With p = a(1 − e²), O = 1 + ex·cos L + ey·sin L, r = p/O and
// c = r̂·ŝ, the boundary along the orbit is F(L) = p²(1 − c²) − R²·O² = 0 with c < 0, and the shadow is where F < 0.
// An orbit whose pericentre is above the surface is taken to cross the shadow along one arc per revolution at most
// (why, in the source).
struct ShadowArc {
    bool present = false; // the orbit passes through the shadow
    double entry = 0.0;   // true longitude where the orbit enters the shadow, rad, in (−π, π]
    double exit = 0.0;    // where it leaves it: entry < exit < entry + 2π; the shadow is [entry, exit]
    // Partial derivatives of entry and exit with respect to a, ex, ey, hx, hy ...
    std::array<double, 5> entryByElements{}, exitByElements{};
    // ... and to the three components of ŝ taken as independent variables (not renormalised).
    Vector3 entryBySun{}, exitBySun{};
};

// elements: a, ex, ey, hx, hy (a in the unit of radius); sun: unit vector towards the Sun in the frame of the elements.
// Allocates nothing. No arc for an orbit that is not elliptic. Should the orbit dip below the surface, the shadow may
// split or reach the terminator; the arc reported then runs from the first entry to the last exit.
ShadowArc findShadowArc(const double* elements, double radius, const Vector3& sun);

// (ρ_min/R)² − 1, ρ_min the least distance from the shadow axis over the anti-Sun half of the orbit (r·ŝ ≤ 0): negative
// exactly when findShadowArc finds an arc, zero at tangency, smooth in the elements and ŝ near tangency (an event
// function for the instants a shadow arc appears or vanishes). Not a number for an orbit that is not elliptic.
double shadowMargin(const double* elements, double radius, const Vector3& sun);
