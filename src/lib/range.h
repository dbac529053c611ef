// Range and volatility: highestbars, lowestbars, highest, lowest, dev, tr, atr, stdev.
#pragma once
#include <array>

#include "lib/decl.h"

namespace lumox::lib {

// Returns an Offset, not a value; bars is the search state kept between steps of one instance.
struct Highestbars {
    static constexpr const char* name = "Incr_fn_highestbars_d660d5";
    static constexpr std::array params{Param::input("_25595_src"), Param::length("_25596_length", 14)};
    using Record = RuntimeCtx<>;
    BarsState bars;
    Series<double> src;
    Offset step(Record& rt, double src, Length length);
};

// Mirror of Highestbars for the lowest value, with its own BarsState.
struct Lowestbars {
    static constexpr const char* name = "Incr_fn_lowestbars_84f625";
    static constexpr std::array params{Param::input("_25598_src"), Param::length("_25599_length", 14)};
    using Record = RuntimeCtx<>;
    BarsState bars;
    Series<double> src;
    Offset step(Record& rt, double src, Length length);
};

// Keeps the same kind of state as Highestbars, but step returns the value at the found offset.
struct Highest {
    static constexpr const char* name = "Incr_fn_highest_953656";
    static constexpr std::array params{Param::input("_25601_src"), Param::length("_25602_length", 14)};
    using Record = RuntimeCtx<>;
    BarsState bars;
    Series<double> src;
    double step(Record& rt, double src, Length length);
};

struct Lowest {
    static constexpr const char* name = "Incr_fn_lowest_9785f8";
    static constexpr std::array params{Param::input("_25604_src"), Param::length("_25605_length", 14)};
    using Record = RuntimeCtx<>;
    BarsState bars;
    Series<double> src;
    double step(Record& rt, double src, Length length);
};

// Default length of 14, like the other range indicators that take a source.
struct Dev {
    static constexpr const char* name = "Incr_fn_dev_1b117e";
    static constexpr std::array params{Param::input("_25630_src"), Param::length("_25631_length", 14)};
    using Record = RuntimeCtx<>;
    // Average state used by dev_core alongside the source history.
    SmaState sma;
    Series<double> src;
    double step(Record& rt, double src, Length length);
};

// No source and no state: reads high, low and close from its HlcRecord; handle_na defaults to
// true.
struct Tr {
    static constexpr const char* name = "Incr_fn_tr_ae4a49";
    static constexpr std::array params{Param::flag("_25633_handle_na", true)};
    using Record = HlcRecord;
    double step(Record& rt, bool handle_na);
};

struct Atr {
    static constexpr const char* name = "Incr_fn_atr_3f40d3";
    static constexpr std::array params{Param::length("_25635_length", 14)};
    using Record = HlcRecord;
    // Carried across steps by atr_step; each Atr instance keeps a separate average.
    AtrState atr;
    double step(Record& rt, Length length);
};

struct Stdev {
    static constexpr const char* name = "Incr_fn_stdev_27d3f0";
    // The only length here with no default; biased defaults to true.
    static constexpr std::array params{Param::input("_25643_src"), Param::length("_25644_length"),
                                       Param::flag("_25645_biased", true)};
    using Record = RuntimeCtx<>;
    SmaState sma;
    Series<double> src;
    double step(Record& rt, double src, Length length, bool biased);
};

}  // namespace lumox::lib
