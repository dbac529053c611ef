// Float texts.
#pragma once
#include <string>

namespace lumox {

// Shortest round-trip text in debug form: "1.0", "0.1", "1e16", "1.5e-7", "NaN", "inf", "-0.0".
std::string float_debug(double v);
// Shortest round-trip text in display form: like the debug form but without a forced ".0"
// ("1000", "0.5", "1e16").
std::string float_display(double v);
// Fixed-point text with `decimals` digits after the point (exact value, ties to even).
std::string float_fixed(double v, int decimals);

}  // namespace lumox
