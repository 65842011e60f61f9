#include "module/SampleArrays.hpp"

#include "propagation/SampleCollector.hpp"

#include <boost/python.hpp>
#include <boost/python/numpy.hpp>

namespace bp = boost::python;
namespace np = boost::python::numpy;

namespace {

constexpr const char* blockCapsuleName = "lowthrust sample columns";

// A Python object owning the block of the columns: the base of every array that shows one of them.
bp::object blockOwner(SampleCollector::Columns& columns) {
    PyObject* capsule = PyCapsule_New(columns.block.get(), blockCapsuleName, [](PyObject* self) {
        delete[] static_cast<double*>(PyCapsule_GetPointer(self, blockCapsuleName));
    });
    bp::object owner{bp::handle<>(capsule)}; // throws when the capsule could not be made, the block still ours
    columns.block.release();
    return owner;
}

} // namespace

void exposeSampleArrays() {
    np::initialize();
}

bp::object sampleArrays(SampleCollector& samples) {
    SampleCollector::Columns columns = samples.release();
    double* const block = columns.block.get();
    const bp::object owner = blockOwner(columns);
    const np::dtype float64 = np::dtype::get_builtin<double>();
    const bp::tuple shape = bp::make_tuple(columns.size);
    const bp::tuple strides = bp::make_tuple(sizeof(double));
    bp::dict arrays;
    for (int k = 0; k < sampleColumn::count; ++k)
        arrays[sampleColumn::names[k]] = np::from_data(block + k * columns.stride, float64, shape, strides, owner);
    return arrays;
}
