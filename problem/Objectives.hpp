#pragma once

#include "problem/Enumerations.hpp"

#include <string>
#include <vector>

// The registry of the objectives a transfer can have: one entry per objective, the list a new one is added to, and
// from which the problem reader, the solution report, the module and the Python package take its names and whether
// it imposes the time of flight. What an objective does (its control law, end conditions, start strategy and checks)
// is its object in drivers/Objective.hpp, found by the entry's code.
struct ObjectiveEntry {
    OBJECTIVE_TYPE code;    // the records' objtype
    const char* fileName;   // the problem file's objective attribute
    const char* reportName; // the solution report's <objective>
    const char* scriptName; // the Python API's objective=
    const char* meaning;    // what it minimises, in words
    bool imposesDuration;   // the problem gives the time of flight (<duration>, transferDuration)
};

const std::vector<ObjectiveEntry>& registeredObjectives();

// The entry of a code; null for a code no objective has.
const ObjectiveEntry* objectiveEntry(int code);
// The entry of the problem's objective; throws LtException "Unknown objective type!" for a code no objective has.
const ObjectiveEntry& objectiveEntryOf(OBJECTIVE_TYPE code);

// The registered names of one kind (&ObjectiveEntry::fileName, ...) in registry order, joined by `separator` and,
// before the last, by `last`: ", " and " nor " give "A nor B", "A, B nor C".
std::string objectiveNameList(const char* ObjectiveEntry::*name, const std::string& separator, const std::string& last);
