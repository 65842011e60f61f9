#include "problem/SolutionReport.hpp"

#include "problem/LtProblemContext.hpp"
#include "problem/LtProblemDefinition.hpp"
#include "problem/LtProblemSolution.hpp"

#include <cstdio>

namespace {

constexpr double twoPi = 6.283185307179586;
constexpr int thrustAccelIndex = 3; // ε, the unit of the scaled longitude
constexpr int timeScaleIndex = 5;

const char* constraintName(TerminalConstraintType type) {
    switch (type) {
    case C_ENERGY:
        return "C_ENERGY";
    case C_ORBIT:
        return "C_ORBIT";
    case C_SMA_ECC_INC:
        return "C_SMA_ECC_INC";
    case C_SMA_ECC_INC_AOP:
        return "C_SMA_ECC_INC_AOP";
    case C_SMA_ECC_INC_RAAN:
        return "C_SMA_ECC_INC_RAAN";
    }
    return "N/A";
}

} // namespace

void writeSolutionReport(const LtProblemContext& context, const LtProblemDefinition& definition,
                         const std::array<double, 6>& scales, const LtProblemSolution& solution) {
    std::FILE* file = std::fopen(context.reportFilename.c_str(), "w");
    if (!file)
        return;
    const double epsilon = scales[thrustAccelIndex];
    const double theta = solution.solution[6];
    std::fprintf(file, "<solution>\n");
    std::fprintf(file, "   <objective>MIN_TIME</objective>\n");
    std::fprintf(file, "   <constraint>%s</constraint>\n", constraintName(definition.constraintType));
    std::fprintf(file, "   <longitude unit=rad>%f</longitude>\n", theta / epsilon);
    std::fprintf(file, "   <revs>%.1f</revs>\n", theta / epsilon / twoPi);
    std::fprintf(file, "   <tof unit=day>%.3f</tof>\n", solution.duration);
    std::fprintf(file, "   <dm unit=kg>%.3f<dm>\n", solution.dm);
    std::fprintf(file, "   <dv unit=m/s>%.3f</dv>\n", solution.dvcost);
    std::fprintf(file, "   <unknown>\n");
    for (int k = 0; k < 6; ++k)
        std::fprintf(file, "      <lambda_%d>%.8f</lambda_%d>\n", k + 1, solution.solution[k], k + 1);
    std::fprintf(file, "      <theta>%.8f</theta>\n", theta);
    std::fprintf(file, "   </unknown>\n");
    std::fprintf(file, "   <final_state>\n");
    std::fprintf(file, "      <sma>%.3f</sma>\n", solution.finalState[0]);
    std::fprintf(file, "      <ex>%.8f</ex>\n", solution.finalState[1]);
    std::fprintf(file, "      <ey>%.8f</ey>\n", solution.finalState[2]);
    std::fprintf(file, "      <hx>%.8f</hx>\n", solution.finalState[3]);
    std::fprintf(file, "      <hy>%.8f</hy>\n", solution.finalState[4]);
    std::fprintf(file, "   </final_state>\n");
    std::fprintf(file, "   <scale1>%g</scale1>\n", scales[timeScaleIndex]);
    std::fprintf(file, "   <scale2>%g</scale2>\n", epsilon);
    std::fprintf(file, "</solution>\n");
    std::fclose(file);
}
