#include "dynamics/PrimerVector.hpp"

#include "dynamics/EquinoctialTerms.hpp"
#include "dynamics/StateLayout.hpp"
#include "problem/LtException.hpp"
#include "tests/support/OrbitTruth.hpp"

#include <array>
#include <cmath>
#include <random>
#include <string>

namespace {

using truth::near;
using Vector14 = std::array<double, 14>;

Vector14 vector(double a, double ex, double ey, double hx, double hy, double L, const std::array<double, 6>& lambda) {
    Vector14 x{a, ex, ey, hx, hy, L, 0.8};
    for (int k = 0; k < 6; ++k)
        x[LAMBDA_SMA + k] = lambda[k];
    x[LAMBDA_MASS] = -0.3;
    return x;
}

std::vector<Vector14> randomVectors(int count, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0), costate(-1.0, 1.0);
    std::vector<Vector14> vectors;
    for (int n = 0; n < count; ++n) {
        const auto x = truth::randomElements(generator, 0.3, 3.0, 5.0, 175.0);
        const double L = truth::twoPi * (unit(generator) - 0.5);
        vectors.push_back(vector(x[0], x[1], x[2], x[3], x[4], L,
                                 {costate(generator), costate(generator), costate(generator), costate(generator),
                                  costate(generator), costate(generator)}));
    }
    return vectors;
}

// The primer command at the longitude of x.
ThrustCommand command(const Vector14& x) {
    const EquinoctialShape shape(x.data());
    return primerCommand(shape, EquinoctialLongitudeTerms(shape, x[LONGITUDE]), x.data() + LAMBDA_SMA);
}

// λ·ġ for the thrust direction v (T, N, W), from the Cartesian finite-difference truth, times the mass: the rate at
// which thrust along v changes the costate-weighted elements.
double weightedRate(const Vector14& x, const truth::Vec3& v) {
    const auto g = truth::gaussRates({x[SMA], x[EX], x[EY], x[HX], x[HY], x[LONGITUDE]}, 1.0, v);
    double sum = 0.0;
    for (int k = 0; k < 5; ++k)
        sum += x[LAMBDA_SMA + k] * g[k];
    return sum;
}

// The primer vector p is the gradient of λ·ġ·m with respect to the direction: its components are the weighted rates
// along T, N and W. The command is p/|p| and its primer norm is |p|.
TEST(PrimerVector, DirectionIsTheNormalisedPrimerVector) {
    for (const Vector14& x : randomVectors(100, 21)) {
        const ThrustCommand c = command(x);
        const Vector3& u = c.direction;
        const double p[3] = {weightedRate(x, {1, 0, 0}), weightedRate(x, {0, 1, 0}), weightedRate(x, {0, 0, 1})};
        const double norm = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        EXPECT_TRUE(near(c.primerNorm, norm, 1e-7));
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(u[j], p[j] / norm, 1e-7) << "component " << j;
        EXPECT_DOUBLE_EQ(u[0] * u[0] + u[1] * u[1] + u[2] * u[2], 1.0);
    }
}

// The command is the maximum of λ·ġ over unit directions, not its opposite.
TEST(PrimerVector, DirectionMaximisesTheCostateWeightedRate) {
    std::mt19937 generator(22);
    std::normal_distribution<double> gauss;
    for (const Vector14& x : randomVectors(30, 23)) {
        const ThrustCommand c = command(x);
        const Vector3& u = c.direction;
        const double best = weightedRate(x, {u[0], u[1], u[2]});
        EXPECT_TRUE(near(best, c.primerNorm, 1e-7));
        EXPECT_TRUE(near(weightedRate(x, {-u[0], -u[1], -u[2]}), -c.primerNorm, 1e-7));
        for (int n = 0; n < 100; ++n) {
            truth::Vec3 v{gauss(generator), gauss(generator), gauss(generator)};
            v = truth::scaled(v, 1.0 / truth::norm(v));
            EXPECT_LE(weightedRate(x, v), best + 1e-7 * std::fabs(best));
        }
    }
}

TEST(PrimerVector, CircularEquatorialOrbitWithOnlyTheSmaCostateThrustsTangentially) {
    for (double a : {0.5, 1.0, 3.0}) {
        const ThrustCommand c = command(vector(a, 0, 0, 0, 0, 1.1, {0.7, 0, 0, 0, 0, 0}));
        const Vector3& u = c.direction;
        EXPECT_DOUBLE_EQ(u[0], 1.0);
        EXPECT_EQ(u[1], 0.0);
        EXPECT_EQ(u[2], 0.0);
        EXPECT_DOUBLE_EQ(c.primerNorm, 2.0 * std::pow(a, 1.5) * 0.7);
    }
}

TEST(PrimerVector, CircularEquatorialOrbitWithOnlyTheHxCostateThrustsOutOfPlane) {
    for (double L : {0.3, 2.0, -2.5}) {
        for (double lambdaHx : {0.5, -0.5}) {
            const Vector3 u = command(vector(1.0, 0, 0, 0, 0, L, {0, 0, 0, lambdaHx, 0, 0})).direction;
            EXPECT_EQ(u[0], 0.0);
            EXPECT_EQ(u[1], 0.0);
            EXPECT_DOUBLE_EQ(u[2], std::cos(L) * lambdaHx > 0 ? 1.0 : -1.0);
        }
    }
}

TEST(PrimerVector, MassAndLongitudeAndMassCostatesDoNotChangeTheCommand) {
    for (const Vector14& x : randomVectors(20, 24)) {
        const ThrustCommand c = command(x);
        Vector14 other = x;
        other[MASS] = 0.1;
        other[LAMBDA_LONGITUDE] = 5.0;
        other[LAMBDA_MASS] = -7.0;
        EXPECT_EQ(command(other).direction, c.direction);
        EXPECT_EQ(command(other).primerNorm, c.primerNorm);
    }
}

TEST(PrimerVector, AnglesOfTheDirection) {
    const double s = std::sqrt(0.5);
    EXPECT_DOUBLE_EQ(inPlaneAngle({s, s, 0.0}), 45.0);
    EXPECT_DOUBLE_EQ(inPlaneAngle({-1.0, 0.0, 0.0}), 180.0);
    EXPECT_DOUBLE_EQ(inPlaneAngle({0.0, -1.0, 0.0}), -90.0);
    EXPECT_DOUBLE_EQ(outOfPlaneAngle({0.5, 0.0, 0.5}), 45.0);
    EXPECT_DOUBLE_EQ(outOfPlaneAngle({0.0, 0.0, -1.0}), -90.0);
}

std::string failure(const Vector14& x) {
    try {
        command(x);
    } catch (const LtException& error) {
        return error.what();
    }
    return "no error";
}

TEST(PrimerVector, RefusesHyperbolicOrbits) {
    EXPECT_EQ(failure(vector(2.0, 0.8, 0.7, 0.1, -0.2, 1.5, {1, 2, 3, 4, 5, 6})),
              "Command is not valid for hyperbolic orbit!.\n   sma = 2.000000, ex=0.800000, ey=0.700000, hx=0.100000, "
              "hy=-0.200000, L=1.500000\n");
}

TEST(PrimerVector, ReportsNonFiniteDirections) {
    // No costate: the primer vector vanishes.
    EXPECT_EQ(failure(vector(1.5, 0.1, 0.2, 0.3, 0.4, 0.5, {0, 0, 0, 0, 0, 9})),
              "Command contains NaN!.\n   sma = 1.500000, ex=0.100000, ey=0.200000, hx=0.300000, hy=0.400000, "
              "L=0.500000\n   lambda = 0.000000 0.000000 0.000000 0.000000 0.000000 9.000000\n    f = [0.000000 "
              "0.000000 0.000000]\n");
    // Only λhy on a circular equatorial orbit at L = 0, where out-of-plane thrust cannot move hy (sin L = 0).
    EXPECT_NE(failure(vector(1.0, 0, 0, 0, 0, 0.0, {0, 0, 0, 0, 1, 0})).find("Command contains NaN!"),
              std::string::npos);
    // e² = 1 passes the hyperbolic test and fails here; so does a negative semi-major axis.
    EXPECT_NE(failure(vector(1.0, 0.6, 0.8, 0, 0, 0.5, {1, 1, 1, 1, 1, 0})).find("Command contains NaN!"),
              std::string::npos);
    EXPECT_NE(failure(vector(-1.0, 0.1, 0, 0, 0, 0.5, {1, 1, 1, 1, 1, 0})).find("Command contains NaN!"),
              std::string::npos);
}

} // namespace
