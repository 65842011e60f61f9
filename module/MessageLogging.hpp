#pragma once

#include "messages/Messages.hpp"

// The core's messages in Python's logging: each line goes to the logger "lowthrust._main" at the level that matches
// (fatal CRITICAL, error ERROR, warning WARNING, info
// INFO, detail DEBUG). Called with the interpreter lock held; an exception already
// set (a KeyboardInterrupt on its way) is kept, and a failing handler does not fail the call.
void logMessages(const MessageCollector& collected);

// Gives the logger a NullHandler, as a library does: the messages show only where the program configured logging
// (without, Python would print its warnings on the standard error stream). Called once by the module initialisation.
void exposeMessageLogging();
