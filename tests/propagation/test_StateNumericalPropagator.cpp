#include "propagation/StateNumericalPropagator.hpp"

#include "control/ArcEventDetector.hpp"
#include "control/AveragedProblemNlp.hpp"
#include "control/MinTimeOptimalControl.hpp"
#include "control/TDynamicsAveragedEquinoctial.hpp"
#include "control/TransferModel.hpp"
#include "dynamics/CentralBodyShadow.hpp"
#include "problem/LtException.hpp"
#include "problem/LtProblemDefinition.hpp"
#include "propagation/DryMassEventDetector.hpp"
#include "propagation/SampleCollector.hpp"
#include "propagation/SimulationEventManager.hpp"
#include "tests/support/SpiralTruth.hpp"
#include "tests/support/Tolerance.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using StateVector = std::array<double, STATE_SIZE>;

constexpr double twoPi = 6.283185307179586;
constexpr double epsilon = 1e-3; // thrust acceleration in units of the gravity at a = 1
constexpr double exhaust = 1.0;  // exhaust velocity in units of the circular speed at a = 1
constexpr double revolutions = 10.0;
// Scales that leave the samples in the units of the propagated vector: with a day of 86400 s the time in days is the
// time component, and the longitude stays ε times the true one.
constexpr TrajectoryScales propagatedUnits{1.0, 86400.0, 1.0, 1.0};

// Canonical dynamics (μ = 1, DU = VU = mass unit = 1, ε = 1e-3, no J2) on a circular equatorial orbit at a = 1 with
// mass 1 and only λa: the thrust is tangential, the orbit a circular spiral whose closed form is the truth. In the
// averaged state the longitude and the time are ε times the true ones, and the thrust is ε.
class PropagatorTest : public ::testing::Test {
protected:
    PropagatorTest() {
        CanonicalUnits units;
        units.thrustAccel = epsilon;
        dynamics.setUnits(units);
    }

    StateVector start(double revs = revolutions) const {
        StateVector y{};
        y[SMA] = 1.0;
        y[MASS] = 1.0;
        y[LAMBDA_SMA] = 1.0;
        y[THETA] = epsilon * twoPi * revs;
        y[LAMBDA_TIME] = -1.0;
        return y;
    }

    // True longitude swept at each sample, and the mass the closed form gives for it.
    static double trueLongitude(const StateVector& y) { return y[LONGITUDE] / epsilon; }

    // Sample i of samples collected in propagatedUnits, as the propagated vector it came from (θ left 0).
    static StateVector sampleVector(const SampleCollector& samples, size_t i) {
        StateVector y{};
        for (int k = SMA; k <= LAMBDA_MASS; ++k)
            y[k] = samples.value(i, k + 1);
        y[TIME] = samples.value(i, sampleColumn::TIME);
        return y;
    }
    static std::vector<double> column(const SampleCollector& samples, int k) {
        std::vector<double> values(samples.size());
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = samples.value(i, k);
        return values;
    }
    static std::vector<double> longitudes(const SampleCollector& samples) {
        return column(samples, sampleColumn::TRUE_LONGITUDE);
    }
    static std::vector<double> times(const SampleCollector& samples) { return column(samples, sampleColumn::TIME); }

    TDynamicsAveragedEquinoctial dynamics{1.0, ThrusterData(1.0, exhaust), std::make_unique<MinTimeOptimalControl>()};
    const spiral::CircularSpiral truth{1.0, 1.0, 1.0, epsilon, exhaust};
};

// Every sample state must lie on the spiral: a(m), t(m) and the longitude swept L(m) of the closed form.
void expectOnSpiral(const spiral::CircularSpiral& truth, const double* y, double tolerance, const std::string& where) {
    const double m = y[MASS];
    EXPECT_TRUE(nearMixed(y[SMA], truth.sma(m), 0.0, tolerance)) << where;
    EXPECT_TRUE(nearMixed(y[TIME] / epsilon, truth.time(m), 0.0, tolerance)) << where;
    EXPECT_TRUE(nearMixed(y[LONGITUDE] / epsilon, truth.longitude(m), 1e-12, tolerance)) << where;
    for (int k : {EX, EY, HX, HY})
        EXPECT_LT(std::fabs(y[k]), 1e-12) << where << " component " << k;
}

TEST_F(PropagatorTest, CircularSpiralFollowsTheRocketEquation) {
    StateNumericalPropagator propagator(dynamics);
    const StateVector y0 = start();
    ASSERT_EQ(propagator.propagate(0.0, y0.data(), 1.0), 1);
    StateVector y;
    propagator.getFinalState(y.data());
    EXPECT_DOUBLE_EQ(propagator.currentTime(), 1.0);
    EXPECT_TRUE(nearMixed(y[LONGITUDE], y0[THETA], 0.0, 1e-12)); // dL/ds = θ
    EXPECT_EQ(y[THETA], y0[THETA]);
    expectOnSpiral(truth, y.data(), 1e-9, "final state");
    EXPECT_LT(y[MASS], 0.95); // a real spiral: a few percent of the mass burnt
}

TEST_F(PropagatorTest, WithoutSamplingPerRevolutionEveryStepEndIsRecorded) {
    StateNumericalPropagator propagator(dynamics);
    SampleCollector samples;
    propagator.setSampleOutput({&samples}, propagatedUnits);
    const StateVector y0 = start();
    ASSERT_EQ(propagator.propagate(0.0, y0.data(), 1.0), 1);
    // The start twice (by the run and by the integrator's first output), then every accepted step.
    ASSERT_EQ(samples.size(), static_cast<size_t>(propagator.integrator().naccpt) + 2);
    EXPECT_EQ(sampleVector(samples, 0), sampleVector(samples, 1));
    EXPECT_EQ(times(samples).front(), 0.0);
    StateVector final;
    propagator.getFinalState(final.data());
    const StateVector last = sampleVector(samples, samples.size() - 1);
    for (int k = SMA; k <= LAMBDA_MASS; ++k)
        EXPECT_EQ(last[k], final[k]);
    EXPECT_EQ(times(samples).back(), final[TIME]);
    EXPECT_EQ(longitudes(samples).back(), final[LONGITUDE]);
    for (double level : column(samples, sampleColumn::THRUST_LEVEL))
        EXPECT_EQ(level, 1.0);
}

TEST_F(PropagatorTest, SamplesPerRevolutionAreSpacedInTrueLongitudeAndEndWithTheRun) {
    constexpr int perRevolution = 24;
    StateNumericalPropagator propagator(dynamics);
    propagator.setSamplesPerRevolution(perRevolution);
    SampleCollector samples;
    propagator.setSampleOutput({&samples}, propagatedUnits);
    const StateVector y0 = start();
    ASSERT_EQ(propagator.propagate(0.0, y0.data(), 1.0), 1);

    const auto& longitudes = PropagatorTest::longitudes(samples);
    EXPECT_EQ(times(samples).front(), 0.0);
    EXPECT_EQ(longitudes.front(), 0.0);
    EXPECT_TRUE(nearMixed(longitudes.back(), y0[THETA], 0.0, 1e-12)); // the end of the run, s = 1

    // Inside a step the samples are one n-th of a revolution apart (a little less, since the spacing is measured
    // from the last sample of the step before); across a step end at most two spacings.
    const double spacing = twoPi / perRevolution;
    for (size_t i = 1; i < longitudes.size(); ++i) {
        const double gap = (longitudes[i] - longitudes[i - 1]) / epsilon;
        EXPECT_GT(gap, 0.0) << i;
        EXPECT_LE(gap, 2.0 * spacing * (1.0 + 1e-9)) << i;
    }
    const double expected = perRevolution * revolutions;
    EXPECT_GE(static_cast<double>(samples.size()), expected - propagator.integrator().naccpt - 1.0);
    EXPECT_LE(static_cast<double>(samples.size()), expected + 2.0);

    // The interpolated samples lie on the spiral to the accuracy of the dense output.
    for (size_t i = 0; i < samples.size(); ++i)
        expectOnSpiral(truth, sampleVector(samples, i).data(), 1e-8, "sample " + std::to_string(i));
}

// Regression: sampling per revolution used to read the last recorded sample even when the run recorded none.
TEST_F(PropagatorTest, SamplingPerRevolutionWithoutSinksRuns) {
    StateNumericalPropagator propagator(dynamics);
    propagator.setSamplesPerRevolution(100);
    const StateVector y0 = start();
    EXPECT_EQ(propagator.propagate(0.0, y0.data(), 1.0), 1);
    StateVector y;
    propagator.getFinalState(y.data());
    expectOnSpiral(truth, y.data(), 1e-9, "final state");
}

// Regression: with a negative θ the longitude runs backwards and the spacing of the samples came out negative, so the
// sampling loop never reached the end of the step.
TEST_F(PropagatorTest, SamplingFollowsALongitudeRunningBackwards) {
    constexpr int perRevolution = 12;
    StateNumericalPropagator propagator(dynamics);
    propagator.setSamplesPerRevolution(perRevolution);
    SampleCollector samples;
    propagator.setSampleOutput({&samples}, propagatedUnits);
    StateVector y0 = start(2.0);
    y0[THETA] = -y0[THETA];
    ASSERT_EQ(propagator.propagate(0.0, y0.data(), 1.0), 1);
    const auto& longitudes = PropagatorTest::longitudes(samples);
    EXPECT_TRUE(nearMixed(longitudes.back(), y0[THETA], 0.0, 1e-12));
    EXPECT_GE(longitudes.size(), static_cast<size_t>(2 * perRevolution - propagator.integrator().naccpt - 1));
    EXPECT_LE(longitudes.size(), static_cast<size_t>(2 * perRevolution + 2));
    for (size_t i = 1; i < longitudes.size(); ++i)
        EXPECT_LT(longitudes[i], longitudes[i - 1]) << i;
}

TEST_F(PropagatorTest, SamplesAccumulateOverRunsWhileTheFinalStateIsReplaced) {
    StateNumericalPropagator propagator(dynamics);
    SampleCollector samples;
    propagator.setSampleOutput({&samples}, propagatedUnits);
    const StateVector longRun = start(), shortRun = start(2.0);
    ASSERT_EQ(propagator.propagate(0.0, longRun.data(), 1.0), 1);
    const size_t first = samples.size();
    ASSERT_EQ(propagator.propagate(0.0, shortRun.data(), 1.0), 1);
    EXPECT_EQ(samples.size(), first + propagator.integrator().naccpt + 2);
    StateVector y;
    propagator.getFinalState(y.data());
    EXPECT_TRUE(nearMixed(y[LONGITUDE], shortRun[THETA], 0.0, 1e-12));
}

TEST_F(PropagatorTest, FailuresThrowWithTheirMessages) {
    StateNumericalPropagator propagator(dynamics);
    try {
        propagator.propagate(0.0, nullptr, 1.0);
        ADD_FAILURE() << "no exception for a null initial vector";
    } catch (const LtException& error) {
        EXPECT_STREQ(error.what(), "*** Initial condition vector is NULL\n");
    }

    // Too few steps allowed for the run.
    propagator.setMaximumSteps(3);
    const StateVector y0 = start();
    try {
        propagator.propagate(0.0, y0.data(), 1.0);
        ADD_FAILURE() << "no exception for an integration failure";
    } catch (const LtException& error) {
        char expected[1024];
        std::snprintf(expected, sizeof expected,
                      "*** Integration error (-2) at t=%f in [0.000000, 1.000000] in StateNumericalPropagator\n",
                      propagator.currentTime());
        EXPECT_STREQ(error.what(), expected);
        EXPECT_GT(propagator.currentTime(), 0.0);
        EXPECT_LT(propagator.currentTime(), 1.0);
    }

    // Errors of the equations pass through unchanged.
    StateVector noCostate = start();
    noCostate[LAMBDA_SMA] = 0.0;
    StateNumericalPropagator fresh(dynamics);
    try {
        fresh.propagate(0.0, noCostate.data(), 1.0);
        ADD_FAILURE() << "no exception for a zero primer vector";
    } catch (const LtException& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Command contains NaN!", 0), 0u);
    }
}

// The run stops in the step in which the mass reaches the dry mass: status 2, one event at the crossing that the
// closed form predicts, and the final state at the end of that step.
TEST_F(PropagatorTest, DryMassEventStopsTheRunInTheStepOfTheCrossing) {
    const StateVector y0 = start();
    const double dryMass = 0.97;
    // The mass reaches 0.97 after the true longitude L(0.97); s = ε·L/θ.
    const double crossing = epsilon * truth.longitude(dryMass) / y0[THETA];
    ASSERT_LT(crossing, 1.0);

    SimulationEventManager manager;
    DryMassEventDetector detector(dryMass);
    manager.addDetector(detector);
    StateNumericalPropagator propagator(dynamics);
    propagator.setEventManager(&manager);

    ASSERT_EQ(propagator.propagate(0.0, y0.data(), 1.0), 2);
    std::vector<EventRecord> events = manager.getEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "dry-mass-detector");
    EXPECT_TRUE(nearMixed(events[0].time, crossing, 1e-9, 1e-9));
    EXPECT_EQ(detector.crossingDirection(), 1);

    // The final state is the end of the accepted step [xold, currentTime] that holds the crossing.
    EXPECT_LE(propagator.integrator().xold, events[0].time);
    EXPECT_GE(propagator.currentTime(), events[0].time);
    EXPECT_LT(propagator.currentTime(), 1.0);
    StateVector y;
    propagator.getFinalState(y.data());
    EXPECT_LE(y[MASS], dryMass);
    EXPECT_TRUE(nearMixed(y[LONGITUDE], y0[THETA] * propagator.currentTime(), 0.0, 1e-12));
    expectOnSpiral(truth, y.data(), 1e-9, "final state");

    // The list holds the events of the last run only (a shooting runs thousands): the same event again, and none for
    // a run that never reaches the threshold.
    ASSERT_EQ(propagator.propagate(0.0, y0.data(), 1.0), 2);
    ASSERT_EQ(manager.getEvents().size(), 1u);
    EXPECT_EQ(manager.getEvents()[0].time, events[0].time);
    const StateVector shortRun = start(2.0);
    EXPECT_EQ(propagator.propagate(0.0, shortRun.data(), 1.0), 1);
    EXPECT_TRUE(manager.getEvents().empty());
    EXPECT_DOUBLE_EQ(propagator.currentTime(), 1.0);
}

// With samples recorded, the samples of a stopped run end at the event.
TEST_F(PropagatorTest, SamplesOfAStoppedRunEndAtTheEvent) {
    const StateVector y0 = start();
    SimulationEventManager manager;
    DryMassEventDetector detector(0.97);
    manager.addDetector(detector);
    for (int perRevolution : {0, 12}) {
        StateNumericalPropagator propagator(dynamics);
        propagator.setEventManager(&manager);
        propagator.setSamplesPerRevolution(perRevolution);
        SampleCollector samples;
        propagator.setSampleOutput({&samples}, propagatedUnits);
        ASSERT_EQ(propagator.propagate(0.0, y0.data(), 1.0), 2);
        EXPECT_TRUE(nearMixed(samples.value(samples.size() - 1, sampleColumn::MASS), 0.97, 1e-9, 0.0)) << perRevolution;
        // Nothing beyond the event: the longitudes grow up to the last sample (the start is recorded twice without
        // sampling per revolution).
        const auto& longitudes = PropagatorTest::longitudes(samples);
        for (size_t i = perRevolution > 0 ? 1 : 2; i < longitudes.size(); ++i)
            EXPECT_GT(longitudes[i], longitudes[i - 1]) << perRevolution << " sample " << i;
    }
}

// The detector's shortcuts change nothing along a whole run: a plain detector of the same switching function stops
// it at the same step with the same event time.
TEST_F(PropagatorTest, DryMassDetectorMatchesAPlainMassDetectorOverARun) {
    class PlainMassDetector : public SimulationEventHandler {
    public:
        PlainMassDetector() : SimulationEventHandler("", "plain") {}
        double switchingValue(double, const double* y) override { return y[MASS] - 0.97; }
    };
    const StateVector y0 = start();
    SimulationEventManager fastManager, plainManager;
    DryMassEventDetector fast(0.97);
    PlainMassDetector plain;
    fastManager.addDetector(fast);
    plainManager.addDetector(plain);
    StateNumericalPropagator a(dynamics), b(dynamics);
    a.setEventManager(&fastManager);
    b.setEventManager(&plainManager);
    ASSERT_EQ(a.propagate(0.0, y0.data(), 1.0), 2);
    ASSERT_EQ(b.propagate(0.0, y0.data(), 1.0), 2);
    ASSERT_EQ(fastManager.getEvents().size(), 1u);
    ASSERT_EQ(plainManager.getEvents().size(), 1u);
    EXPECT_EQ(fastManager.getEvents()[0].time, plainManager.getEvents()[0].time);
    EXPECT_EQ(a.finalState(), b.finalState());
    EXPECT_EQ(a.integrator().naccpt, b.integrator().naccpt);
}

TEST_F(PropagatorTest, SamplesRefuseOtherDynamics) {
    TDynamicsEquinoctial instantaneous(1.0, ThrusterData(1.0, exhaust), std::make_unique<MinTimeOptimalControl>());
    StateNumericalPropagator other(instantaneous);
    SampleCollector samples;
    try {
        other.setSampleOutput({&samples}, propagatedUnits);
        ADD_FAILURE() << "samples of instantaneous dynamics";
    } catch (const LtException& error) {
        EXPECT_STREQ(error.what(), "Unknown dynamical model!");
    }
    other.setSampleOutput({}, propagatedUnits); // no sink, nothing to refuse
}

// The samples in physical units are those in the propagated units times the scales: a and the mass by their units,
// the time by the seconds per unit over a day, the longitude by 1/ε; the rest unchanged. Each sink of a run gets
// every sample.
TEST_F(PropagatorTest, SamplesAreConvertedByTheScalesForEverySink) {
    const TrajectoryScales physical{7.0e6, 4.5e5, 1500.0, 1.0 / epsilon};
    const StateVector y0 = start(2.0);
    SampleCollector inPropagatedUnits, first, second;
    StateNumericalPropagator propagator(dynamics);
    propagator.setSamplesPerRevolution(12);
    propagator.setSampleOutput({&inPropagatedUnits}, propagatedUnits);
    ASSERT_EQ(propagator.propagate(0.0, y0.data(), 1.0), 1);
    propagator.setSampleOutput({&first, &second}, physical);
    ASSERT_EQ(propagator.propagate(0.0, y0.data(), 1.0), 1);

    ASSERT_EQ(first.size(), inPropagatedUnits.size());
    std::array<double, sampleColumn::count> factor;
    factor.fill(1.0);
    factor[sampleColumn::TIME] = physical.timeScale / 86400.0;
    factor[sampleColumn::SMA] = physical.lengthUnit;
    factor[sampleColumn::TRUE_LONGITUDE] = physical.inverseScale;
    factor[sampleColumn::MASS] = physical.massUnit;
    for (int k = 0; k < sampleColumn::count; ++k) {
        for (size_t i = 0; i < first.size(); ++i) {
            const double expected = inPropagatedUnits.value(i, k) * factor[k];
            const double value = first.value(i, k);
            if (std::isnan(expected)) { // the command columns of a run without a control law
                EXPECT_TRUE(std::isnan(value) && std::isnan(second.value(i, k))) << sampleColumn::names[k];
                continue;
            }
            EXPECT_TRUE(nearMixed(value, expected, 0.0, 1e-15)) << sampleColumn::names[k];
            EXPECT_EQ(second.value(i, k), value) << sampleColumn::names[k];
        }
    }
}

// The sinks receive each sample during the step that produces it, not once the run is over: nothing of the
// trajectory is held by the propagator, however many samples are asked for.
TEST_F(PropagatorTest, SamplesReachTheSinksAsTheStepsAreAccepted) {
    struct StepRecorder final : SampleSink {
        explicit StepRecorder(const StateNumericalPropagator& p) : propagator(p) {}
        void take(const TrajectorySample&) override { steps.push_back(propagator.integrator().naccpt); }
        const StateNumericalPropagator& propagator;
        std::vector<int> steps;
    };
    StateNumericalPropagator propagator(dynamics);
    propagator.setSamplesPerRevolution(100);
    StepRecorder recorder(propagator);
    propagator.setSampleOutput({&recorder}, propagatedUnits);
    const StateVector y0 = start();
    ASSERT_EQ(propagator.propagate(0.0, y0.data(), 1.0), 1);
    ASSERT_GT(recorder.steps.size(), 900u);
    EXPECT_EQ(recorder.steps.front(), 0);
    EXPECT_EQ(recorder.steps.back(), propagator.integrator().naccpt);
    EXPECT_TRUE(std::is_sorted(recorder.steps.begin(), recorder.steps.end()));
    EXPECT_LT(recorder.steps[recorder.steps.size() / 2], propagator.integrator().naccpt);
}

// A GTO -> GEO transfer (0.35 N, 1800 kg, Isp 1800 s, no J2) from the June solstice of 2026 with eclipses: the GTO's
// perigee passes leave the shadow early on, and the GEO eclipse season begins on the way. Where a shadow arc appears or
// vanishes the costate rates grow like the inverse square root of the distance in time.
class EclipseBreakpointTest : public ::testing::Test {
protected:
    static constexpr double geo = 42164137.0;

    EclipseBreakpointTest() { dynamics.setUnits(transferUnits(geo, 3.986004418e14, 1800.0, 0.35)); }

    static AveragedEffects shadow() {
        AveragedEffects effects;
        effects.push_back(std::make_unique<CentralBodyShadow>(6378137.0, 2461212.5));
        return effects;
    }

    // The final vector from `start`, the shadow instants watched or not, at the given tolerances.
    StateVector propagate(const StateVector& y0, double tolerance, bool watched, int* breakpoints = nullptr) {
        StateNumericalPropagator propagator(dynamics);
        propagator.setTolerances(tolerance, tolerance);
        ArcEventDetector detector(dynamics, dynamics.effect("shadow"), false);
        if (watched)
            propagator.setBreakpointDetector(&detector);
        propagator.propagate(0.0, y0.data(), 1.0);
        if (breakpoints)
            *breakpoints = propagator.breakpointCount();
        StateVector y;
        propagator.getFinalState(y.data());
        return y;
    }

    // The solved transfer's start (canonical units).
    static StateVector start() {
        StateVector y{0.578599225214, -0.727868359424, 0.0254177232, 0.052407779283, 0.0, 0.0, 1.0};
        const double costates[7] = {0.76660698, 0.75346613, -0.02161038, -0.31560489, -0.04536943, 0.0, -0.67736364};
        std::copy(costates, costates + 7, y.begin() + LAMBDA_SMA);
        y[THETA] = 0.95950512;
        y[LAMBDA_TIME] = -1.0;
        return y;
    }

    TDynamicsAveragedEquinoctial dynamics{3.986004418e14, ThrusterData(0.35, 1800.0 * 9.80665),
                                          std::make_unique<MinTimeOptimalControl>(), shadow()};
};

// The shooting's tolerance against a thousand times tighter: the restarts keep the accuracy the tolerance asks for.
TEST_F(EclipseBreakpointTest, PropagationAcrossShadowArcsAppearingAndVanishingKeepsItsAccuracy) {
    int breakpoints = 0;
    const StateVector reference = propagate(start(), 1e-12, true);
    const StateVector shooting = propagate(start(), 1e-9, true, &breakpoints);
    EXPECT_GE(breakpoints, 2);
    for (int k = 0; k < STATE_SIZE; ++k)
        EXPECT_NEAR(shooting[k], reference[k], 1e-6 * (1.0 + std::fabs(reference[k]))) << "component " << k;
}

// A shooting differentiates its residuals: the final state must be smooth in the unknowns down to small steps. Its
// second differences in θ over steps of 1e-7 measure what is not: rounding aside, the error of the integration that
// changes with θ. Over the final orbit and the costates that whole-orbit residuals read (λL, λm), stepping across the
// singular instants leaves about 4e-8 of it (root mean square); restarting there, a quarter of that or less, depending
// on where the instants fall among the steps (from 3e-9 to 1e-8 over start epochs a few hours apart). (The costates of
// the plane and the time keep a few 1e-8 with the restarts: the instant is placed only as closely as the trajectory's
// rounding allows, and the singular rate turns that offset into its square root.)
TEST_F(EclipseBreakpointTest, FinalStateIsSmoothInTheUnknowns) {
    const auto roughness = [&](bool watched) {
        std::vector<StateVector> finals;
        for (int k = -8; k <= 8; ++k) {
            StateVector y = start();
            y[THETA] += k * 1e-7;
            finals.push_back(propagate(y, 1e-9, watched));
        }
        double sum = 0.0;
        int count = 0;
        for (int c : {SMA, EX, EY, HX, HY, MASS, LAMBDA_LONGITUDE, LAMBDA_MASS})
            for (size_t k = 1; k + 1 < finals.size(); ++k, ++count)
                sum += std::pow(finals[k + 1][c] - 2.0 * finals[k][c] + finals[k - 1][c], 2);
        return std::sqrt(sum / count);
    };
    const double restarted = roughness(true), stepped = roughness(false);
    EXPECT_LT(restarted, 2e-8);
    EXPECT_LT(3.0 * restarted, stepped);
}

// The averaged Hamiltonian does not depend on s: along any trajectory of the state-costate equations it keeps its
// value when the costate rates are its exact gradient, the moving ends of the sunlit arc and the Sun's motion (the time
// costate) included. Over the first quarter of the transfer the GTO's perigee passes through the shadow on every
// revolution. Where a shadow season begins or ends the average changes from the whole-revolution rule to the sunlit
// arc's, whose nodes lie elsewhere: the costates jump there so that the Hamiltonian does not (without the jump it would
// step by 3 % here); across the three such instants of the transfer it keeps its value to the accuracy with which the
// instants are placed. Without J2 it is the rate of the θ costate slot, negated.
TEST_F(EclipseBreakpointTest, TheAveragedHamiltonianIsConstantAlongATrajectory) {
    const auto hamiltonian = [&](const StateVector& y) {
        EvaluationRecord record;
        dynamics.evaluateState(0.0, y.data(), record);
        StateVector rates;
        dynamics.computeRates(0.0, record, rates.data());
        return -rates[LAMBDA_LONGITUDE];
    };
    const StateVector y0 = start();
    BlockedArc arc;
    ASSERT_TRUE(dynamics.effect("shadow")->blockedArc(y0.data(), y0[TIME], arc));
    const double initial = hamiltonian(y0);
    // The first `end` of the transfer, over s in [0, 1]; H scales with θ.
    const auto at = [&](double end) {
        StateVector part = y0;
        part[THETA] *= end;
        return hamiltonian(propagate(part, 1e-11, true)) / end;
    };
    for (double end : {0.05, 0.1, 0.15, 0.2, 0.25})
        EXPECT_NEAR(at(end), initial, 1e-7 * std::fabs(initial)) << end;
    for (double end : {0.5, 0.75, 1.0})
        EXPECT_NEAR(at(end), initial, 1e-4 * std::fabs(initial)) << end;
}

// The search for a shadow instant integrates trial stretches, any of which may throw (a trial point of a shooting that
// fails). A propagator reused after such a failure must be whole again: it restarts at the shadow instants and hands
// its samples on as a fresh one does.
TEST_F(EclipseBreakpointTest, APropagatorReusedAfterAFailureInsideABreakpointSearchActsAsAFreshOne) {
    // The shadow margin, throwing once when asked close to its zero: only the search for an instant asks there.
    class FailingOnce final : public SimulationEventHandler {
    public:
        explicit FailingOnce(SimulationEventHandler& detector)
            : SimulationEventHandler("", "failing"), detector_(detector) {}
        double switchingValue(double s, const double* y) override {
            const double value = detector_.switchingValue(s, y);
            if (armed && std::fabs(value) < 1e-7) {
                armed = false;
                throw LtException("injected failure");
            }
            return value;
        }
        void enterSide(double sign) override { detector_.enterSide(sign); }
        void crossed(double s, double newSign, double* y) override { detector_.crossed(s, newSign, y); }
        bool armed = true;

    private:
        SimulationEventHandler& detector_;
    };
    const auto run = [&](StateNumericalPropagator& propagator, SimulationEventHandler& detector,
                         SampleCollector& samples) {
        propagator.setTolerances(1e-9, 1e-9);
        propagator.setBreakpointDetector(&detector);
        propagator.setSamplesPerRevolution(2);
        propagator.setSampleOutput({&samples}, propagatedUnits);
    };
    ArcEventDetector shadowDetector(dynamics, dynamics.effect("shadow"), false);
    FailingOnce failing(shadowDetector);
    StateNumericalPropagator reused(dynamics), fresh(dynamics);
    SampleCollector reusedSamples, freshSamples;
    run(reused, failing, reusedSamples);
    run(fresh, shadowDetector, freshSamples);
    EXPECT_THROW(reused.propagate(0.0, start().data(), 1.0), LtException);
    ASSERT_FALSE(failing.armed);
    const std::size_t samplesOfTheFailedRun = reusedSamples.size();

    ASSERT_EQ(reused.propagate(0.0, start().data(), 1.0), 1);
    ASSERT_EQ(fresh.propagate(0.0, start().data(), 1.0), 1);
    EXPECT_GE(fresh.breakpointCount(), 2);
    EXPECT_EQ(reused.breakpointCount(), fresh.breakpointCount());
    EXPECT_EQ(reused.finalState(), fresh.finalState());
    ASSERT_EQ(reusedSamples.size() - samplesOfTheFailedRun, freshSamples.size());
    for (std::size_t i = 0; i < freshSamples.size(); ++i)
        EXPECT_EQ(reusedSamples.value(samplesOfTheFailedRun + i, sampleColumn::SMA),
                  freshSamples.value(i, sampleColumn::SMA));
}

// The detector of a run, recording where it restarts: the instant, and the switching function there as the state
// arrives (the shadow margin: the minimum-time law's arcs never change).
class RecordingDetector final : public SimulationEventHandler {
public:
    explicit RecordingDetector(SimulationEventHandler& detector)
        : SimulationEventHandler("", "recording"), detector_(detector) {}
    double switchingValue(double s, const double* y) override { return detector_.switchingValue(s, y); }
    ComponentSet componentsRead() const override { return detector_.componentsRead(); }
    void enterSide(double sign) override { detector_.enterSide(sign); }
    double singularSide(const double* y) const override { return detector_.singularSide(y); }
    void crossed(double s, double newSign, double* y) override {
        instants.push_back(s);
        values.push_back(detector_.switchingValue(s, y));
        detector_.crossed(s, newSign, y);
    }
    std::vector<double> instants, values;

private:
    SimulationEventHandler& detector_;
};

// Trial points of the automatic solve of the GTO -> GEO example with eclipses (J2, 0.35 N, 1800 kg, Isp 1800 s) where
// shadow instants fall awkwardly. At Julian date 2461159.1 with the whole shadow, the search for an instant heading
// for a season's boundary, where the margin's slope is far from its secant's, stepped past the end of the transfer
// and restarted there (the run then never ended). At 2461249.11 with a shadow of 0.094 of the Earth's radius (a step
// of the continuation that grows it), the margin bends so sharply near the instant where a shadow arc appears that
// the search ended 8e-10 of it short of the shadow side: the arc then appeared a sliver after the restart, where the
// rates in √(s − s*) are singular, and the integration failed. Each run reaches its end, restarts inside it and
// on the shadow side of the instant (margin ≤ 0), and ends where a run at a thousand times tighter tolerance does.
TEST(ShadowInstantTest, RestartsLieInsideTheRunOnTheShadowSide) {
    constexpr double earthMu = 3.986004418e14, earthRadius = 6378137.0, g0 = 9.80665, degree = 0.017453292519943295;
    const struct {
        double epoch;    // Julian date
        double strength; // of the shadow: its radius over the Earth's
        AveragedProblemNlp::Unknowns unknowns;
    } cases[] = {
        {2461159.1,
         1.0,
         {0.75460791174353081, 0.75388877311916191, -0.024819475166850565, -0.29340067024943489, 0.036636687089860093,
          -0.67925686864374168, 0.95642332079964454}},
        {2461249.1099288194,
         0.09375,
         {0.71462622182610613, 0.73927159125658215, -0.023539650428201372, -0.27593515518731843, 0.032113307966709081,
          -0.67367302803062645, 0.93447023475374613}},
    };
    for (const auto& c : cases) {
        LtProblemDefinition definition;
        definition.mu = earthMu;
        definition.cj2 = 1.08263e-3;
        definition.radius = earthRadius;
        definition.spacecraft = SpacecraftData("test", ThrusterData(0.35, 1800.0 * g0), 1800.0);
        const double perigee = earthRadius + 250e3, apogee = earthRadius + 35786e3;
        definition.state0 = State(0.5 * (perigee + apogee), (apogee - perigee) / (apogee + perigee), 6.0 * degree,
                                  178.0 * degree, 0.0, 0.0, nullptr, earthMu);
        definition.state0.mass = 1800.0;
        definition.statef = State(42164137.0, 0.0, 0.0, 0.0, 0.0, 0.0, nullptr, earthMu);
        definition.epoch = c.epoch;
        definition.eclipses = true;
        const CanonicalUnits units = transferUnits(definition);
        const auto dynamics = makeAveragedDynamics(definition, units, std::make_unique<MinTimeOptimalControl>());
        dynamics->effect("shadow")->setStrength(c.strength);
        const State::Elements& e = definition.state0.equinoctialA;
        const double elements[5] = {e[0] / units.DU, e[1], e[2], e[3], e[4]};
        const AveragedProblemNlp::StateVector y0 = AveragedProblemNlp::startVector(elements, 1.0, c.unknowns);

        const auto detector = ArcEventDetector::of(*dynamics);
        RecordingDetector recording(*detector);
        const auto run = [&](double tolerance) {
            StateNumericalPropagator propagator(*dynamics);
            propagator.setTolerances(tolerance, tolerance);
            propagator.setBreakpointDetector(&recording);
            recording.instants.clear();
            recording.values.clear();
            EXPECT_EQ(propagator.propagate(0.0, y0.data(), 1.0), 1) << c.epoch;
            return propagator.finalState();
        };
        const std::vector<double> reference = run(1e-12);
        const std::vector<double> shooting = run(1e-9);
        ASSERT_GE(recording.instants.size(), 1u) << c.epoch;
        for (std::size_t k = 0; k < recording.instants.size(); ++k) {
            EXPECT_GT(recording.instants[k], 0.0) << c.epoch;
            EXPECT_LT(recording.instants[k], 1.0) << c.epoch;
            EXPECT_LE(recording.values[k], 0.0) << c.epoch << " at " << recording.instants[k];
        }
        for (int k = 0; k < STATE_SIZE; ++k)
            EXPECT_NEAR(shooting[k], reference[k], 1e-6 * (1.0 + std::fabs(reference[k])))
                << c.epoch << ", component " << k;
    }
}

} // namespace
