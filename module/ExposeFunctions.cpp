#include "module/Expose.hpp"

#include <boost/python.hpp>

void exposeFunctions() {}
