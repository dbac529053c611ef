// Range and flow: aroon, balance_of_power, chaikin_money_flow, choppiness_index,
// vortex_indicator, williams_pct_r.
#pragma once
#include <array>
#include <tuple>

#include "lib/decl.h"

namespace lumox::lib {

// The record of the indicators that scan the highs and lows of a window.
using HlRecord = RuntimeCtx<history(Field::high), history(Field::low)>;

struct Aroon {
    static constexpr const char* name = "Incr_fn_aroon_21b94f";
    static constexpr std::array params{Param::length("_25647_length", 14)};
    using Record = HlRecord;
    BarsState highest;
    BarsState lowest;
    std::tuple<double, double> step(Record& rt, Length length);  // (up, down)
};

struct BalanceOfPower {
    static constexpr const char* name = "Incr_fn_balance_of_power_a98252";
    static constexpr std::array<Param, 0> params{};
    using Record =
        RuntimeCtx<current(Field::open), current(Field::high), current(Field::low), current(Field::close)>;
    double step(Record& rt);
};

struct ChaikinMoneyFlow {
    static constexpr const char* name = "Incr_fn_chaikin_money_flow_b2a309";
    static constexpr std::array params{Param::length("_25686_length", 20)};
    using Record =
        RuntimeCtx<current(Field::high), current(Field::low), current(Field::close), history(Field::volume)>;
    SmaState money_flow_sum;
    SmaState volume_sum;
    Series<double> money_flow;  // money-flow volume, one entry per step
    double step(Record& rt, Length length);
};

struct ChoppinessIndex {
    static constexpr const char* name = "Incr_fn_choppiness_index_1f07b6";
    static constexpr std::array params{Param::length("_25702_length", 14)};
    using Record = HlcRecord;
    SmaState true_range_sum;
    AtrState one_bar;  // true range through the running average of length 1
    BarsState highest;
    BarsState lowest;
    Series<double> true_ranges;
    double step(Record& rt, Length length);
};

struct VortexIndicator {
    static constexpr const char* name = "Incr_fn_vortex_indicator_b16c68";
    static constexpr std::array params{Param::length("_25758_length", 14)};
    using Record = HlcRecord;
    SmaState plus_sum;
    SmaState minus_sum;
    SmaState true_range_sum;
    AtrState one_bar;
    Series<double> plus;   // |high - previous low|
    Series<double> minus;  // |low - previous high|
    Series<double> true_ranges;
    std::tuple<double, double> step(Record& rt, Length length);  // (plus, minus)
};

// src is read on its own step only, so it is not kept.
struct WilliamsPctR {
    static constexpr const char* name = "Incr_fn_williams_pct_r_87021a";
    static constexpr std::array params{Param::input("_25765_src"), Param::length("_25766_length", 14)};
    using Record = HlRecord;
    BarsState highest;
    BarsState lowest;
    double step(Record& rt, double src, Length length);
};

}  // namespace lumox::lib
