#include "solvers/DOPRI5.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Sixteen components like the averaged state-costate vector: eight coupled oscillators of different frequencies
// with a weak nonlinearity, integrated over [0, 1] with dense output and a snapshot per step, as the propagator does.
class Oscillators : public DOPRI5 {
public:
    Oscillators() : DOPRI5(16) {
        setTolerances(1e-9, 1e-9);
        setDenseComponents(16);
        nmax = 1000000;
        init(call_for_dense_output);
    }
    void derivatives(double, const double* y, double* f) override {
        for (int k = 0; k < 8; ++k) {
            const double omega = 1.0 + k;
            f[2 * k] = y[2 * k + 1];
            f[2 * k + 1] = -omega * omega * y[2 * k] - 0.1 * y[2 * k] * y[2 * k] * y[2 * k];
        }
    }
    int stepOutput(int, double, double, const double*) override {
        takeDenseSnapshot(snapshot);
        return 0;
    }
    DenseOutputSnapshot snapshot;
};

void BM_DOPRI5_Solve16(benchmark::State& state) {
    Oscillators integrator;
    std::vector<double> y(16);
    long steps = 0;
    for (auto _ : state) {
        for (int i = 0; i < 16; ++i) {
            y[i] = i % 2 == 0 ? 1.0 : 0.0;
        }
        double x = 0.0;
        benchmark::DoNotOptimize(integrator.solve(x, y.data(), 1.0, DOPRI5::call_for_dense_output, 0.0, 0.0));
        steps += integrator.nstep;
    }
    state.counters["steps"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
    state.counters["step_rate"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DOPRI5_Solve16);

} // namespace
