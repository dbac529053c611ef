// Float texts.
#pragma once
#include <string>

namespace lumox {

// Shortest round-trip text in debug form: "1.0", "0.1", "1e16", "1.5e-7", "NaN", "inf", "-0.0".
std::string float_debug(double v);

// Shortest round-trip text without exponent or a point after an integral value: "1000",
// "-2", "0.0000001", "-0", "NaN", "inf", "-inf".
std::string float_plain(double v);

// Fixed-point text with `precision` decimals of the exact value, ties to even: "12.35",
// "-0.00", "NaN", "inf", "-inf".
std::string float_fixed(double v, int precision);

}  // namespace lumox
