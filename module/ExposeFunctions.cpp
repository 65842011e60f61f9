#include "module/Expose.hpp"

#include "problem/LtProblemContext.hpp"
#include "problem/LtProblemDefinition.hpp"
#include "problem/XmlProblemReader.hpp"

#include <boost/python.hpp>

#include <cstdio>
#include <string>

namespace bp = boost::python;

namespace {

// The core prints with the C streams; flushing them before control returns to the script keeps its messages in order
// with the script's own output.
void flushConsole() {
    std::fflush(stdout);
    std::fflush(stderr);
}

// Reads a problem file into a new definition and context. A file with errors still gives both records, holding what
// could be read; an unknown representation or constraint name raises instead.
bp::tuple readXml(const std::string& filename) {
    LtProblemDefinition definition;
    LtProblemContext_ context;
    try {
        XmlProblemReader reader;
        reader.read(filename, definition, context);
    } catch (...) {
        flushConsole();
        throw;
    }
    flushConsole();
    return bp::make_tuple(definition, context);
}

} // namespace

void exposeFunctions() {
    // Scripts see each function's Python signature and docstring; the C++ signature means nothing to them.
    const bp::docstring_options docstrings(true, true, false);
    bp::def("readXml", &readXml, "Read XML problem context file");
}
