/*
 * Checks the switching function of a frozen revolution against the primer vector. Its polynomial
 * and value are compared with Φ from primerCommand at sample longitudes, and its positive arcs are
 * compared with the sign of ψ on a fine grid. Both tests use seeded random revolutions whose mass
 * costate puts the threshold inside Φ's range over the revolution.
 */
#include "control/SwitchingFunction.hpp"

#include "dynamics/EquinoctialTerms.hpp"
#include "dynamics/PrimerVector.hpp"
#include "tests/support/OrbitTruth.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr double pi = 3.141592653589793;

// One sample: the elements and costates handed to FrozenRevolution, plus the mass and the factor
// that, times the mass costate, gives the threshold ψ compares with Φ/m.
struct Revolution {
    std::array<double, 5> elements;
    std::array<double, 7> costates;
    double mass;
    double massFlowFactor;
};

// Seeded revolutions: eccentricities up to 0.7, any plane, costates with λa dominant as along a transfer, and the
// mass costate set so that c = m·λm·E cuts through the range of Φ (the case that has arcs).
std::vector<Revolution> randomRevolutions(int count, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0), costate(-1.0, 1.0);
    std::vector<Revolution> revolutions;
    for (int n = 0; n < count; ++n) {
        const auto x = truth::randomElements(generator, 0.3, 0.7, 0.0, 170.0);
        Revolution r{{x[0], x[1], x[2], x[3], x[4]}, {}, 0.5 + unit(generator), 0.1 + unit(generator)};
        for (double& l : r.costates)
            l = costate(generator);
        r.costates[0] = 1.0 + unit(generator);
        const EquinoctialShape shape(r.elements.data());
        // high may start at zero because the primer norm is never negative.
        double low = 1e300, high = 0.0;
        // Scans 360 one-degree longitudes from −π to estimate the least and greatest Φ over the
        // revolution.
        for (int j = 0; j < 360; ++j) {
            const double phi =
                primerCommand(shape, EquinoctialLongitudeTerms(shape, -pi + j * pi / 180.0), r.costates.data())
                    .primerNorm;
            low = std::min(low, phi);
            high = std::max(high, phi);
        }
        // A uniform draw between those two bounds means Φ crosses c on the revolution.
        const double c = low + (high - low) * unit(generator);
        // Solves m·λm·E = c for λm; for example m = 1, E = 0.5 and c = 0.3 give λm = 0.6.
        r.costates[6] = c / (r.mass * r.massFlowFactor);
        revolutions.push_back(r);
    }
    return revolutions;
}

// G(L) = (Φ² − c²)·B²·O² from its trigonometric coefficients is the primer's own, at any longitude.
TEST(SwitchingFunction, ItsPolynomialIsThePrimerNormsSquareMinusTheThresholdsTimesBAndO) {
    for (const Revolution& r : randomRevolutions(50, 3)) {
        const EquinoctialShape shape(r.elements.data());
        const FrozenRevolution revolution{shape, r.costates.data(), r.mass, r.massFlowFactor};
        const SwitchingFunction psi(revolution);
        const double c = r.mass * r.costates[6] * r.massFlowFactor;
        for (double L : {-3.0, -1.2, 0.0, 0.4, 2.2, 3.1}) {
            const EquinoctialLongitudeTerms terms(shape, L);
            const double phi = primerCommand(shape, terms, r.costates.data()).primerNorm;
            const double expected = (phi * phi - c * c) * terms.B * terms.B * terms.O * terms.O;
            // The tolerance is relative to Φ² + c², because the polynomial is a difference of
            // those squares.
            EXPECT_NEAR(psi.polynomial(L), expected, 1e-12 * (phi * phi + c * c) * 16.0) << L;
            // value is ψ itself, Φ/m − λm·E, without the B²O² factor that the polynomial carries.
            EXPECT_NEAR(psi.value(L), phi / r.mass - r.costates[6] * r.massFlowFactor, 1e-15 * (1.0 + phi / r.mass));
        }
    }
}

// The arcs are where ψ > 0 on a fine grid, their ends where it changes sign.
TEST(SwitchingFunction, ArcsAreWhereTheSwitchingFunctionIsPositive) {
    constexpr int points = 20000;
    int withArcs = 0;
    for (const Revolution& r : randomRevolutions(200, 4)) {
        const EquinoctialShape shape(r.elements.data());
        const FrozenRevolution revolution{shape, r.costates.data(), r.mass, r.massFlowFactor};
        const SwitchingFunction psi(revolution);
        ThrustArcs arcs;
        const bool allRound = psi.positiveArcs(arcs);
        const auto inArc = [&](double L) {
            if (allRound)
                return true;
            for (int i = 0; i < arcs.count; ++i) {
                const LongitudeArc& arc = arcs.arcs[i];
                // std::remainder wraps the offset into [−π, π], so an arc straddling ±π is still
                // matched.
                const double offset = std::remainder(L - arc.middle, 2.0 * pi);
                if (std::fabs(offset) < 0.5 * arc.length)
                    return true;
            }
            return false;
        };
        // Counts the revolutions that really have arcs, so the check at the end shows the grid
        // comparison was not empty.
        withArcs += !allRound && arcs.count > 0;
        for (int j = 0; j < points; ++j) {
            // Cell midpoints never land exactly on −π or π.
            const double L = -pi + 2.0 * pi * (j + 0.5) / points;
            const double value = psi.value(L);
            // Near a root the sign of ψ is unreliable, so those points are skipped.
            if (std::fabs(value) < 1e-9)
                continue; // at an end
            EXPECT_EQ(inArc(L), value > 0.0) << "L " << L << " psi " << value;
        }
        // Each arc end, middle ± half the length, must be a root of ψ.
        for (int i = 0; i < arcs.count && !allRound; ++i) {
            const LongitudeArc& arc = arcs.arcs[i];
            for (double end : {arc.middle - 0.5 * arc.length, arc.middle + 0.5 * arc.length})
                EXPECT_NEAR(psi.value(end), 0.0, 1e-10 * (1.0 + std::fabs(r.costates[6] * r.massFlowFactor)));
        }
    }
    EXPECT_GT(withArcs, 150);
}

} // namespace
