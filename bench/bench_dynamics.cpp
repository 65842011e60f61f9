// Cost of one right-hand side of the orbit-averaged minimum-time dynamics (24 instantaneous evaluations with their
// commands, plus the J2 term) and of one instantaneous evaluation, on an eccentric inclined LEO-to-GEO-like state; and
// of the shadow arc of that orbit with its derivatives, and of the shadow margin, as the eclipse dynamics use them.
#include "control/MinTimeOptimalControl.hpp"
#include "control/TDynamicsAveragedEquinoctial.hpp"
#include "dynamics/CentralBodyShadow.hpp"
#include "dynamics/EvaluationRecord.hpp"
#include "dynamics/ShadowArc.hpp"
#include "dynamics/ZonalPerturbation.hpp"

#include <benchmark/benchmark.h>

#include <array>

namespace {

// Earth, a 0.5 N / 30 km/s thruster on a 1500 kg spacecraft.
constexpr double earthMu = 3.986004418e14;
constexpr double earthJ2 = 1.08262668e-3;
constexpr double earthRadius = 6378136.3;
constexpr double thrust = 0.5;
constexpr double exhaustVelocity = 30000.0;
constexpr double initialMass = 1500.0;
constexpr double initialSma = 24505.9e3;
constexpr double targetSma = 42165.0e3;

// a, ex, ey, hx, hy, L, m, λa, λex, λey, λhx, λhy, λL, λm, θ, t, λt in canonical units.
constexpr std::array<double, STATE_SIZE> sampleState{
    initialSma / targetSma, 0.55, 0.3, 0.05, -0.04, 0.0, 1.0, 1.2, -0.3, 0.4, 0.8, -0.6, 0.0, -0.2, 2.5, 0.0, -1.0};

// The averaged minimum-time dynamics of the sample transfer, with J2 and, from a start epoch, the Earth's shadow.
std::unique_ptr<TDynamicsAveragedEquinoctial> averagedDynamics(double eclipseEpoch = 0.0) {
    AveragedEffects effects;
    effects.push_back(std::make_unique<ZonalPerturbation>(earthJ2, 2, earthRadius, earthMu));
    if (eclipseEpoch > 0.0)
        effects.push_back(std::make_unique<CentralBodyShadow>(earthRadius, eclipseEpoch));
    auto dynamics = std::make_unique<TDynamicsAveragedEquinoctial>(
        earthMu, ThrusterData(thrust, exhaustVelocity), std::make_unique<MinTimeOptimalControl>(), std::move(effects));
    dynamics->setUnits(transferUnits(targetSma, earthMu, initialMass, thrust));
    return dynamics;
}

void BM_AveragedDerivative(benchmark::State& state) {
    const auto model = averagedDynamics();
    TDynamicsAveragedEquinoctial& dynamics = *model;
    EvaluationRecord record;
    dynamics.evaluateState(0.0, sampleState.data(), record);
    std::array<double, STATE_SIZE> rates;
    for (auto _ : state) {
        dynamics.computeRates(0.0, record, rates.data());
        benchmark::DoNotOptimize(rates.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AveragedDerivative);

// The same state with eclipses, a month after the March equinox of 2026, when the Sun's direction puts the apogee in
// the shadow: the sunlit-arc average, the moving ends' terms and the shadow time.
void BM_AveragedDerivativeWithEclipses(benchmark::State& state) {
    const auto model = averagedDynamics(2461149.5);
    TDynamicsAveragedEquinoctial& dynamics = *model;
    EvaluationRecord record;
    dynamics.evaluateState(0.0, sampleState.data(), record);
    BlockedArc arc;
    if (!dynamics.effect("shadow")->blockedArc(sampleState.data(), sampleState[TIME], arc))
        state.SkipWithError("the sample orbit is not in the shadow");
    std::array<double, STATE_SIZE> rates;
    for (auto _ : state) {
        dynamics.computeRates(0.0, record, rates.data());
        benchmark::DoNotOptimize(rates.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AveragedDerivativeWithEclipses);

void BM_InstantaneousRates(benchmark::State& state) {
    TDynamicsEquinoctial dynamics(earthMu, ThrusterData(thrust, exhaustVelocity),
                                  std::make_unique<MinTimeOptimalControl>());
    dynamics.setUnits(transferUnits(targetSma, earthMu, initialMass, thrust));
    EvaluationRecord record;
    dynamics.evaluateState(0.0, sampleState.data(), record);
    const double L = 1.3;
    record.setLongitude(L);
    std::array<double, STATE_SIZE> rates;
    for (auto _ : state) {
        dynamics.computeRates(L, record, rates.data());
        benchmark::DoNotOptimize(rates.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_InstantaneousRates);

// The Sun 5° above the plane of the sample orbit, opposite its apogee: a shadow arc of 0.28 rad around the apogee.
constexpr Vector3 sampleSun{0.862923, 0.462491, 0.203631};

void BM_ShadowArc(benchmark::State& state) {
    for (auto _ : state) {
        ShadowArc arc = findShadowArc(sampleState.data(), earthRadius / targetSma, sampleSun);
        benchmark::DoNotOptimize(arc);
    }
}
BENCHMARK(BM_ShadowArc);

void BM_ShadowMargin(benchmark::State& state) {
    for (auto _ : state) {
        double margin = shadowMargin(sampleState.data(), earthRadius / targetSma, sampleSun);
        benchmark::DoNotOptimize(margin);
    }
}
BENCHMARK(BM_ShadowMargin);

} // namespace
