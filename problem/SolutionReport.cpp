#include "problem/SolutionReport.hpp"

#include "orbit/Constants.hpp"

#include "problem/LtProblemContext.hpp"
#include "problem/LtProblemDefinition.hpp"
#include "problem/LtProblemSolution.hpp"
#include "problem/Objectives.hpp"
#include "problem/TextOutputFile.hpp"

namespace {

using constants::twoPi;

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

bool writeSolutionReport(const LtProblemContext& context, const LtProblemDefinition& definition,
                         const std::array<double, 6>& scales, const LtProblemSolution& solution, std::string* fault) {
    const char* objective = objectiveEntryOf(definition.objtype).reportName;
    TextOutputFile file(context.reportFilename);
    const double epsilon = scales[UNIT_THRUST_ACCEL];
    const double theta = solution.solution[6];
    file.print("<solution>\n");
    file.print("   <objective>%s</objective>\n", objective);
    file.print("   <constraint>%s</constraint>\n", constraintName(definition.constraintType));
    file.print("   <longitude unit=rad>%f</longitude>\n", theta / epsilon);
    file.print("   <revs>%.1f</revs>\n", theta / epsilon / twoPi);
    file.print("   <tof unit=day>%.3f</tof>\n", solution.duration);
    file.print("   <dm unit=kg>%.3f<dm>\n", solution.dm);
    file.print("   <dv unit=m/s>%.3f</dv>\n", solution.dvcost);
    file.print("   <unknown>\n");
    for (int k = 0; k < 6; ++k)
        file.print("      <lambda_%d>%.8f</lambda_%d>\n", k + 1, solution.solution[k], k + 1);
    file.print("      <theta>%.8f</theta>\n", theta);
    file.print("   </unknown>\n");
    file.print("   <final_state>\n");
    file.print("      <sma>%.3f</sma>\n", solution.finalState[0]);
    file.print("      <ex>%.8f</ex>\n", solution.finalState[1]);
    file.print("      <ey>%.8f</ey>\n", solution.finalState[2]);
    file.print("      <hx>%.8f</hx>\n", solution.finalState[3]);
    file.print("      <hy>%.8f</hy>\n", solution.finalState[4]);
    file.print("   </final_state>\n");
    file.print("   <scale1>%g</scale1>\n", scales[UNIT_TIME_SCALE]);
    file.print("   <scale2>%g</scale2>\n", epsilon);
    // After the lines readers count on.
    if (!solution.warning.empty())
        file.print("   <warning>%s</warning>\n", solution.warning.c_str());
    file.print("</solution>\n");
    const bool written = file.commit();
    if (!written && fault)
        *fault = file.fault();
    return written;
}
