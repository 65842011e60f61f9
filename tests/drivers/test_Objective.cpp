/*
 * Tests that every registered objective resolves to its own registry entry with names no other
 * entry uses, and that a code with no entry is refused with the same error by every entry point
 * (lookup, input checks, model assessment, solving, report writing) instead of falling back to
 * another objective.
 */
#include "drivers/Objective.hpp"

#include "drivers/InputCheck.hpp"
#include "drivers/ModelValidity.hpp"
#include "drivers/SolveDriver.hpp"
#include "problem/LtException.hpp"
#include "problem/LtProblemContext.hpp"
#include "problem/LtProblemDefinition.hpp"
#include "problem/LtProblemSolution.hpp"
#include "problem/SolutionReport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

namespace {

// Earth's gravitational parameter in m³/s².
constexpr double earthMu = 3.986004418e14;

// A raise from 7000 km to 9000 km, 1000 kg, 0.5 N, Isp 3000 s, with the objective code given.
LtProblemDefinition raiseWith(int code) {
    LtProblemDefinition definition;
    definition.mu = earthMu;
    definition.radius = 6378137.0;
    definition.spacecraft = SpacecraftData("test", ThrusterData(0.5, 3000.0 * 9.80665), 1000.0);
    definition.state0 = State(7000e3, 0.0, 0.0, 0.0, 0.0, 0.0, nullptr, earthMu);
    definition.state0.mass = 1000.0;
    definition.statef = State(9000e3, 0.0, 0.0, 0.0, 0.0, 0.0, nullptr, earthMu);
    definition.constraintType = C_ORBIT;
    // The cast accepts any integer, including codes with no registered objective, so the second
    // test can build a definition around one.
    definition.objtype = static_cast<OBJECTIVE_TYPE>(code);
    definition.transferDuration = 30.0;
    return definition;
}

TEST(Objective, EveryRegisteredObjectiveHasItsObjectAndNamesOfItsOwn) {
    std::set<std::string> names;
    for (const ObjectiveEntry& entry : registeredObjectives()) {
        // Compares addresses: objectiveOf must give back the registry's own entry, not an equal
        // copy.
        EXPECT_EQ(&objectiveOf(raiseWith(entry.code)).entry(), &entry) << entry.fileName;
        EXPECT_EQ(objectiveEntry(entry.code), &entry);
        for (const char* name : {entry.fileName, entry.reportName, entry.scriptName})
            EXPECT_TRUE(names.insert(name).second) << "the name " << name << " is taken twice";
    }
    // With two entries only the final separator appears between them.
    EXPECT_EQ(objectiveNameList(&ObjectiveEntry::fileName, ", ", " nor "), "MIN TIME nor MIN PROPELLANT");
    // What each objective says of the time of flight: free, or the problem's.
    EXPECT_TRUE(std::isnan(objectiveOf(raiseWith(MIN_TIME)).imposedDurationDays(raiseWith(MIN_TIME))));
    // A minimum-propellant objective imposes the 30-day duration that raiseWith sets, while
    // minimum time leaves it free as NaN.
    EXPECT_EQ(objectiveOf(raiseWith(MIN_PROPELLANT)).imposedDurationDays(raiseWith(MIN_PROPELLANT)), 30.0);
}

// Regression: a code without an objective was solved as a minimum-time transfer and reported as MIN_TIME.
TEST(Objective, ACodeWithoutAnObjectiveIsRefusedEverywhereRatherThanSolvedAsAnother) {
    constexpr int unknown = 7;
    // Stops the test if code 7 ever gets registered.
    ASSERT_EQ(objectiveEntry(unknown), nullptr);
    const LtProblemDefinition definition = raiseWith(unknown);
    LtProblemContext context;
    context.automaticGuess = true;
    // True only for an LtException with exactly this message; a normal return counts as not
    // refused.
    const auto refused = [](const auto& call) {
        try {
            call();
        } catch (const LtException& error) {
            return std::string(error.what()) == "Unknown objective type!";
        }
        return false;
    };
    EXPECT_TRUE(refused([&] { objectiveOf(definition); }));
    EXPECT_TRUE(refused([&] { checkInputs(definition, context, InputUse::solve); }));
    EXPECT_TRUE(refused([&] { assessProblem(definition, InputNames::problemFile); }));
    LtProblemSolution solution;
    EXPECT_TRUE(refused([&] { solveTransfer(definition, context, solution, false, nullptr, nullptr); }));
    // No report names another objective: none is written.
    const std::string path = testing::TempDir() + "objective_report.txt";
    // Removes any earlier file so the check below sees only what this call wrote.
    std::remove(path.c_str());
    context.reportFilename = path;
    EXPECT_TRUE(refused([&] { writeSolutionReport(context, definition, {1, 1, 1, 1, 1, 1}, solution, nullptr); }));
    std::FILE* const file = std::fopen(path.c_str(), "r");
    EXPECT_EQ(file, nullptr) << "a report was written";
    if (file)
        std::fclose(file);
}

} // namespace
