#pragma once

#include <boost/python/object.hpp>

class SampleCollector;

// Initialises Boost.Python's NumPy support; called once by the module initialisation, before any samples are handed
// out.
void exposeSampleArrays();

// The collected samples as a dict of one-dimensional float64 NumPy arrays of one length, one per column, under the
// names of the sample columns. The arrays take the collector's storage over without copying it (it is left empty):
// they share one block of memory, which goes when the last of them goes.
boost::python::object sampleArrays(SampleCollector& samples);
