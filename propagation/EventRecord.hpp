#pragma once

#include <string>

// One detected event: where the switching function changed sign and which detector saw it.
struct EventRecord {
    double time = 0.0; // independent variable of the integration
    std::string name;
    std::string tag;
};
