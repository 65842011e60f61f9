/*
 * Follows a family of problems along a straight segment between two homotopy points, with each
 * solve left to the caller's PointSolver. The step in κ adapts to whether the last solve
 * succeeded. The secant prediction needs the last two accepted solutions, which are kept in
 * previous and previousKappa alongside x. movingParameters is used only for the verbose progress
 * lines.
 */
#include "drivers/Continuation.hpp"

#include "messages/Messages.hpp"

#include "drivers/ResultCodes.hpp"
#include "orbit/Constants.hpp"

#include <algorithm>
#include <cstdio>

namespace {

// Steps in κ: the first try goes all the way; below the smallest step the way is given up.
constexpr double firstStep = 1.0;
constexpr double smallestStep = 1.0 / 64.0;
// Residual evaluations allowed to one step: intermediate steps may fail cheaply (they only halve the step).
constexpr int stepEvaluations = 150;
constexpr int finalEvaluations = 150;

// Indexed by HomotopyParameter, so this order must follow the enum's; homotopyParameterName does
// no range check on its argument.
constexpr const char* parameterNames[HOMOTOPY_PARAMETERS] = {
    "eccentricities", "forces",          "thrust condition", "plane",
    "node turn",      "pericentre turn", "duration",         "final mass costate"};

bool isAngle(int parameter) {
    return parameter == NODE_TURN || parameter == PERICENTRE_TURN;
}

// The parameters that move, as "name value, name value".
std::string movingParameters(const HomotopyPoint& from, const HomotopyPoint& to, const HomotopyPoint& point) {
    std::string text;
    for (int k = 0; k < HOMOTOPY_PARAMETERS; ++k) {
        // Only parameters whose two ends differ exactly are listed; angles are shown in degrees
        // and the duration in days.
        if (from[k] == to[k])
            continue;
        char item[64];
        std::snprintf(item, sizeof item, "%s%s %.6g%s", text.empty() ? "" : ", ", parameterNames[k],
                      isAngle(k) ? point[k] / constants::degree : point[k],
                      isAngle(k)      ? " deg"
                      : k == DURATION ? " days"
                                      : "");
        text += item;
    }
    return text;
}

} // namespace

const char* homotopyParameterName(int parameter) {
    return parameterNames[parameter];
}

int continueSolution(const std::string& label, const HomotopyPoint& from, const HomotopyPoint& to,
                     AveragedProblemNlp::Unknowns& x, const PointSolver& solveAt, bool verbose) {
    double kappa = 0.0, step = firstStep;
    // A negative previousKappa marks that no step has succeeded yet, so the first prediction is x
    // itself.
    double previousKappa = -1.0;
    AveragedProblemNlp::Unknowns previous{};
    int code = resultcode::solved;
    while (kappa < 1.0) {
        const double next = std::min(1.0, kappa + step);
        AveragedProblemNlp::Unknowns start = x;
        if (previousKappa >= 0.0) {
            // The secant is scaled to the coming step: after solutions at κ 0 and 0.5, a step to 1
            // gives ratio (1 − 0.5)/(0.5 − 0) = 1, so start = x + (x − previous).
            const double ratio = (next - kappa) / (kappa - previousKappa);
            for (int i = 0; i < AveragedProblemNlp::unknownCount; ++i)
                start[i] = x[i] + ratio * (x[i] - previous[i]);
        }
        // NOTE: the last point is `to` itself: from + 1·(to − from) may miss it by a rounding.
        HomotopyPoint point = to;
        if (next < 1.0)
            for (int k = 0; k < HOMOTOPY_PARAMETERS; ++k)
                point[k] = from[k] + next * (to[k] - from[k]);
        // The solver refines start, not x, so a failed step leaves the last accepted solution in
        // x.
        code = solveAt(point, start, next < 1.0 ? stepEvaluations : finalEvaluations);
        if (verbose)
            say(MessageLevel::info, "   %s: %s %s (code %d)\n", label.c_str(),
                movingParameters(from, to, point).c_str(), code == resultcode::solved ? "solved" : "failed", code);
        if (code == resultcode::solved) {
            previous = x;
            previousKappa = kappa;
            x = start;
            kappa = next;
            step *= 2.0;
            continue;
        }
        // This halves the step actually tried, which may be shorter than `step` when it was
        // clipped at 1: from κ 0.75 with step 2, a failure at 1 retries with 0.125.
        step = 0.5 * (next - kappa);
        // From a fresh start, failures at steps 1, 0.5, 0.25 and so on down to 1/64 end the
        // continuation, since half of 1/64 is below smallestStep.
        if (step < smallestStep) {
            if (verbose)
                say(MessageLevel::info, "   %s: given up at %.4f of the way (%s)\n", label.c_str(), next,
                    movingParameters(from, to, point).c_str());
            return code;
        }
    }
    return code;
}
