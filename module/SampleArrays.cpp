#include "module/SampleArrays.hpp"

#include "propagation/SampleCollector.hpp"

#include <boost/python.hpp>
#include <boost/python/numpy.hpp>

#include <array>

namespace bp = boost::python;
namespace np = boost::python::numpy;

void exposeSampleArrays() {
    np::initialize();
}

bp::object sampleArrays(const SampleCollector& samples) {
    const bp::tuple shape = bp::make_tuple(samples.size());
    const np::dtype float64 = np::dtype::get_builtin<double>();
    bp::dict arrays;
    std::array<double*, sampleColumn::count> columns;
    for (int k = 0; k < sampleColumn::count; ++k) {
        // A fresh array is contiguous, so its data take the column's values one after the other.
        np::ndarray array = np::empty(shape, float64);
        columns[k] = reinterpret_cast<double*>(array.get_data());
        arrays[sampleColumn::names[k]] = array;
    }
    samples.copyColumns(columns);
    return arrays;
}
