#include "propagation/Propagator.hpp"

#include "propagation/SimulationEventHandler.hpp"
#include "propagation/StepSampler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double pi = 3.141592653589793;

// y'' = -y with its phase t beside it: (cos t, -sin t, t) from (1, 0, 0). Equations that are not the averaged ones:
// the propagator, its restarts and its sampling serve any system.
void oscillator(double, const double* y, double* f) {
    f[0] = y[1];
    f[1] = -y[0];
    f[2] = 1.0;
}

TEST(Propagator, SamplesEachCycleOfTheAngleComponentOnTheDenseOutput) {
    Propagator propagator(3, oscillator);
    std::vector<std::vector<double>> samples;
    StepSampler sampler(3, 2, [&](const double* y) { samples.emplace_back(y, y + 3); });
    constexpr int perCycle = 8;
    sampler.setSamplesPerCycle(perCycle);
    propagator.setSampler(&sampler);
    const double start[3] = {1.0, 0.0, 0.0};
    ASSERT_EQ(propagator.propagate(0.0, start, 4.0 * pi), 1);

    // The start, the end and about perCycle samples on each of the two cycles of the phase, each on the trajectory.
    ASSERT_GE(samples.size(), 2u * perCycle);
    EXPECT_EQ(samples.front()[2], 0.0);
    EXPECT_NEAR(samples.back()[2], 4.0 * pi, 1e-12);
    for (const std::vector<double>& y : samples) {
        EXPECT_NEAR(y[0], std::cos(y[2]), 1e-8) << "t " << y[2];
        EXPECT_NEAR(y[1], -std::sin(y[2]), 1e-8) << "t " << y[2];
    }
    for (size_t k = 1; k < samples.size(); ++k)
        EXPECT_LT(samples[k - 1][2], samples[k][2]);
    EXPECT_NEAR(propagator.finalState()[0], 1.0, 1e-8);
}

// y' = 1 while y < 1 and 2 after: the detector's switching function 1 − y changes sign at t = 1, where the
// equations change form.
class Kink : public SimulationEventHandler {
public:
    Kink() : SimulationEventHandler("kink", "kink") {}
    double switchingValue(double, const double* y) override { return 1.0 - y[0]; }
    void enterSide(double sign) override { side = sign; }
    void crossed(double s, double, double*) override { instants.push_back(s); }
    double side = 1.0;
    std::vector<double> instants;
};

TEST(Propagator, RestartsExactlyWhereTheEquationsChangeForm) {
    Kink kink;
    Propagator propagator(1, [&](double, const double*, double* f) { f[0] = kink.side < 0.0 ? 2.0 : 1.0; });
    propagator.setBreakpointDetector(&kink);
    const double start = 0.0;
    ASSERT_EQ(propagator.propagate(0.0, &start, 3.0), 1);
    EXPECT_EQ(propagator.breakpointCount(), 1);
    ASSERT_EQ(kink.instants.size(), 1u);
    EXPECT_NEAR(kink.instants[0], 1.0, 1e-12);
    // The closed form past the kink: 1 + 2 (t − 1).
    EXPECT_NEAR(propagator.finalState()[0], 5.0, 1e-11);
    EXPECT_EQ(propagator.currentTime(), 3.0);
    EXPECT_EQ(kink.side, 0.0); // told the run is over
}

} // namespace
