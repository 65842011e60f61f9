#pragma once

#include "problem/UnitRecord.hpp"

#include <array>
#include <string>

struct LtProblemContext;
struct LtProblemDefinition;
struct LtProblemSolution;

// Writes the short report of a solved transfer to the context's report file, replacing any earlier one. The layout
// looks like XML but is not well-formed (unquoted attributes, no end tag for the mass); other tools read it as it is.
// Numbers are written in the C locale. Returns false when the report could not be written completely, in which case
// an earlier report stays as it was and nothing else is left behind, and `fault`, when given, receives the system's
// reason. A solution with a warning (solution.warning) has it on one more line before the end tag.
bool writeSolutionReport(const LtProblemContext& context, const LtProblemDefinition& definition,
                         const UnitRecord& scales, const LtProblemSolution& solution, std::string* fault = nullptr);
