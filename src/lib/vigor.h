// Volatility, vigor and ultimate oscillators: relative_vigor_index, relative_volatility_index,
// ultimate_oscillator.
#pragma once
#include <array>

#include "lib/decl.h"

namespace lumox::lib {

struct RelativeVigorIndex {
    static constexpr const char* name = "Incr_fn_relative_vigor_index_9af6c4";
    static constexpr std::array params{Param::length("_25727_length", 14)};
    using Record = RuntimeCtx<current(Field::open), current(Field::high), current(Field::low), current(Field::close)>;
    SmaState num_sum;
    SmaState den_sum;
    Series<double> co;   // close - open
    Series<double> num;  // its symmetric weighted average
    Series<double> hl;   // high - low
    Series<double> den;  // its symmetric weighted average
    double step(Record& rt, Length length);
};

struct RelativeVolatilityIndex {
    static constexpr const char* name = "Incr_fn_relative_volatility_index_768041";
    static constexpr std::array params{Param::input("_25729_src"), Param::length("_25730_length", 14)};
    using Record = RuntimeCtx<>;
    SmaState sma;  // of the standard deviation
    EmaState upper_ema;
    EmaState lower_ema;
    Series<double> up;
    Series<double> down;
    Series<double> src;
    double step(Record& rt, double src, Length length);
};

// The window sums of buying pressure and true range over one length. The three windows of an
// ultimate oscillator read the same two histories, which the oscillator keeps once.
struct PressureWindow {
    SmaState bp_sum;
    SmaState tr_sum;
    // Buying-pressure sum / true-range sum over the last L entries; na while either window
    // has fewer than L values.
    double average(const Series<double>& bp, const Series<double>& tr, Length length);
};

struct UltimateOscillator {
    static constexpr const char* name = "Incr_fn_ultimate_oscillator_6be8db";
    static constexpr std::array params{Param::length("_25740_fast_length", 7),
                                       Param::length("_25741_medium_length", 14),
                                       Param::length("_25742_slow_length", 28)};
    using Record = RuntimeCtx<current(Field::high), current(Field::low), history(Field::close)>;
    PressureWindow fast;
    PressureWindow medium;
    PressureWindow slow;
    Series<double> bp;  // buying pressure: close - min(low, previous close)
    Series<double> tr;  // true range: max(high, previous close) - min(low, previous close)
    double step(Record& rt, Length fast_length, Length medium_length, Length slow_length);
};

}  // namespace lumox::lib
