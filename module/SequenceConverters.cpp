/*
 * Adds Boost.Python conversions between Python sequences and two C++ containers:
 * std::array<double, 7> and std::vector<double>. Going to Python, both become new lists of floats.
 * Coming from Python, a convertible stage decides whether to accept an object, and a construct
 * stage builds the container in storage supplied by Boost. For the seven-value array, the length
 * and every element are checked before acceptance. The number list accepts any object that looks
 * like a sequence and only converts the elements while it is being built. Each acceptance step
 * logs a warning through logMessages.
 */
#include "module/SequenceConverters.hpp"

#include "module/MessageLogging.hpp"

#include <boost/python.hpp>

#include <array>
#include <vector>

namespace bp = boost::python;

namespace {

using GuessArray = std::array<double, 7>;
using NumberList = std::vector<double>;

// Acceptance checks log why an object was refused (a warning of the logger "lowthrust._main"), which is the only trace
// a script gets when no overload matches.
void report(const char* line) {
    // A fresh collector per line, so each line is logged at once, at warning level.
    MessageCollector refusal;
    refusal.receive(MessageLevel::warning, line);
    logMessages(refusal);
}

template <class Container> struct ToList {
    // A to-Python converter must return a new reference: incref keeps the list alive after the
    // local bp::list releases its own.
    static PyObject* convert(const Container& values) {
        bp::list result;
        for (double value : values)
            result.append(value);
        return bp::incref(result.ptr());
    }
};

// Instances of classes registered by the binding layer are records, never number sequences.
bool isBindingInstance(PyObject* object) {
    // True when the object's type was made by Boost.Python's class metatype, meaning it is an
    // instance of a class exposed through Boost.Python.
    return PyObject_IsInstance(reinterpret_cast<PyObject*>(Py_TYPE(object)),
                               reinterpret_cast<PyObject*>(bp::objects::class_metatype().get())) == 1;
}

// Lists, tuples, iterators and ranges are taken at once; anything else needs both __len__ and
// __getitem__.
bool isSequenceLike(PyObject* object) {
    if (PyList_Check(object) || PyTuple_Check(object) || PyIter_Check(object) || PyRange_Check(object))
        return true;
    // Strings and bytes are iterable, and the variable-length list checks no element before
    // building, so they are refused here instead.
    if (PyUnicode_Check(object) || PyBytes_Check(object) || isBindingInstance(object))
        return false;
    return PyObject_HasAttrString(object, "__len__") && PyObject_HasAttrString(object, "__getitem__");
}

// Every element converts to float; consumes the iterator.
bool allElementsConvertible(PyObject* iterator) {
    bool convertible = true;
    // Stops at the first element that does not convert, without reading the rest.
    while (PyObject* item = PyIter_Next(iterator)) {
        convertible = convertible && bp::extract<double>(item).check();
        Py_DECREF(item);
        if (!convertible)
            break;
    }
    // PyIter_Next returns null both at the end and on error; an error raised by the iteration is
    // cleared, because an acceptance test must not leave an exception set.
    if (PyErr_Occurred()) {
        PyErr_Clear();
        convertible = false;
    }
    report(convertible ? "all_elements_convertible OK" : "all_elements_convertible FAIL");
    return convertible;
}

template <class Container, bool fixedSize> struct FromSequence {
    static void* convertible(PyObject* object) {
        if (!isSequenceLike(object)) {
            report("from_python_sequence fail");
            return nullptr;
        }
        // allow_null turns a failed PyObject_GetIter into an empty handle instead of a thrown
        // error.
        bp::handle<> iterator(bp::allow_null(PyObject_GetIter(object)));
        if (!iterator) {
            PyErr_Clear();
            report("from_python_sequence fail (not iterable)");
            return nullptr;
        }
        // The variable-length list is accepted as soon as it is iterable, and a bad element raises
        // TypeError only in construct.
        if (!fixedSize)
            return object;
        const Py_ssize_t size = PyObject_Length(object);
        if (size < 0) {
            PyErr_Clear();
            report("from_python_sequence fail (obj_size < 0)");
            return nullptr;
        }
        // Only exactly seven passes: a tuple of six or of eight is refused before any element is
        // read.
        if (size != static_cast<Py_ssize_t>(std::tuple_size<GuessArray>::value)) {
            report("from_python_sequence fail (check_size)");
            return nullptr;
        }
        if (!allElementsConvertible(iterator.get())) {
            report("from_python_sequence fail (all_elements_convertible)");
            return nullptr;
        }
        if (!PyRange_Check(object))
            report("check");
        return object;
    }

    static void construct(PyObject* object, bp::converter::rvalue_from_python_stage1_data* data) {
        bp::handle<> iterator(PyObject_GetIter(object));
        // The container is placement-constructed in the buffer Boost passes in; on any exception
        // it is destroyed before the error goes on, so no half-built object stays in that buffer.
        void* storage = reinterpret_cast<bp::converter::rvalue_from_python_storage<Container>*>(data)->storage.bytes;
        Container* values = new (storage) Container();
        std::size_t count = 0;
        try {
            while (PyObject* raw = PyIter_Next(iterator.get())) {
                bp::handle<> item(raw);
                bp::extract<double> number(item.get());
                append(*values, count++, number());
            }
            if (PyErr_Occurred())
                bp::throw_error_already_set();
            // Covers a sequence that gives up fewer than seven items when built, even though it
            // passed the length check in the acceptance stage.
            if (fixedSize && count < std::tuple_size<GuessArray>::value) {
                PyErr_SetString(PyExc_RuntimeError, "Insufficient elements for fixed-size array.");
                bp::throw_error_already_set();
            }
        } catch (...) {
            values->~Container();
            throw;
        }
        // Pointing convertible at the storage tells Boost that the container is built there.
        data->convertible = storage;
    }

    // An eighth item raises instead of writing past the array.
    static void append(GuessArray& values, std::size_t index, double value) {
        if (index >= values.size()) {
            PyErr_SetString(PyExc_RuntimeError, "Too many elements for fixed-size array.");
            bp::throw_error_already_set();
        }
        values[index] = value;
    }

    static void append(NumberList& values, std::size_t, double value) { values.push_back(value); }
};

template <class Container, bool fixedSize> void registerConversions() {
    // The registry entry exists with a to-Python converter after a first registration, so a later
    // call returns here and adds neither converter again.
    const bp::converter::registration* known = bp::converter::registry::query(bp::type_id<Container>());
    if (known && known->m_to_python)
        return;
    bp::to_python_converter<Container, ToList<Container>>();
    bp::converter::registry::push_back(&FromSequence<Container, fixedSize>::convertible,
                                       &FromSequence<Container, fixedSize>::construct, bp::type_id<Container>());
}

} // namespace

void exposeSequenceConverters() {
    registerConversions<GuessArray, true>();
    registerConversions<NumberList, false>();
}
