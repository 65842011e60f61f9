#pragma once

// Registers the conversions between script sequences and the two number containers of the module: the seven-value
// guess array and the variable-length number list. Registers nothing that the interpreter already knows, so a second
// import in the same process is harmless.
void exposeSequenceConverters();
