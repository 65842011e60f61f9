#include "module/Expose.hpp"

#include "drivers/ResultCodes.hpp"
#include "problem/Enumerations.hpp"
#include "problem/Objectives.hpp"
#include "problem/XmlProblemReader.hpp"

#include <boost/python.hpp>

namespace bp = boost::python;

namespace {

constexpr const char* enumerationThreads = "Threads: its values are constants, safe to use from any thread.";

} // namespace

void exposeEnumerations() {
    // The registered objectives: the enumeration under their report names, and OBJECTIVE_ENTRIES, a dict of their
    // entries (code, file_name, report_name, meaning, imposes_duration) under their names for scripts, in registry
    // order. RESULT_CODES: the result codes of a solve by name; READER_KEPLERIAN_MU: the gravitational parameter the
    // problem reader builds Keplerian element sets with.
    bp::enum_<OBJECTIVE_TYPE> objectives("ObjectiveType", enumerationThreads);
    bp::dict entries;
    for (const ObjectiveEntry& entry : registeredObjectives()) {
        objectives.value(entry.reportName, entry.code);
        bp::dict fields;
        fields["code"] = entry.code;
        fields["file_name"] = entry.fileName;
        fields["report_name"] = entry.reportName;
        fields["meaning"] = entry.meaning;
        fields["imposes_duration"] = entry.imposesDuration;
        entries[entry.scriptName] = fields;
    }
    objectives.export_values();
    bp::scope().attr("OBJECTIVE_ENTRIES") = entries;

    bp::dict results;
    for (const resultcode::Named& result : resultcode::named)
        results[result.name] = result.code;
    bp::scope().attr("RESULT_CODES") = results;
    bp::scope().attr("READER_KEPLERIAN_MU") = XmlProblemReader::keplerianMu;

    bp::enum_<TerminalConstraintType>("TerminalConstraintType", enumerationThreads)
        .value("C_ENERGY", C_ENERGY)
        .value("C_ORBIT", C_ORBIT)
        .value("C_SMA_ECC_INC", C_SMA_ECC_INC)
        .value("C_SMA_ECC_INC_AOP", C_SMA_ECC_INC_AOP)
        .value("C_SMA_ECC_INC_RAAN", C_SMA_ECC_INC_RAAN)
        .export_values();

    // Scripts name only the representations they can ask for; other values read back unnamed.
    bp::enum_<DYNAMICALMODEL_TYPE>("OrbitRepresentation", enumerationThreads)
        .value("D_EQUINOCTIAL", D_EQUINOCTIAL)
        .value("D_KEPLERIAN", D_KEPLERIAN)
        .export_values();
}
