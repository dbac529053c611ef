#include "core/numfmt.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "core/error.h"

namespace lumox {
namespace {

std::optional<std::string> non_finite(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    return std::nullopt;
}

// The shortest digits that read back as v, with the exponent of the first one: v is
// [-]d.ddd x 10^exp.
struct Digits {
    bool negative;
    std::string digits;
    int exp;
};

Digits shortest_digits(double v) {
    char sci[64];
    auto r = std::to_chars(sci, sci + sizeof sci - 1, v, std::chars_format::scientific);
    *r.ptr = '\0';
    std::string_view s(sci, static_cast<size_t>(r.ptr - sci));
    Digits d{s[0] == '-', {}, 0};
    if (d.negative) s.remove_prefix(1);
    size_t e = s.find('e');
    d.exp = std::atoi(s.data() + e + 1);
    for (size_t i = 0; i < e; ++i)
        if (s[i] != '.') d.digits += s[i];
    return d;
}

// The digits written out without an exponent; an integral value gets ".0" when `point_zero`.
std::string positional(const Digits& d, bool point_zero) {
    std::string out;
    if (d.negative) out.push_back('-');
    int point = d.exp + 1;  // digits before the decimal point
    if (point <= 0) {
        out.append("0.").append(static_cast<size_t>(-point), '0').append(d.digits);
    } else if (static_cast<size_t>(point) >= d.digits.size()) {
        out.append(d.digits).append(point - d.digits.size(), '0');
        if (point_zero) out.append(".0");
    } else {
        out.append(d.digits, 0, point).append(".").append(d.digits, point);
    }
    return out;
}

}  // namespace

std::string float_debug(double v) {
    if (auto text = non_finite(v)) return *text;
    const Digits d = shortest_digits(v);
    double mag = std::fabs(v);
    if (mag == 0.0 || (mag >= 1e-4 && mag < 1e16)) return positional(d, true);
    std::string out = d.negative ? "-" : "";
    out.append(d.digits, 0, 1);
    if (d.digits.size() > 1) out.append(".").append(d.digits, 1);
    return out.append("e").append(std::to_string(d.exp));
}

std::string float_plain(double v) {
    if (auto text = non_finite(v)) return *text;
    return positional(shortest_digits(v), false);
}

std::string float_fixed(double v, int precision) {
    if (auto text = non_finite(v)) return *text;
    char buf[400];  // the 309 integer digits of the largest double, a sign and the decimals
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
    if (r.ec != std::errc()) throw Error("fixed-point text too long");
    return std::string(buf, r.ptr);
}

}  // namespace lumox
