#include "module/Expose.hpp"

#include "drivers/PropagateDriver.hpp"
#include "problem/LtProblemContext.hpp"
#include "problem/LtProblemDefinition.hpp"

#include <boost/python.hpp>

#include <array>
#include <cstdio>

namespace bp = boost::python;

namespace {

// Flushes standard output when a call returns to the script, also when it leaves with an exception, so that the
// script's own output and the module's appear in order.
struct StdoutFlush {
    ~StdoutFlush() { std::fflush(stdout); }
};

// The final-state argument exists for the scripts' sake but accepts only None: its type has no converter, so None
// becomes a null pointer and any other value fails argument matching.
using FinalStateArgument = std::array<double, finalVectorSize>;

int propagate(const LtProblemDefinition& definition, const LtProblemContext_& context, bool verbose,
              FinalStateArgument*) {
    StdoutFlush flush;
    return propagateTransfer(definition, context, verbose, nullptr, scriptUnits);
}

} // namespace

void exposeFunctions() {
    // Registration order: propagate, solve, readXml.
    bp::def("propagate", &propagate, "Propagate a minimum-time solution");
}
