// Cost of solving the GTO → GEO example problem from the guess in its file (the solve driver with its final
// propagation, no files written, no solver monitor), of one shooting residual at that problem's solution, and of the
// automatic solves of the GTO → GEO and LEO → GEO examples, which ignore their files' guesses.
#include "drivers/AutomaticSolve.hpp"
#include "drivers/ShootingSetup.hpp"
#include "drivers/SolveDriver.hpp"
#include "problem/LtProblemContext.hpp"
#include "problem/LtProblemDefinition.hpp"
#include "problem/LtProblemSolution.hpp"
#include "problem/XmlProblemReader.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

struct Problem {
    LtProblemDefinition definition;
    LtProblemContext context;
};

Problem example(const std::string& name) {
    Problem problem;
    XmlProblemReader reader;
    if (!reader.read(LT_SOURCE_DIR "/examples/" + name, problem.definition, problem.context))
        throw std::runtime_error("cannot read the example " + name);
    problem.context.verbose = 0;
    problem.context.outputFilename.clear();
    problem.context.reportFilename.clear();
    return problem;
}

Problem gtoGeoExample() {
    return example("gto_geo.xml");
}

void BM_SolveGtoGeo(benchmark::State& state) {
    const Problem problem = gtoGeoExample();
    LtProblemSolution solution;
    for (auto _ : state) {
        if (solveTransfer(problem.definition, problem.context, solution, false) != 0)
            state.SkipWithError("the example did not solve");
    }
    std::fflush(stdout);
}
BENCHMARK(BM_SolveGtoGeo)->Unit(benchmark::kMillisecond);

void BM_ShootingResidual(benchmark::State& state) {
    const Problem problem = gtoGeoExample();
    LtProblemSolution solution;
    if (solveTransfer(problem.definition, problem.context, solution, false) != 0)
        state.SkipWithError("the example did not solve");

    const ShootingSetup setup = buildShooting(problem.definition, false);
    double residuals[AveragedProblemNlp::unknownCount];
    for (auto _ : state)
        benchmark::DoNotOptimize(
            setup.problem->computeFunction(AveragedProblemNlp::unknownCount, solution.solution.data(), residuals));
    std::fflush(stdout);
}
BENCHMARK(BM_ShootingResidual)->Unit(benchmark::kMicrosecond);

// The whole solve without a guess, final propagation included; the counter is the number of residual evaluations of
// the automatic strategy (difference Jacobians included).
void automaticSolve(benchmark::State& state, const std::string& name) {
    Problem problem = example(name);
    problem.context.automaticGuess = true;
    LtProblemSolution solution;
    for (auto _ : state) {
        if (solveTransfer(problem.definition, problem.context, solution, false) != 0)
            state.SkipWithError("the example did not solve");
    }
    state.counters["evaluations"] = solveAutomatically(problem.definition, problem.context, false).evaluations;
    std::fflush(stdout);
}
BENCHMARK_CAPTURE(automaticSolve, GtoGeo, std::string("gto_geo.xml"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(automaticSolve, LeoGeoInclined, std::string("leo_geo_inclined.xml"))->Unit(benchmark::kMillisecond);

// GTO -> GEO with the thrust off in the Earth's shadow, from the March equinox and from the June solstice of 2026: the
// transfer without eclipses first, then eclipses on (counter as above).
void eclipseSolve(benchmark::State& state, double epoch) {
    Problem problem = example("gto_geo.xml");
    problem.context.automaticGuess = true;
    problem.definition.eclipses = true;
    problem.definition.epoch = epoch;
    LtProblemSolution solution;
    for (auto _ : state) {
        if (solveTransfer(problem.definition, problem.context, solution, false) != 0)
            state.SkipWithError("the example did not solve");
    }
    state.counters["evaluations"] = solution.evaluations;
    std::fflush(stdout);
}
BENCHMARK_CAPTURE(eclipseSolve, GtoGeoMarchEquinox, 2461120.1099)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(eclipseSolve, GtoGeoJuneSolstice, 2461212.8474)->Unit(benchmark::kMillisecond);

} // namespace
