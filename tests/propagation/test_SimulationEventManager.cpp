#include "propagation/SimulationEventManager.hpp"

#include "dynamics/StateLayout.hpp"
#include "propagation/DryMassEventDetector.hpp"
#include "solvers/DenseOutput.hpp"

#include "tests/support/CapturedMessages.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using Vector16 = std::array<double, STATE_SIZE>;

// The mass as a switching function without the dry-mass detector's shortcuts: it declares that it reads every
// component and never claims a constant sign.
class PlainMassDetector : public SimulationEventHandler {
public:
    explicit PlainMassDetector(double threshold) : SimulationEventHandler("plain-tag", "plain"), threshold(threshold) {}
    double switchingValue(double, const double* y) override { return y[MASS] - threshold; }
    double threshold;
};

// One step [xold, xold + h] of dense output whose mass follows the continuous extension with coefficients r (the
// other components are 0), and the state at its end.
struct Step {
    DenseOutput snapshot;
    Vector16 end{};
    double xold, x;
};

Step massStep(double xold, double h, const std::array<double, 5>& r) {
    Step step;
    DenseOutput& s = step.snapshot;
    s.nrdens = STATE_SIZE;
    s.xold = xold;
    s.hout = h;
    std::vector<double>* coefficients[5] = {&s.rcont1, &s.rcont2, &s.rcont3, &s.rcont4, &s.rcont5};
    for (int k = 0; k < 5; ++k) {
        coefficients[k]->assign(STATE_SIZE, 0.0);
        (*coefficients[k])[MASS] = r[k];
    }
    step.end[MASS] = denseOutputValue(r[0], r[1], r[2], r[3], r[4], 1.0);
    step.xold = xold;
    step.x = xold + h;
    return step;
}

bool check(SimulationEventManager& manager, const Step& step) {
    return manager.checkStep(step.xold, step.x, step.end.data(), step.snapshot);
}

TEST(SimulationEventManager, LinearCrossingIsFoundToTheToleranceWithItsDirection) {
    struct Case {
        const char* what;
        double xold, h, r1, r2, dryMass;
    };
    // The root of r1 + σ·r2 = dryMass is at σ = (dryMass − r1)/r2.
    const Case cases[] = {
        {"decreasing over many sub-intervals", 0.3, 0.01, 1.0, -0.2, 0.9},
        {"increasing", 0.3, 0.01, 0.8, 0.2, 0.93},
        {"one sub-interval", 0.5, 1.5e-5, 1.0, -1e-3, 1.0 - 0.7e-3},
        {"step shorter than the detection step", 0.7, 4e-6, 1.0, -1e-6, 1.0 - 0.3e-6},
        {"backwards", 0.6, -0.02, 1.0, -0.1, 0.96373},
    };
    for (const Case& c : cases) {
        SimulationEventManager manager;
        DryMassEventDetector detector(c.dryMass);
        manager.addDetector(detector);
        const Step step = massStep(c.xold, c.h, {c.r1, c.r2, 0.0, 0.0, 0.0});
        ASSERT_TRUE(check(manager, step)) << c.what;
        const std::vector<EventRecord> events = manager.getEvents();
        ASSERT_EQ(events.size(), 1u) << c.what;
        const double root = c.xold + c.h * (c.dryMass - c.r1) / c.r2;
        EXPECT_NEAR(events[0].time, root, 0.5 * manager.tolerance() + 1e-15) << c.what;
        EXPECT_EQ(manager.stepEventTime(), events[0].time) << c.what;
        EXPECT_EQ(events[0].name, "dry-mass-detector");
        EXPECT_EQ(events[0].tag, "");
        EXPECT_EQ(detector.crossingDirection(), c.r2 < 0.0 ? 1 : 0) << c.what;
    }
}

TEST(SimulationEventManager, StepsWithoutAChangeOfSignRecordNothing) {
    struct Case {
        const char* what;
        double xold, h, r1, r2, dryMass;
    };
    const Case cases[] = {
        // 2.5e-5 makes two sub-intervals of 1.25e-5; the mass is exactly 0.75 at their common end.
        {"zero exactly at a sub-interval end", 0.0, 2.5e-5, 1.0, -0.5, 0.75},
        {"step below 2^-52", 0.0, 1e-17, 1.0, -1.0, 0.5},
        {"threshold never reached", 0.2, 0.05, 1.0, -0.1, 0.5},
        {"threshold at the start value", 0.2, 0.05, 1.0, -0.1, 1.0},
    };
    for (const Case& c : cases) {
        SimulationEventManager manager;
        DryMassEventDetector detector(c.dryMass);
        manager.addDetector(detector);
        EXPECT_FALSE(check(manager, massStep(c.xold, c.h, {c.r1, c.r2, 0.0, 0.0, 0.0}))) << c.what;
        EXPECT_TRUE(manager.getEvents().empty()) << c.what;
    }
}

TEST(SimulationEventManager, EveryCrossingOfEveryDetectorIsRecordedAndEventsAccumulate) {
    SimulationEventManager manager;
    DryMassEventDetector high(0.95), low(0.85), never(0.5);
    manager.addDetector(low);
    manager.addDetector(high);
    manager.addDetector(never);
    // Linear mass from 1 to 0.8 over [0, 0.01]: 0.95 is crossed at 0.0025, 0.85 at 0.0075.
    ASSERT_TRUE(check(manager, massStep(0.0, 0.01, {1.0, -0.2, 0.0, 0.0, 0.0})));
    std::vector<EventRecord> events = manager.getEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NEAR(events[0].time, 0.0025, 1e-9); // in the order of the sub-intervals, not of the detectors
    EXPECT_NEAR(events[1].time, 0.0075, 1e-9);
    EXPECT_EQ(manager.stepEventTime(), events[0].time);

    // A mass dipping below the threshold inside the step and back: two crossings, the second one upwards.
    // 1 − 0.4·σ(1 − σ) = 0.95 at σ = (1 ± √0.5)/2.
    DryMassEventDetector dip(0.95);
    SimulationEventManager dipManager;
    dipManager.addDetector(dip);
    ASSERT_TRUE(check(dipManager, massStep(1.0, 0.01, {1.0, 0.0, -0.4, 0.0, 0.0})));
    events = dipManager.getEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NEAR(events[0].time, 1.0 + 0.01 * (1.0 - std::sqrt(0.5)) / 2.0, 1e-9);
    EXPECT_NEAR(events[1].time, 1.0 + 0.01 * (1.0 + std::sqrt(0.5)) / 2.0, 1e-9);
    EXPECT_EQ(dip.crossingDirection(), 0);

    // Later steps add to the list.
    ASSERT_TRUE(check(dipManager, massStep(2.0, 0.01, {0.96, -0.02, 0.0, 0.0, 0.0})));
    EXPECT_EQ(dipManager.getEvents().size(), 3u);
}

// The shortcuts of the dry-mass detector (only the mass interpolated, steps of certain sign skipped) must not change
// anything: a plain detector of the same function finds the same events at the same times, on random steps whose
// threshold lies near, inside or outside the range of the mass.
TEST(SimulationEventManager, DryMassShortcutsGiveExactlyThePlainResults) {
    std::mt19937 generator(20240611);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int stepsWithEvents = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const double h = std::pow(10.0, -5.5 + 3.5 * (unit(generator) + 1.0) / 2.0);
        const std::array<double, 5> r{1.0, 0.05 * unit(generator), 0.02 * unit(generator), 0.01 * unit(generator),
                                      0.01 * unit(generator)};
        const double threshold = 1.0 + 0.06 * unit(generator);
        const Step step = massStep(0.25, h, r);

        SimulationEventManager fast, plain;
        DryMassEventDetector detector(threshold);
        PlainMassDetector reference(threshold);
        fast.addDetector(detector);
        plain.addDetector(reference);
        const bool found = check(fast, step);
        ASSERT_EQ(found, check(plain, step)) << "trial " << trial;
        const std::vector<EventRecord> a = fast.getEvents(), b = plain.getEvents();
        ASSERT_EQ(a.size(), b.size()) << "trial " << trial;
        for (size_t k = 0; k < a.size(); ++k)
            EXPECT_EQ(a[k].time, b[k].time) << "trial " << trial;
        if (found) {
            ++stepsWithEvents;
            EXPECT_EQ(detector.crossingDirection(), reference.crossingDirection());
        }
    }
    EXPECT_GT(stepsWithEvents, 20); // the sweep exercises both outcomes
}

TEST(SimulationEventManager, DryMassSignBoundHoldsOnlyWhenTheThresholdIsOutOfReach) {
    const DenseOutput step = massStep(0.0, 1.0, {1.0, -0.1, 0.05, 0.02, -0.01}).snapshot;
    // |r2| + |r3| + |r4| + |r5| = 0.18: the mass stays within [0.82, 1.18].
    EXPECT_TRUE(DryMassEventDetector(0.8).keepsSignOver(step));
    EXPECT_TRUE(DryMassEventDetector(1.2).keepsSignOver(step));
    EXPECT_FALSE(DryMassEventDetector(0.83).keepsSignOver(step));
    EXPECT_FALSE(DryMassEventDetector(std::nan("")).keepsSignOver(step));
    DenseOutput massless = step;
    massless.nrdens = MASS; // no dense mass
    EXPECT_FALSE(DryMassEventDetector(0.5).keepsSignOver(massless));
}

// Far from 0 the spacing of doubles exceeds the tolerance, the bracket cannot shrink to it: the manager says so and
// still records the event.
TEST(SimulationEventManager, UnrefinableEventIsReportedAndStillRecorded) {
    SimulationEventManager manager;
    DryMassEventDetector detector(0.5);
    manager.addDetector(detector);
    const Step step = massStep(1e8, 4e-6, {1.0, -1.0, 0.0, 0.0, 0.0});
    captureMessages();
    const bool found = check(manager, step);
    const std::string output = capturedMessages();
    EXPECT_TRUE(found);
    EXPECT_EQ(manager.getEvents().size(), 1u);
    EXPECT_EQ(output.rfind("Could not refine event. fa=", 0), 0u) << output;
    EXPECT_NE(output.find("\n   |xa-xb|="), std::string::npos) << output;
    const std::string ending = ". iter=100\n";
    ASSERT_GE(output.size(), ending.size());
    EXPECT_EQ(output.substr(output.size() - ending.size()), ending) << output;
}

} // namespace
