/*
 * Tests the DOPRI5 integrator through a subclass that holds the right-hand side and the step
 * output as functions and records where each output call's step starts and ends. The tests check
 * accuracy against closed forms (exponential, oscillator, Kepler orbit), backward runs, dense
 * output, the step bound, tolerance forms and the error norm. They also check the return codes for
 * too many steps, stiffness, a stopping callback, solving before init and bad options. Each test
 * sets tolerances and options, calls init with a stepflags mode, then calls run with the same
 * mode. Captured messages give the exact text printed for refusals and warnings.
 */
#include "solvers/DOPRI5.hpp"

#include "tests/support/CapturedMessages.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Sets run lengths in periods (2π per oscillator period, and per orbit for a = 1) and converts
// angles.
constexpr double pi = 3.141592653589793;

// An integrator of a right-hand side and a step output given as functions; records the accepted steps.
class FunctionIntegrator : public DOPRI5 {
public:
    using Rhs = std::function<void(double, const double*, double*)>;
    using Output = std::function<int(int, double, double, const double*)>;

    // `n` is the system size given to DOPRI5; `output` may be empty, and run then answers every
    // output call with 0.
    FunctionIntegrator(unsigned n, Rhs rhs, Output output = nullptr)
        : DOPRI5(n), rhs(std::move(rhs)), output(std::move(output)) {}

    // `x` and `y` are updated in place, and solve's return code is passed back unchanged. The
    // first output call comes before any step, with x equal to xold (the dense-output test relies
    // on this), so the records begin with a zero-length entry. The backward test skips index 0 for
    // that reason. In no_output mode the observer is never called.
    int run(double& x, double* y, double xend, int stepflags, double hmax, double h) {
        const auto observe = [this](int nr, double xold, double x, const double* y) {
            stepStarts.push_back(xold);
            stepEnds.push_back(x);
            // A negative return from `output` stops the integration, which run then reports as 2
            // (see OutputCallbackStopsTheIntegration); an empty `output` always continues.
            return output ? output(nr, xold, x, y) : 0;
        };
        return solve(rhs, observe, x, y, xend, stepflags, hmax, h);
    }
    // Changes the options as `change` says.
    void changeOptions(const std::function<void(Options&)>& change) {
        // Edits a copy of the current options and stores it back. The new values are checked only
        // by the next init, which returns -1 on any bad one.
        Options changed = options();
        change(changed);
        setOptions(changed);
    }

    Rhs rhs;
    Output output;
    // Parallel records, one entry per output call: the step's start (xold) and end (x).
    std::vector<double> stepStarts, stepEnds;
};

// y' = y, so from y(0) = 1 the value at x = 1 is e.
void exponentialRhs(double, const double* y, double* f) {
    f[0] = y[0];
}

// y'' = -y as a first-order system; y = (cos t, -sin t) from (1, 0).
void oscillatorRhs(double, const double* y, double* f) {
    f[0] = y[1];
    f[1] = -y[0];
}

// Two-body problem with mu = 1: state (x, y, vx, vy).
void keplerRhs(double, const double* s, double* f) {
    const double r = std::hypot(s[0], s[1]);
    const double r3 = r * r * r;
    f[0] = s[2];
    f[1] = s[3];
    f[2] = -s[0] / r3;
    f[3] = -s[1] / r3;
}

TEST(DOPRI5, ExponentialGrowthReachesE) {
    // A single first-order equation; no output callback is passed, and no_output mode never calls
    // one anyway.
    FunctionIntegrator integrator(1, exponentialRhs);
    integrator.setTolerances(1e-10, 1e-10);
    ASSERT_EQ(integrator.init(DOPRI5::no_output), 1);
    double x = 0.0;
    double y = 1.0;
    // hmax and h are 0 here, as in every run except the step-bound test.
    EXPECT_EQ(integrator.run(x, &y, 1.0, DOPRI5::no_output, 0.0, 0.0), 1);
    EXPECT_NEAR(y, std::exp(1.0), 1e-9);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(integrator.xout, 1.0);
    EXPECT_GT(integrator.naccpt, 0);
    // Pins the evaluation count at six per step plus two.
    EXPECT_EQ(integrator.nfcn, 6 * integrator.nstep + 2);
    EXPECT_TRUE(integrator.stepEnds.empty()); // no output callback in mode 0
}

TEST(DOPRI5, BackwardIntegrationRecoversTheStart) {
    FunctionIntegrator integrator(1, exponentialRhs);
    integrator.setTolerances(1e-10, 1e-10);
    ASSERT_EQ(integrator.init(DOPRI5::call_after_step), 1);
    double x = 1.0;
    double y = std::exp(1.0);
    // xend below x makes the run go backwards, from e at 1 down to e⁻¹ at -1.
    EXPECT_EQ(integrator.run(x, &y, -1.0, DOPRI5::call_after_step, 0.0, 0.0), 1);
    EXPECT_EQ(x, -1.0);
    EXPECT_NEAR(y, std::exp(-1.0), 1e-10);
    // Starts at 1 to skip the zero-length entry of the call made before the first step.
    for (size_t k = 1; k < integrator.stepEnds.size(); ++k) {
        EXPECT_LT(integrator.stepEnds[k], integrator.stepStarts[k]); // every step goes backwards
    }
}

TEST(DOPRI5, HarmonicOscillatorKeepsEnergyAndPhaseOverManyPeriods) {
    constexpr int periods = 50;
    // The same 50-period run at three tolerances. The bound scales with each: 5e-3 for 1e-6, down
    // to 5e-9 for 1e-12.
    for (double tol : {1e-6, 1e-9, 1e-12}) {
        FunctionIntegrator integrator(2, oscillatorRhs);
        integrator.setTolerances(tol, tol);
        ASSERT_EQ(integrator.init(DOPRI5::no_output), 1);
        double x = 0.0;
        double y[2] = {1.0, 0.0};
        const double xend = 2.0 * pi * periods;
        ASSERT_EQ(integrator.run(x, y, xend, DOPRI5::no_output, 0.0, 0.0), 1);
        // The local error per step is bounded by about tol; over a few thousand steps the accumulated error stays
        // within a few thousand tolerances.
        const double bound = 5e3 * tol;
        EXPECT_NEAR(y[0] * y[0] + y[1] * y[1], 1.0, bound) << "tol " << tol;
        // With y = (cos t, -sin t), atan2(-y1, y0) recovers t modulo 2π; at t = 100π it should be
        // 0.
        const double phase = std::atan2(-y[1], y[0]); // closed form gives angle xend = 0 mod 2 pi
        EXPECT_NEAR(phase, 0.0, bound) << "tol " << tol;
    }
}

TEST(DOPRI5, KeplerOrbitReturnsToItsStartAfterOnePeriod) {
    // Ellipse a = 1, e = 0.6 from periapsis: r = 0.4, v = sqrt((1 + e) / (1 - e)).
    constexpr double e = 0.6;
    FunctionIntegrator integrator(4, keplerRhs);
    integrator.setTolerances(1e-12, 1e-12);
    ASSERT_EQ(integrator.init(DOPRI5::no_output), 1);
    // Periapsis of a = 1, e = 0.6: r = 1 - e = 0.4 and v = sqrt(1.6/0.4) = 2. The period 2π·a^1.5
    // is 2π.
    const double start[4] = {1.0 - e, 0.0, 0.0, std::sqrt((1.0 + e) / (1.0 - e))};
    double s[4] = {start[0], start[1], start[2], start[3]};
    double x = 0.0;
    ASSERT_EQ(integrator.run(x, s, 2.0 * pi, DOPRI5::no_output, 0.0, 0.0), 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(s[i], start[i], 1e-8) << "component " << i;
    }
    // Energy of the Cartesian state equals -mu / 2a.
    const double energy = 0.5 * (s[2] * s[2] + s[3] * s[3]) - 1.0 / std::hypot(s[0], s[1]);
    EXPECT_NEAR(energy, -0.5, 1e-10);
}

TEST(DOPRI5, DenseOutputFollowsTheClosedFormInsideSteps) {
    // The callback needs the integrator it is handed to, so it captures this pointer by reference,
    // and the pointer is set once the integrator exists.
    FunctionIntegrator* self = nullptr;
    double worst = 0.0;
    double worstEnds = 0.0;
    DenseOutput snapshot;
    std::vector<double> values(2);
    // The state at the end of the previous step, which is the start of the current one; contd5 at
    // xold must reproduce it exactly.
    double previous[2] = {0.0, 0.0};
    FunctionIntegrator integrator(2, oscillatorRhs, [&](int, double xold, double x, const double* y) {
        // The call before the first step (x == xold) only stores the initial state.
        if (x == xold) {
            previous[0] = y[0];
            previous[1] = y[1];
            return 0;
        }
        // theta = 0 gives the start of the step exactly.
        EXPECT_EQ(self->contd5(0, xold), previous[0]);
        EXPECT_EQ(self->contd5(1, xold), previous[1]);
        previous[0] = y[0];
        previous[1] = y[1];
        // Copies the dense data of the current step. After the run the copy is the last step's, so
        // its xold matches the integrator's.
        snapshot = self->denseOutput();
        for (double frac : {0.1, 0.25, 0.5, 0.75, 0.9}) {
            const double s = xold + frac * (x - xold);
            worst = std::max(worst, std::fabs(self->contd5(0, s) - std::cos(s)));
            worst = std::max(worst, std::fabs(self->contd5(1, s) + std::sin(s)));
            // The snapshot, contd5 per component and contd5 for all components must agree bit for
            // bit at each interior point.
            snapshot.evaluate(s, values.data());
            EXPECT_EQ(values[0], self->contd5(0, s));
            EXPECT_EQ(values[1], self->contd5(1, s));
            double all[2];
            self->contd5(s, all);
            EXPECT_EQ(all[0], values[0]);
            EXPECT_EQ(all[1], values[1]);
        }
        // theta = 1 reproduces the end of the step to rounding.
        worstEnds = std::max(worstEnds, std::fabs(self->contd5(0, x) - y[0]));
        worstEnds = std::max(worstEnds, std::fabs(self->contd5(1, x) - y[1]));
        return 0;
    });
    self = &integrator;
    integrator.setTolerances(1e-10, 1e-10);
    // Dense output for both components; with the default list this test indexes components 0 and 1
    // directly.
    integrator.setDenseComponents(2);
    ASSERT_EQ(integrator.init(DOPRI5::call_for_dense_output), 1);
    double x = 0.0;
    double y[2] = {1.0, 0.0};
    ASSERT_EQ(integrator.run(x, y, 10.0, DOPRI5::call_for_dense_output, 0.0, 0.0), 1);
    EXPECT_LT(worst, 1e-8); // fourth-order interpolant, one order below the step's accuracy
    EXPECT_LT(worstEnds, 1e-14);
    EXPECT_EQ(snapshot.nrdens, 2u);
    EXPECT_EQ(snapshot.xold, integrator.xold);
}

TEST(DOPRI5, DenseOutputOfSelectedComponentsOnly) {
    FunctionIntegrator integrator(2, oscillatorRhs);
    integrator.setTolerances(1e-10, 1e-10);
    // One dense slot, assigned to component 1: slot 0 holds component 1.
    integrator.setDenseComponents(1);
    integrator.setDenseComponent(0, 1);
    ASSERT_EQ(integrator.init(DOPRI5::call_for_dense_output), 1);
    double x = 0.0;
    double y[2] = {1.0, 0.0};
    ASSERT_EQ(integrator.run(x, y, 1.0, DOPRI5::call_for_dense_output, 0.0, 0.0), 1);
    // theta = 0 reproduces the start of the last step.
    const double start = integrator.xold;
    EXPECT_NEAR(integrator.contd5(1, start), -std::sin(start), 1e-9);
    EXPECT_NEAR(integrator.contd5(1, 0.5 * (start + 1.0)), -std::sin(0.5 * (start + 1.0)), 1e-9);
    captureMessages();
    // Asking for a component outside the dense list returns 0 and prints the message below.
    EXPECT_EQ(integrator.contd5(0, start), 0.0);
    EXPECT_EQ(capturedMessages(), "No dense output available for 0th component\n");
    DenseOutput snapshot;
    snapshot = integrator.denseOutput();
    EXPECT_EQ(snapshot.nrdens, 1u);
    double value = 0.0;
    snapshot.evaluate(start, &value);
    EXPECT_EQ(value, integrator.contd5(1, start));
    // All at once: the one slot, and nothing beyond it.
    double all[2] = {-1.0, -1.0};
    // Fills only as many entries as there are dense slots, so all[1] keeps its sentinel -1.
    integrator.contd5(start, all);
    EXPECT_EQ(all[0], value);
    EXPECT_EQ(all[1], -1.0);
}

TEST(DOPRI5, StepSizeNeverExceedsHmax) {
    FunctionIntegrator integrator(2, oscillatorRhs);
    integrator.setTolerances(1e-6, 1e-6);
    ASSERT_EQ(integrator.init(DOPRI5::call_after_step), 1);
    double x = 0.0;
    double y[2] = {1.0, 0.0};
    // hmax = 0.05 over [0, 10] needs at least 200 steps, hence the size check.
    ASSERT_EQ(integrator.run(x, y, 10.0, DOPRI5::call_after_step, 0.05, 0.0), 1);
    ASSERT_GT(integrator.stepEnds.size(), 200u);
    for (size_t k = 0; k < integrator.stepEnds.size(); ++k) {
        // The extra 1e-14 absorbs rounding of x near 10, where a step's length comes out slightly
        // above hmax.
        EXPECT_LE(integrator.stepEnds[k] - integrator.stepStarts[k], 0.05 + 1e-14); // rounding of x near 10
    }
}

// Scalar tolerances and per-component arrays holding the same values must give identical runs,
// step count included.
TEST(DOPRI5, PerComponentTolerancesEqualToScalarsGiveTheSameRun) {
    double results[2][2];
    int steps[2];
    for (int variant = 0; variant < 2; ++variant) {
        FunctionIntegrator integrator(2, oscillatorRhs);
        if (variant == 0) {
            integrator.setTolerances(1e-8, 1e-7);
        } else {
            const double atol[2] = {1e-8, 1e-8};
            const double rtol[2] = {1e-7, 1e-7};
            integrator.setTolerances(atol, rtol);
        }
        ASSERT_EQ(integrator.init(DOPRI5::no_output), 1);
        double x = 0.0;
        double y[2] = {1.0, 0.0};
        ASSERT_EQ(integrator.run(x, y, 7.0, DOPRI5::no_output, 0.0, 0.0), 1);
        results[variant][0] = y[0];
        results[variant][1] = y[1];
        steps[variant] = integrator.nstep;
    }
    EXPECT_EQ(results[0][0], results[1][0]);
    EXPECT_EQ(results[0][1], results[1][1]);
    EXPECT_EQ(steps[0], steps[1]);
}

TEST(DOPRI5, ComponentsLeftOutOfTheErrorNormDoNotSizeTheSteps) {
    // The oscillator with an accumulator of a fast, large integrand beside it: left out of the norm, the accumulator
    // changes nothing of the oscillator's run, which is bit for bit the run of the oscillator alone; counted, it
    // shortens the steps.
    const auto withAccumulator = [](double x, const double* y, double* f) {
        oscillatorRhs(x, y, f);
        f[2] = 1e3 * std::cos(5.0 * x);
    };
    FunctionIntegrator alone(2, oscillatorRhs), leftOut(3, withAccumulator), counted(3, withAccumulator);
    // Leaves component index 2, the accumulator, out of the error norm.
    leftOut.errorNorm().leaveOut(2);
    double ends[3][3] = {{1.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {1.0, 0.0, 0.0}};
    FunctionIntegrator* integrators[3] = {&alone, &leftOut, &counted};
    for (int k = 0; k < 3; ++k) {
        integrators[k]->setTolerances(1e-8, 1e-8);
        ASSERT_EQ(integrators[k]->init(DOPRI5::no_output), 1);
        double x = 0.0;
        ASSERT_EQ(integrators[k]->run(x, ends[k], 3.0, DOPRI5::no_output, 0.0, 0.0), 1);
    }
    EXPECT_EQ(leftOut.nstep, alone.nstep);
    EXPECT_EQ(ends[1][0], ends[0][0]);
    EXPECT_EQ(ends[1][1], ends[0][1]);
    // Counted, the fast integrand forces more than twice as many steps.
    EXPECT_GT(counted.nstep, 2 * alone.nstep);
    // The accumulator is still integrated, to the accuracy of the oscillator's steps: ∫ 1000 cos(5 x) dx = 200 sin(5
    // x).
    EXPECT_NEAR(ends[1][2], 200.0 * std::sin(15.0), 1e-3);
    // Traced: ∫₀³ 1000 cos 5x dx = 200 sin 15. The left-out run gets 1e-3 because its steps are
    // sized for the oscillator alone; the counted run gets 1e-6.
    EXPECT_NEAR(ends[2][2], 200.0 * std::sin(15.0), 1e-6);
}

TEST(DOPRI5, TooManyStepsStopsAtTheLastAcceptedPoint) {
    FunctionIntegrator integrator(2, oscillatorRhs);
    integrator.setTolerances(1e-10, 1e-10);
    // Five steps cannot cover [0, 100] at 1e-10, so the run must end early with -2.
    integrator.changeOptions([](DOPRI5::Options& o) { o.nmax = 5; });
    ASSERT_EQ(integrator.init(DOPRI5::no_output), 1);
    double x = 0.0;
    double y[2] = {1.0, 0.0};
    EXPECT_EQ(integrator.run(x, y, 100.0, DOPRI5::no_output, 0.0, 0.0), -2);
    EXPECT_GT(x, 0.0);
    EXPECT_LT(x, 100.0);
    EXPECT_EQ(integrator.xout, x);
    // y and xout hold the last accepted point, which still matches the closed form.
    EXPECT_NEAR(y[0], std::cos(x), 1e-9); // y is the solution at the last accepted point
    EXPECT_NEAR(y[1], -std::sin(x), 1e-9);
}

TEST(DOPRI5, FastLinearDecayIsReportedStiff) {
    // Decay at rate 1e6 over [0, 10]: the step size stays limited by stability, which DOPRI5
    // reports as stiffness (-4).
    FunctionIntegrator integrator(1, [](double, const double* y, double* f) { f[0] = -1e6 * y[0]; });
    integrator.setTolerances(1e-6, 1e-6);
    ASSERT_EQ(integrator.init(DOPRI5::no_output), 1);
    double x = 0.0;
    double y = 1.0;
    EXPECT_EQ(integrator.run(x, &y, 10.0, DOPRI5::no_output, 0.0, 0.0), -4);
    EXPECT_LT(integrator.xout, 10.0);
    // The stiffness test runs every nstiff = 1000 accepted steps, and then at each one.
    EXPECT_GE(integrator.naccpt, 1000); // the test runs every nstiff = 1000 acceptances, then at each one
}

TEST(DOPRI5, OutputCallbackStopsTheIntegration) {
    // Stopping at the first call takes no step.
    FunctionIntegrator first(1, exponentialRhs, [](int, double, double, const double*) { return -1; });
    ASSERT_EQ(first.init(DOPRI5::call_after_step), 1);
    double x = 0.0;
    double y = 1.0;
    EXPECT_EQ(first.run(x, &y, 1.0, DOPRI5::call_after_step, 0.0, 0.0), 2);
    EXPECT_EQ(first.nstep, 0);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 1.0);

    // Stopping after the third accepted step leaves x at that step's end.
    FunctionIntegrator third(1, exponentialRhs, [](int nr, double, double, const double*) { return nr == 4 ? -1 : 0; });
    third.setTolerances(1e-10, 1e-10);
    ASSERT_EQ(third.init(DOPRI5::call_after_step), 1);
    x = 0.0;
    y = 1.0;
    EXPECT_EQ(third.run(x, &y, 1.0, DOPRI5::call_after_step, 0.0, 0.0), 2);
    EXPECT_EQ(third.naccpt, 3);
    EXPECT_EQ(x, third.stepEnds.back());
    EXPECT_NEAR(y, std::exp(x), 1e-10);
}

TEST(DOPRI5, SolveBeforeInitIsRefused) {
    FunctionIntegrator integrator(1, exponentialRhs);
    double x = 0.0;
    double y = 1.0;
    captureMessages();
    // solve before a successful init returns -9, prints the message and leaves y untouched.
    EXPECT_EQ(integrator.run(x, &y, 1.0, DOPRI5::no_output, 0.0, 0.0), -9);
    EXPECT_EQ(capturedMessages(), "DOPRI5 must be initialised before calling solve()\n");
    EXPECT_EQ(y, 1.0);

    integrator.changeOptions(
        [](DOPRI5::Options& o) { o.beta = 0.5; }); // a failed init leaves the integrator unusable too
    EXPECT_EQ(integrator.init(DOPRI5::no_output), -1);
    captureMessages();
    EXPECT_EQ(integrator.run(x, &y, 1.0, DOPRI5::no_output, 0.0, 0.0), -9);
    // Only the return code is checked here; the captured text is read and dropped.
    capturedMessages();
}

TEST(DOPRI5, InitRejectsBadOptions) {
    struct Case {
        const char* name;
        std::function<void(DOPRI5::Options&)> set;
        const char* message;
    };
    // One bad value per option, with the message init prints for it; the numbers are printed with
    // 16 decimals in exponent form.
    const Case cases[] = {
        {"beta", [](DOPRI5::Options& o) { o.beta = 0.25; }, "Curious input for beta : beta = 2.5000000000000000e-01\n"},
        {"safe", [](DOPRI5::Options& o) { o.safe = 1.0; },
         "Curious input for safety factor, safe = 1.0000000000000000e+00\n"},
        {"uround", [](DOPRI5::Options& o) { o.uround = 1.0; },
         "Which machine do you have ? Your uround was : 1.0000000000000000e+00\n"},
        {"nmax", [](DOPRI5::Options& o) { o.nmax = -3; }, "Wrong input, nmax = -3\n"},
        {"meth", [](DOPRI5::Options& o) { o.meth = 2; }, "Curious input, meth = 2\n"},
    };
    for (const Case& c : cases) {
        // Each bad option fails init either way; only verbose = 1 prints the message.
        for (int verbose : {0, 1}) {
            FunctionIntegrator integrator(1, exponentialRhs);
            integrator.changeOptions([&](DOPRI5::Options& o) {
                o.verbose = verbose;
                c.set(o);
            });
            captureMessages();
            EXPECT_EQ(integrator.init(DOPRI5::no_output), -1) << c.name;
            EXPECT_EQ(capturedMessages(), verbose ? c.message : "") << c.name;
        }
    }
}

TEST(DOPRI5, InitFillsDefaultsAndChecksErrorsUpToTheEnd) {
    FunctionIntegrator defaults(1, exponentialRhs);
    // init fills the defaults listed below into options left unset.
    ASSERT_EQ(defaults.init(DOPRI5::no_output), 1);
    EXPECT_EQ(defaults.options().nmax, 100000);
    EXPECT_EQ(defaults.options().meth, 1);
    EXPECT_EQ(defaults.options().nstiff, 1000);
    EXPECT_EQ(defaults.options().uround, 2.3e-16);
    EXPECT_EQ(defaults.options().safe, 0.9);
    EXPECT_EQ(defaults.options().fac1, 0.333);
    EXPECT_EQ(defaults.options().fac2, 6.0);
    EXPECT_EQ(defaults.options().beta, 0.0);

    // Two errors: both reported, in order.
    FunctionIntegrator two(1, exponentialRhs);
    // Two bad options at once. Both messages appear in the order below, so init checks all the
    // options before it returns -1.
    two.changeOptions([](DOPRI5::Options& o) {
        o.verbose = 1;
        o.nmax = -1;
        o.safe = 2.0;
    });
    captureMessages();
    EXPECT_EQ(two.init(DOPRI5::no_output), -1);
    EXPECT_EQ(capturedMessages(),
              "Wrong input, nmax = -1\nCurious input for safety factor, safe = 2.0000000000000000e+00\n");

    // A dense list without dense mode warns but succeeds.
    FunctionIntegrator warn(2, oscillatorRhs);
    warn.changeOptions([](DOPRI5::Options& o) { o.verbose = 1; });
    // A dense list with call_after_step mode only warns, and init still returns 1.
    warn.setDenseComponents(1);
    warn.setDenseComponent(0, 0);
    captureMessages();
    EXPECT_EQ(warn.init(DOPRI5::call_after_step), 1);
    EXPECT_EQ(capturedMessages(), "Warning : set stepflags = call_for_dense_output for dense output\n");
}

} // namespace
