#include "module/Expose.hpp"

#include "problem/Enumerations.hpp"

#include <boost/python.hpp>

namespace bp = boost::python;

namespace {

constexpr const char* enumerationThreads = "Threads: its values are constants, safe to use from any thread.";

} // namespace

void exposeEnumerations() {
    bp::enum_<OBJECTIVE_TYPE>("ObjectiveType", enumerationThreads)
        .value("MIN_TIME", MIN_TIME)
        .value("MIN_PROPELLANT", MIN_PROPELLANT)
        .export_values();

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
