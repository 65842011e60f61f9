/*
 * Keeps the objective registry as one function-local static table, built on the first call, and
 * answers lookups over it: a search by code that may return null, a throwing lookup built on that
 * search, and a joined list of one name column. Entries are returned by reference or pointer into
 * that static table, so they stay valid for the rest of the program.
 */
#include "problem/Objectives.hpp"

#include "problem/LtException.hpp"

const std::vector<ObjectiveEntry>& registeredObjectives() {
    static const std::vector<ObjectiveEntry> objectives = {
        {MIN_TIME, "MIN TIME", "MIN_TIME", "time", "minimum time", false},
        {MIN_PROPELLANT, "MIN PROPELLANT", "MIN_PROPELLANT", "propellant", "minimum propellant", true},
    };
    return objectives;
}

const ObjectiveEntry* objectiveEntry(int code) {
    for (const ObjectiveEntry& entry : registeredObjectives())
        if (entry.code == code)
            return &entry;
    return nullptr;
}

const ObjectiveEntry& objectiveEntryOf(OBJECTIVE_TYPE code) {
    const ObjectiveEntry* entry = objectiveEntry(code);
    if (!entry)
        throw LtException("Unknown objective type!");
    return *entry;
}

std::string objectiveNameList(const char* ObjectiveEntry::*name, const std::string& separator,
                              const std::string& last) {
    const std::vector<ObjectiveEntry>& entries = registeredObjectives();
    std::string list;
    for (size_t k = 0; k < entries.size(); ++k) {
        if (k > 0)
            list += k + 1 == entries.size() ? last : separator;
        list += entries[k].*name;
    }
    return list;
}
