#include "orbit/EquinoctialFrame.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

double dot(const Vector3& x, const Vector3& y) {
    return x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
}

// For an inclination i and a node Ω: w is the angular momentum's direction (sin i sin Ω, −sin i cos Ω, cos i), the
// node line (cos Ω, sin Ω, 0) lies in the plane, f and g are orthonormal with f × g = w, and f is the direction of true
// longitude 0 (the node line turned back by Ω in the plane).
TEST(EquinoctialFrame, IsTheOrbitPlaneFrameOfTheInclinationVector) {
    std::mt19937 generator(5);
    std::uniform_real_distribution<double> inclination(0.0, 3.0), node(-3.14, 3.14);
    for (int n = 0; n < 100; ++n) {
        const double i = inclination(generator), raan = node(generator), t = std::tan(0.5 * i);
        const EquinoctialFrame frame = equinoctialFrame(t * std::cos(raan), t * std::sin(raan));
        const Vector3 normal{std::sin(i) * std::sin(raan), -std::sin(i) * std::cos(raan), std::cos(i)};
        const Vector3 nodeLine{std::cos(raan), std::sin(raan), 0.0};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(frame.w[k], normal[k], 1e-14);
        EXPECT_NEAR(dot(frame.f, frame.f), 1.0, 1e-14);
        EXPECT_NEAR(dot(frame.g, frame.g), 1.0, 1e-14);
        EXPECT_NEAR(dot(frame.f, frame.g), 0.0, 1e-14);
        const Vector3 cross{frame.f[1] * frame.g[2] - frame.f[2] * frame.g[1],
                            frame.f[2] * frame.g[0] - frame.f[0] * frame.g[2],
                            frame.f[0] * frame.g[1] - frame.f[1] * frame.g[0]};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(cross[k], frame.w[k], 1e-14);
        // The node line is at longitude Ω: cos Ω·f + sin Ω·g.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(std::cos(raan) * frame.f[k] + std::sin(raan) * frame.g[k], nodeLine[k], 1e-14);
    }
}

} // namespace
