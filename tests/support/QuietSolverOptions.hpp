#pragma once

#include "solvers/Nleq1Options.hpp"

// Newton solver options that print nothing: no monitor, no error messages, no solution output.
inline Nleq1Options quietOptions() {
    Nleq1Options options;
    options.MONLEVEL = 0;
    options.ERRLEVEL = 0;
    options.SOLLEVEL = 0;
    return options;
}
