#include "module/SampleArrays.hpp"

#include "propagation/SampleCollector.hpp"

#include <boost/python.hpp>
#include <boost/python/numpy.hpp>

#include <algorithm>

namespace bp = boost::python;
namespace np = boost::python::numpy;

void exposeSampleArrays() {
    np::initialize();
}

bp::object sampleArrays(const SampleCollector& samples) {
    const bp::tuple shape = bp::make_tuple(samples.size());
    const np::dtype float64 = np::dtype::get_builtin<double>();
    bp::dict arrays;
    for (int k = 0; k < SampleCollector::columnCount; ++k) {
        // A fresh array is contiguous, so its data are the column's values one after the other.
        np::ndarray array = np::empty(shape, float64);
        const std::vector<double>& column = samples.column(k);
        std::copy(column.begin(), column.end(), reinterpret_cast<double*>(array.get_data()));
        arrays[SampleCollector::columnNames[k]] = array;
    }
    return arrays;
}
