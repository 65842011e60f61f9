#include <boost/python.hpp>

BOOST_PYTHON_MODULE(_main) {}
