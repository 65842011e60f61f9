/*
 * Passes the messages collected by the core to Python's logging module, and gives the module's
 * logger a NullHandler when the module is loaded.
 */
#include "module/MessageLogging.hpp"

#include <boost/python.hpp>

namespace bp = boost::python;

namespace {

const char* const loggerName = "lowthrust._main";

// The logging module's numbers for the levels.
int loggingLevel(MessageLevel level) {
    switch (level) {
    case MessageLevel::fatal:
        return 50;
    case MessageLevel::error:
        return 40;
    case MessageLevel::warning:
        return 30;
    case MessageLevel::info:
        return 20;
    case MessageLevel::detail:
        break;
    }
    return 10;
}

} // namespace

void logMessages(const MessageCollector& collected) {
    if (collected.messages.empty())
        return;
    // A pending exception is set aside, so the logging calls run with no error pending; it is
    // restored afterwards, whatever they did.
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    try {
        const bp::object logger = bp::import("logging").attr("getLogger")(loggerName);
        for (const MessageCollector::Message& message : collected.messages)
            logger.attr("log")(loggingLevel(message.level), message.line);
    } catch (const bp::error_already_set&) {
        PyErr_Clear();
    }
    PyErr_Restore(type, value, traceback);
}

void exposeMessageLogging() {
    const bp::object logging = bp::import("logging");
    const bp::object logger = logging.attr("getLogger")(loggerName);
    // A second import of the module in the process finds its handler there.
    if (bp::len(logger.attr("handlers")) == 0)
        logger.attr("addHandler")(logging.attr("NullHandler")());
}
