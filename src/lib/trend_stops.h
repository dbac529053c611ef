// Trend stops trailing the price at a multiple of the average true range: supertrend,
// chande_kroll_stop.
#pragma once
#include <array>
#include <tuple>

#include "lib/decl.h"

namespace lumox::lib {

// (level, direction): the level follows the lower band while the direction is -1 and the
// upper band while it is 1. src only enters the current bands, so it is not kept.
struct Supertrend {
    static constexpr const char* name = "Incr_fn_supertrend_71d3a4";
    static constexpr std::array params{Param::input("_25649_src"), Param::required_setting("_25650_factor"),
                                       Param::length("_25651_atr_period")};
    using Record = HlcRecord;
    AtrState atr;
    Series<double> upper;
    Series<double> lower;
    Series<double> level;
    Series<double> atrs;
    std::tuple<double, std::optional<int64_t>> step(Record& rt, double src, double factor, Length atr_period);
};

// (high stop, low stop): the highest of (highest high - coeff * atr) and the lowest of
// (lowest low + coeff * atr) over the last stop_length steps.
struct ChandeKrollStop {
    static constexpr const char* name = "Incr_fn_chande_kroll_stop_078a9c";
    static constexpr std::array params{Param::length("_25691_atr_length", 10), Param::setting("_25692_atr_coeff", 1.0),
                                       Param::length("_25693_stop_length", 9)};
    using Record = HlcRecord;
    BarsState highest_high;
    AtrState high_atr;
    BarsState lowest_low;
    AtrState low_atr;
    BarsState high_stop;
    BarsState low_stop;
    Series<double> first_high_stops;
    Series<double> first_low_stops;
    std::tuple<double, double> step(Record& rt, Length atr_length, double atr_coeff, Length stop_length);
};

}  // namespace lumox::lib
