#pragma once

#include "problem/UnitRecord.hpp"

#include <array>
#include <string>

// The summary's name beside a report: the report's with .json for its extension ("run_report.json"), or .json added
// when that would be the report's own name.
std::string summaryFileName(const std::string& reportFileName);

struct LtProblemContext;
struct LtProblemDefinition;
struct LtProblemSolution;

// Writes the short report of a solved transfer to the context's report file, replacing any earlier one. The layout
// looks like XML but is not well-formed (unquoted attributes, no end tag for the mass); other tools read it as it is.
// Numbers are written in the C locale. Returns false when the report could not be written completely, in which case
// an earlier report stays as it was and nothing else is left behind, and `fault`, when given, receives the system's
// reason. A solution with a warning (solution.warning) has it on one more line before the end tag, and a problem
// with a start epoch its date (ISO 8601, UTC) on another.
//
// Beside the report goes its summary for scripts (summaryFileName), well-formed JSON: the problem file, the inputs
// (spacecraft, body, orbits, objective, constraint, epoch, imposed duration), the results (time of flight,
// propellant, Δv, revolutions, shadow, the minimum-time transfer and the savings of a minimum-propellant one), the
// warnings and the solver's path (guess, result code, evaluations, costates). Written the same way: the report counts
// as written only when both are.
bool writeSolutionReport(const LtProblemContext& context, const LtProblemDefinition& definition,
                         const UnitRecord& scales, const LtProblemSolution& solution, std::string* fault = nullptr);
