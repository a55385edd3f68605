// Boost.JSON's compiled parts, built once here as its header-only form asks.
#include <boost/json/src.hpp>
