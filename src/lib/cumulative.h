// Running totals, changes and crossings: accdist, cum, change, barssince, roc, crossover,
// crossunder, cross.
#pragma once
#include <array>
#include <cmath>

#include "lib/decl.h"

namespace lumox::lib {

using OptBool = std::optional<bool>;

// The change in percent from the value L back to the newest; na when there is no value L back
// (every negative L included).
double rate_of_change(const Series<double>& h, int64_t length);

struct Accdist {
    static constexpr const char* name = "Incr_fn_accdist_d0b7b3";
    static constexpr std::array<Param, 0> params{};
    using Record = RuntimeCtx<current(Field::high), current(Field::low), current(Field::close), current(Field::volume)>;
    // Starts as NaN, unlike Cum, so the first step depends on what or_zero makes of it.
    double total = NAN;
    double step(Record& rt);
};

struct Cum {
    static constexpr const char* name = "Incr_fn_cum_5677a1";
    // One float per bar, NaN when omitted. The frame checks that step's argument types match these
    // parameter kinds.
    static constexpr std::array params{Param::input("_25577_src")};
    using Record = RuntimeCtx<>;
    // Starts at 0, so the first number input becomes the total.
    double total = 0.0;
    double step(Record& rt, double src);
};

struct Change {
    static constexpr const char* name = "Incr_fn_change_c62a7d";
    static constexpr std::array params{Param::input("_25579_src")};
    using Record = RuntimeCtx<>;
    // The inputs, one entry per step. Step reads the newest entry and the one before it.
    Series<double> src;
    double step(Record& rt, double src);
};

struct Barssince {
    static constexpr const char* name = "Incr_fn_barssince_1b2a9a";
    // The condition arrives as True, False or na on each bar.
    static constexpr std::array params{Param::condition("_25581_condition")};
    using Record = RuntimeCtx<>;
    // Starts at 0, so bars before the first met condition count up from 1.
    int64_t since = 0;
    // The shown step always fills the optional.
    std::optional<int64_t> step(Record& rt, OptBool condition);
};

struct Roc {
    static constexpr const char* name = "Incr_fn_roc_3d2038";
    // The length default 14 matches the fallback in Roc::step.
    static constexpr std::array params{Param::input("_25583_src"), Param::length("_25584_length", 14)};
    using Record = RuntimeCtx<>;
    Series<double> src;
    double step(Record& rt, double src, Length length);
};

struct Crossover {
    static constexpr const char* name = "Incr_fn_crossover_637e55";
    static constexpr std::array params{Param::input("_25586_source1"), Param::input("_25587_source2")};
    using Record = RuntimeCtx<>;
    // Advanced together with source2 by push_pair, so index 1 of both refers to the same earlier
    // step.
    Series<double> source1;
    Series<double> source2;
    OptBool step(Record& rt, double source1, double source2);
};

struct Crossunder {
    static constexpr const char* name = "Incr_fn_crossunder_636918";
    static constexpr std::array params{Param::input("_25589_source1"), Param::input("_25590_source2")};
    using Record = RuntimeCtx<>;
    Series<double> source1;
    Series<double> source2;
    OptBool step(Record& rt, double source1, double source2);
};

struct Cross {
    static constexpr const char* name = "Incr_fn_cross_4edfa0";
    static constexpr std::array params{Param::input("_25592_source1"), Param::input("_25593_source2")};
    using Record = RuntimeCtx<>;
    Series<double> source1;
    Series<double> source2;
    OptBool step(Record& rt, double source1, double source2);
};

}  // namespace lumox::lib
