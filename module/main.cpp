#include "module/Expose.hpp"
#include "module/SampleArrays.hpp"
#include "module/SequenceConverters.hpp"

#include <boost/python.hpp>

BOOST_PYTHON_MODULE(_main) {
    exposeSequenceConverters();
    exposeSampleArrays();
    exposeFunctions();
    exposeEnumerations();
    exposeRecords();
}
