// Cost of one full orbit-averaged propagation of a GTO → GEO transfer, s from 0 to 1 without samples, as every
// residual evaluation of the shooting problem runs it: tolerances 1e-9, the dry-mass event attached. For comparison,
// the same run without events and with a detector of the same switching function that has none of the dry-mass
// detector's shortcuts (every component interpolated, every sub-interval of every step scanned).
#include "control/MinTimeOptimalControl.hpp"
#include "control/TDynamicsAveragedEquinoctial.hpp"
#include "dynamics/ZonalPerturbation.hpp"
#include "problem/State.hpp"
#include "propagation/DryMassEventDetector.hpp"
#include "propagation/SimulationEventManager.hpp"
#include "propagation/StateNumericalPropagator.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

namespace {

// Earth.
constexpr double earthMu = 3.986004418e14;
constexpr double earthJ2 = 1.08263e-3;
constexpr double earthRadius = 6378137.0;
constexpr double pi = 3.141592653589793;
// GTO: perigee 250 km, apogee 35786 km above the surface, 7° inclination; target GEO.
constexpr double perigeeRadius = earthRadius + 250e3;
constexpr double apogeeRadius = earthRadius + 35786e3;
constexpr double inclination = 7.0 * pi / 180.0;
constexpr double targetSma = 42164e3;
// 1500 kg, 0.35 N, Isp 2000 s.
constexpr double initialMass = 1500.0;
constexpr double thrust = 0.35;
constexpr double exhaustVelocity = 2000.0 * 9.80665;
// The shooting problem's tolerances and the propellant limit: 15 % of the mass stays dry.
constexpr double shootingTolerance = 1e-9;
constexpr double dryMassFraction = 0.15;
// A costate guess that raises a, lowers e and i (λa, λex, λey, λhx, λhy, λm) over about 160 revolutions: it ends near
// 37000 km, e ≈ 0.07, i ≈ 1.2° after about 110 days and 170 kg of propellant.
constexpr std::array<double, 6> costateGuess{1.0, -1.0, 0.0, -0.5, 0.0, 0.0};
constexpr double revolutions = 160.0;

class PlainMassDetector : public SimulationEventHandler {
public:
    explicit PlainMassDetector(double dryMass) : SimulationEventHandler("", "plain"), dryMass_(dryMass) {}
    double switchingValue(double, const double* y) override { return y[MASS] - dryMass_; }

private:
    double dryMass_;
};

enum class Events { dryMass, none, plainDetector };

void BM_GtoGeoPropagation(benchmark::State& state, Events events) {
    AveragedEffects effects;
    effects.push_back(std::make_unique<ZonalPerturbation>(earthJ2, 2, earthRadius, earthMu));
    TDynamicsAveragedEquinoctial dynamics(earthMu, ThrusterData(thrust, exhaustVelocity),
                                          std::make_unique<MinTimeOptimalControl>(), std::move(effects));
    const CanonicalUnits units = transferUnits(targetSma, earthMu, initialMass, thrust);
    dynamics.setUnits(units);

    const double a0 = (perigeeRadius + apogeeRadius) / 2.0;
    const double e0 = (apogeeRadius - perigeeRadius) / (apogeeRadius + perigeeRadius);
    const State gto(a0, e0, inclination, 0.0, 0.0, 0.0, nullptr, earthMu);
    std::array<double, STATE_SIZE> start{};
    start[SMA] = a0 / units.DU;
    for (int k = EX; k <= HY; ++k)
        start[k] = gto.equinoctialA[k];
    start[MASS] = 1.0;
    for (int k = 0; k < 5; ++k)
        start[LAMBDA_SMA + k] = costateGuess[k];
    start[LAMBDA_MASS] = costateGuess[5];
    start[THETA] = units.thrustAccel * 2.0 * pi * revolutions;
    start[LAMBDA_TIME] = -1.0;

    StateNumericalPropagator propagator(dynamics);
    propagator.setTolerances(shootingTolerance, shootingTolerance);
    SimulationEventManager manager;
    DryMassEventDetector dryMass(dryMassFraction);
    PlainMassDetector plain(dryMassFraction);
    if (events != Events::none) {
        manager.addDetector(events == Events::dryMass ? static_cast<SimulationEventHandler&>(dryMass) : plain);
        propagator.setEventManager(&manager);
    }

    for (auto _ : state) {
        const int status = propagator.propagate(0.0, start.data(), 1.0);
        if (status != 1)
            state.SkipWithError("the propagation did not reach s = 1");
        benchmark::DoNotOptimize(propagator.finalState().data());
    }
    state.counters["steps"] = propagator.integrator().naccpt;
    state.counters["rhs"] = propagator.integrator().nfcn;
}

BENCHMARK_CAPTURE(BM_GtoGeoPropagation, dryMassEvent, Events::dryMass)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GtoGeoPropagation, noEvent, Events::none)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GtoGeoPropagation, plainDetector, Events::plainDetector)->Unit(benchmark::kMicrosecond);

} // namespace
