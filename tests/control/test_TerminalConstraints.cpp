#include "control/TerminalConstraints.hpp"

#include "dynamics/StateLayout.hpp"
#include "tests/support/OrbitTruth.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <memory>

namespace {

using Vector16 = std::array<double, STATE_SIZE>;
using Residuals = std::array<double, TerminalConstraintBase::residualCount>;

constexpr double mu = 3.986004418e14;
constexpr double lengthUnit = 42165e3;
constexpr double deg = truth::pi / 180.0;

// Target: a = 42165 km, e = 0.2, i = 30°, ω = 50°, Ω = 70°.
const State& target() {
    static const State state(42165e3, 0.2, 30.0 * deg, 50.0 * deg, 70.0 * deg, 0.3, nullptr, mu);
    return state;
}

// Final vector (canonical) with the elements of a, e, i, ω, Ω and the given costates.
Vector16 finalVector(double a, double e, double i, double w, double raan, const std::array<double, 7>& lambda) {
    const double t = std::tan(i / 2.0);
    Vector16 y{a, e * std::cos(w + raan), e * std::sin(w + raan), t * std::cos(raan), t * std::sin(raan), 12.0, 0.7};
    for (int k = 0; k < 7; ++k)
        y[LAMBDA_SMA + k] = lambda[k];
    y[THETA] = 9.0;
    y[TIME] = 3.0;
    return y;
}

Residuals residuals(const TerminalConstraintBase& constraint, const Vector16& y) {
    Residuals r;
    r.fill(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(constraint.computeResiduals(1.0, y.data(), r.data()));
    return r;
}

template <class Constraint> std::unique_ptr<Constraint> configured() {
    auto constraint = std::make_unique<Constraint>();
    constraint->setTarget(target());
    constraint->setLengthUnit(lengthUnit);
    return constraint;
}

void expectAllZero(const Residuals& r, double tolerance) {
    for (int k = 0; k < TerminalConstraintBase::residualCount; ++k)
        EXPECT_NEAR(r[k], 0.0, tolerance) << "r[" << k << "]";
}

TEST(TerminalConstraintBase, TargetSmaIsPhysicalUntilALengthUnitIsGiven) {
    ConstraintOrbit constraint;
    constraint.setTarget(target());
    EXPECT_EQ(constraint.targetSma(), 42165e3);
    EXPECT_EQ(constraint.targetSmaPhysical(), 42165e3);
    EXPECT_EQ(constraint.targetEx(), target().equinoctialA[1]);
    EXPECT_EQ(constraint.targetHy(), target().equinoctialA[4]);
    constraint.setLengthUnit(lengthUnit / 2.0);
    EXPECT_EQ(constraint.targetSma(), 2.0);
    constraint.setLengthUnit(lengthUnit / 2.0); // divides the physical value again, not the scaled one
    EXPECT_EQ(constraint.targetSma(), 2.0);
    EXPECT_FALSE(constraint.isSpecial());
    EXPECT_EQ(TerminalConstraintBase::residualCount, 6);
}

TEST(ConstraintEnergy, OnlyTheSemiMajorAxisIsImposed) {
    ConstraintEnergy constraint;
    constraint.setTarget(target());
    EXPECT_EQ(constraint.targetSmaPhysical(), 42165e3);
    EXPECT_EQ(constraint.targetEx(), 0.0); // the equinoctial targets are not kept
    constraint.setLengthUnit(lengthUnit);
    for (double e : {0.0, 0.4})
        expectAllZero(residuals(constraint, finalVector(1.0, e, 0.3, 1.0, 2.0, {0.7, 0, 0, 0, 0, 0, 0})), 0.0);
    const Residuals r = residuals(constraint, finalVector(1.5, 0.1, 0.3, 1.0, 2.0, {0.7, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(r, (Residuals{0.5, 1, 2, 3, 4, 5}));
}

TEST(ConstraintOrbit, ResidualsAreTheElementDifferences) {
    const auto constraint = configured<ConstraintOrbit>();
    const Vector16 hit = finalVector(1.0, 0.2, 30.0 * deg, 50.0 * deg, 70.0 * deg, {0.3, 0.1, 0.2, 0.3, 0.4, 0, 0});
    expectAllZero(residuals(*constraint, hit), 1e-15);
    Vector16 off = hit;
    off[EX] += 0.01;
    off[HY] -= 0.02;
    off[LAMBDA_LONGITUDE] = 0.5;
    const Residuals r = residuals(*constraint, off);
    EXPECT_NEAR(r[1], 0.01, 1e-15);
    EXPECT_NEAR(r[4], -0.02, 1e-15);
    EXPECT_EQ(r[5], 0.5);
}

// Costates of a free pericentre and a free node: orthogonal to the rotation of each vector.
TEST(ConstraintSmaEccInc, PericentreAndNodeAreFree) {
    const auto constraint = configured<ConstraintSmaEccInc>();
    for (double w : {0.0, 1.0, 4.0}) {
        for (double raan : {0.0, 2.5}) {
            // λe along e and λh along h: no component along either rotation.
            Vector16 y = finalVector(1.0, 0.2, 30.0 * deg, w, raan, {0.3, 0, 0, 0, 0, 0, 0});
            y[LAMBDA_EX] = 2.0 * y[EX];
            y[LAMBDA_EY] = 2.0 * y[EY];
            y[LAMBDA_HX] = -3.0 * y[HX];
            y[LAMBDA_HY] = -3.0 * y[HY];
            expectAllZero(residuals(*constraint, y), 1e-15);
        }
    }
    const Residuals r = residuals(*constraint, finalVector(1.0, 0.3, 40.0 * deg, 0, 0, {0, 1.0, 0.5, 0.25, 2.0, 0, 0}));
    EXPECT_NEAR(r[1], 0.09 - 0.04, 1e-15);
    EXPECT_NEAR(r[2], 10.0 * deg, 1e-15);
    EXPECT_NEAR(r[3], 0.5 * 0.3, 1e-15);                  // λey·ex − λex·ey
    EXPECT_NEAR(r[4], 2.0 * std::tan(20.0 * deg), 1e-15); // λhy·hx − λhx·hy
}

TEST(ConstraintSmaEccIncRaan, NodeImposedPericentreFree) {
    const auto constraint = configured<ConstraintSmaEccIncRaan>();
    for (double w : {0.0, 1.0, 4.0}) {
        Vector16 y = finalVector(1.0, 0.2, 30.0 * deg, w, 70.0 * deg, {0.3, 0, 0, 0.5, 0.7, 0, 0});
        y[LAMBDA_EX] = -y[EX];
        y[LAMBDA_EY] = -y[EY];
        expectAllZero(residuals(*constraint, y), 1e-15);
    }
}

// Moving the node by δ with a, e, i and ω fixed rotates both (ex, ey) and (hx, hy) by δ, so the transversality
// residual is d(λ·x)/dδ at δ = 0 for fixed λ.
double nodeRotationRate(const Vector16& y) {
    const auto weighted = [&](double delta) {
        const double c = std::cos(delta), s = std::sin(delta);
        return y[LAMBDA_EX] * (c * y[EX] - s * y[EY]) + y[LAMBDA_EY] * (s * y[EX] + c * y[EY]) +
               y[LAMBDA_HX] * (c * y[HX] - s * y[HY]) + y[LAMBDA_HY] * (s * y[HX] + c * y[HY]);
    };
    const double h = 1e-5;
    return (weighted(h) - weighted(-h)) / (2 * h);
}

TEST(ConstraintSmaExEyInc, ElementResidualsVanishOnTheTargetWhateverTheNode) {
    const auto constraint = configured<ConstraintSmaExEyInc>();
    EXPECT_NEAR(constraint->targetAop(), 50.0 * deg, 1e-14);
    EXPECT_NEAR(constraint->targetRaan(), 70.0 * deg, 1e-15);
    EXPECT_NEAR(constraint->targetEcc2(), 0.04, 1e-16);
    EXPECT_NEAR(constraint->targetTanHalfInc2(), std::pow(std::tan(15.0 * deg), 2), 1e-16);
    for (double raan : {70.0 * deg, 10.0 * deg, 100.0 * deg}) {
        const Residuals r = residuals(*constraint, finalVector(1.0, 0.2, 30.0 * deg, 50.0 * deg, raan, {}));
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(r[k], 0.0, 1e-14) << "r[" << k << "] raan " << raan;
    }
    // Angles are compared as plain differences: a full turn shows.
    const Residuals wrapped = residuals(*constraint, finalVector(1.0, 0.2, 30.0 * deg, 50.0 * deg, 150.0 * deg, {}));
    EXPECT_NEAR(std::fabs(wrapped[2]), 2.0 * truth::pi, 1e-14);
}

TEST(ConstraintSmaExEyInc, FreeNodeResidualIsTheCostateRateAlongTheNodeRotation) {
    const auto constraint = configured<ConstraintSmaExEyInc>();
    const std::array<double, 7> lambda{0.3, 0.8, -0.6, 0.4, 1.1, 0.2, -0.1};
    for (double raan : {70.0 * deg, 200.0 * deg, -20.0 * deg}) {
        Vector16 y = finalVector(1.0, 0.2, 30.0 * deg, 50.0 * deg, raan, lambda);
        const Residuals r = residuals(*constraint, y);
        EXPECT_NEAR(r[4], nodeRotationRate(y), 1e-9) << "raan " << raan;
        EXPECT_NEAR(r[4], y[EX] * y[LAMBDA_EY] - y[EY] * y[LAMBDA_EX] + y[HX] * y[LAMBDA_HY] - y[HY] * y[LAMBDA_HX],
                    1e-15);
        EXPECT_EQ(r[5], 0.2);
    }
}

// Regression: the free-node residual once factored as hy·[…] without λhy, so it vanished for a final node at 0 (hy = 0)
// whatever the costates, and a solver could meet it by driving the node to 0 instead of meeting transversality.
TEST(ConstraintSmaExEyInc, FreeNodeResidualDoesNotVanishForAFinalNodeAtZero) {
    const auto constraint = configured<ConstraintSmaExEyInc>();
    Vector16 y = finalVector(1.0, 0.2, 30.0 * deg, 50.0 * deg, 0.0, {0.3, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0});
    ASSERT_EQ(y[HY], 0.0);
    const Residuals r = residuals(*constraint, y);
    EXPECT_NEAR(r[4], y[HX], 1e-15); // hx·λhy
    EXPECT_NEAR(r[4], nodeRotationRate(y), 1e-9);
    EXPECT_GT(std::fabs(r[4]), 0.1);

    // Costates orthogonal to the node rotation meet the condition at a zero node too.
    y[LAMBDA_EX] = 0.5;
    y[LAMBDA_EY] = 0.0;
    y[LAMBDA_HX] = 0.0;
    y[LAMBDA_HY] = 0.5 * y[EY] / y[HX];
    EXPECT_NEAR(residuals(*constraint, y)[4], 0.0, 1e-15);

    // Final ey = 0 or hx = 0, where a condition divided by them would not be finite.
    Vector16 singular = finalVector(1.0, 0.2, 30.0 * deg, 0.0, 0.0, {0, 1, 1, 1, 1, 0, 0});
    singular[EY] = 0.0;
    singular[HX] = 0.0;
    EXPECT_DOUBLE_EQ(residuals(*constraint, singular)[4], singular[EX]); // ex·λey
}

TEST(TerminalConstraints, NonFiniteInputGivesNonFiniteResiduals) {
    const auto constraint = configured<ConstraintSmaEccInc>();
    Vector16 y = finalVector(1.0, 0.2, 30.0 * deg, 0.0, 0.0, {});
    y[SMA] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(residuals(*constraint, y)[0]));
}

} // namespace

// Each part of the composed constraint is the corresponding pair of residuals of the constraint that treats both
// vectors alike: fixed as the whole orbit, size only as free pericentre and node, free as the energy alone.
TEST(ConstraintComposed, PartsAreThoseOfTheUniformConstraints) {
    using Part = ConstraintComposed::Part;
    const auto orbit = configured<ConstraintOrbit>();
    const auto sizes = configured<ConstraintSmaEccInc>();
    auto energy = std::make_unique<ConstraintEnergy>();
    energy->setTarget(target());
    energy->setLengthUnit(lengthUnit);
    const Vector16 y = finalVector(1.1, 0.25, 33.0 * deg, 80.0 * deg, 10.0 * deg, {0.3, 0.1, -0.2, 0.5, 0.4, 0.0, 0.0});
    const Residuals fixed = residuals(*orbit, y), free = residuals(*energy, y), sized = residuals(*sizes, y);
    // The uniform constraint with free angles orders its residuals (e², i, pericentre rotation, node rotation).
    const std::array<double, 4> sizeParts{sized[1], sized[3], sized[2], sized[4]};
    const std::array<double, 4> fixedParts{fixed[1], fixed[2], fixed[3], fixed[4]};
    const std::array<double, 4> freeParts{free[1], free[2], free[3], free[4]};
    const auto partsOf = [&](Part part) {
        return part == Part::fixed ? fixedParts : part == Part::sizeOnly ? sizeParts : freeParts;
    };
    for (Part eccentricity : {Part::fixed, Part::sizeOnly, Part::free}) {
        for (Part inclination : {Part::fixed, Part::sizeOnly, Part::free}) {
            ConstraintComposed composed(eccentricity, inclination);
            composed.setTarget(target());
            composed.setLengthUnit(lengthUnit);
            const Residuals r = residuals(composed, y);
            EXPECT_DOUBLE_EQ(r[0], fixed[0]);
            EXPECT_NEAR(r[1], partsOf(eccentricity)[0], 1e-15);
            EXPECT_NEAR(r[2], partsOf(eccentricity)[1], 1e-15);
            EXPECT_NEAR(r[3], partsOf(inclination)[2], 1e-15);
            EXPECT_NEAR(r[4], partsOf(inclination)[3], 1e-15);
            EXPECT_DOUBLE_EQ(r[5], fixed[5]);
        }
    }
}
