#include "solvers/DOPRI5.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Sixteen components like the averaged state-costate vector: eight coupled oscillators of different frequencies
// with a weak nonlinearity, integrated over [0, 1] with dense output and a copy of it kept per step.
const auto oscillators = [](double, const double* y, double* f) {
    for (int k = 0; k < 8; ++k) {
        const double omega = 1.0 + k;
        f[2 * k] = y[2 * k + 1];
        f[2 * k + 1] = -omega * omega * y[2 * k] - 0.1 * y[2 * k] * y[2 * k] * y[2 * k];
    }
};

void BM_DOPRI5_Solve16(benchmark::State& state) {
    DOPRI5 integrator(16);
    integrator.setTolerances(1e-9, 1e-9);
    integrator.setDenseComponents(16);
    DOPRI5::Options options;
    options.nmax = 1000000;
    integrator.setOptions(options);
    integrator.init(DOPRI5::call_for_dense_output);
    DenseOutput kept;
    const auto keep = [&](int, double, double, const double*) {
        kept = integrator.denseOutput();
        return 0;
    };
    std::vector<double> y(16);
    long steps = 0;
    for (auto _ : state) {
        for (int i = 0; i < 16; ++i) {
            y[i] = i % 2 == 0 ? 1.0 : 0.0;
        }
        double x = 0.0;
        benchmark::DoNotOptimize(
            integrator.solve(oscillators, keep, x, y.data(), 1.0, DOPRI5::call_for_dense_output, 0.0, 0.0));
        steps += integrator.nstep;
    }
    state.counters["steps"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
    state.counters["step_rate"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DOPRI5_Solve16);

} // namespace
