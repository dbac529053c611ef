#include "core/numfmt.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "core/error.h"

namespace lumox {
namespace {

std::optional<std::string> non_finite(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    return std::nullopt;
}

std::string shortest(double v) {
    if (auto text = non_finite(v)) return *text;
    // Shortest digits and exponent from the scientific form "d.ddde±x".
    char sci[64];
    auto r = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
    std::string s(sci, r.ptr);
    bool neg = s[0] == '-';
    if (neg) s.erase(0, 1);
    size_t e = s.find('e');
    int exp = std::atoi(s.c_str() + e + 1);
    std::string digits;
    for (size_t i = 0; i < e; ++i)
        if (s[i] != '.') digits += s[i];
    double mag = std::fabs(v);
    std::string out;
    if (neg) out.push_back('-');
    if (mag == 0.0 || (mag >= 1e-4 && mag < 1e16)) {
        int point = exp + 1;  // digits before the decimal point
        if (point <= 0) {
            out.append("0.").append(static_cast<size_t>(-point), '0').append(digits);
        } else if (static_cast<size_t>(point) >= digits.size()) {
            out.append(digits).append(point - digits.size(), '0');
            out.append(".0");
        } else {
            out.append(digits, 0, point).append(".").append(digits, point);
        }
        return out;
    }
    out.append(digits, 0, 1);
    if (digits.size() > 1) out.append(".").append(digits, 1);
    out.append("e").append(std::to_string(exp));
    return out;
}

}  // namespace

std::string float_debug(double v) { return shortest(v); }

std::string float_fixed(double v, int precision) {
    if (auto text = non_finite(v)) return *text;
    char buf[400];  // the 309 integer digits of the largest double, a sign and the decimals
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
    if (r.ec != std::errc()) throw Error("fixed-point text too long");
    return std::string(buf, r.ptr);
}

}  // namespace lumox
