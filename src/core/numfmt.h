// Float texts.
#pragma once
#include <string>

namespace lumox {

// Shortest round-trip text in debug form: "1.0", "0.1", "1e16", "1.5e-7", "NaN", "inf", "-0.0".
std::string float_debug(double v);

}  // namespace lumox
