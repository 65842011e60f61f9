// Cost of solving the GTO → GEO example problem from the guess in its file (the solve driver with its final
// propagation, no files written, no solver monitor), and of one shooting residual at that problem's solution.
#include "drivers/ShootingSetup.hpp"
#include "drivers/SolveDriver.hpp"
#include "problem/LtProblemContext.hpp"
#include "problem/LtProblemDefinition.hpp"
#include "problem/LtProblemSolution.hpp"
#include "problem/XmlProblemReader.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>

namespace {

struct Problem {
    LtProblemDefinition definition;
    LtProblemContext context;
};

Problem gtoGeoExample() {
    Problem problem;
    XmlProblemReader reader;
    if (!reader.read(LT_SOURCE_DIR "/examples/gto_geo.xml", problem.definition, problem.context))
        throw std::runtime_error("cannot read the GTO -> GEO example");
    problem.context.verbose = 0;
    problem.context.outputFilename.clear();
    problem.context.reportFilename.clear();
    return problem;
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

    const ShootingSetup setup = buildShooting(problem.definition, problem.context, false);
    setup.problem->applyUnits();
    double residuals[AveragedProblemNlp::unknownCount];
    for (auto _ : state)
        benchmark::DoNotOptimize(
            setup.problem->computeFunction(AveragedProblemNlp::unknownCount, solution.solution.data(), residuals));
    std::fflush(stdout);
}
BENCHMARK(BM_ShootingResidual)->Unit(benchmark::kMicrosecond);

} // namespace
