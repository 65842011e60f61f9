/*
 * Defines the Boost.Python extension module _main; its initialisation calls each expose function
 * once, in the order shown.
 */
#include "module/Expose.hpp"
#include "module/MessageLogging.hpp"
#include "module/SampleArrays.hpp"
#include "module/SequenceConverters.hpp"
#include "module/UnlockedComputation.hpp"

#include <boost/python.hpp>

BOOST_PYTHON_MODULE(_main) {
    exposeSequenceConverters();
    exposeSampleArrays();
    exposeFunctions();
    exposeInterruption();
    exposeMessageLogging();
    exposeEnumerations();
    exposeRecords();
}
