// Bands and channels: cci, bollinger_bands_pct_b, bollinger_bands_width, bollinger_bands,
// donchian_channel.
#pragma once
#include <array>
#include <tuple>

#include "lib/decl.h"

namespace lumox::lib {

// The state of the Bollinger bands: the middle line's running sum and the one the standard
// deviation keeps.
struct BollingerState {
    SmaState middle;
    SmaState deviation;
};

struct Cci {
    static constexpr const char* name = "Incr_fn_cci_b18c60";
    static constexpr std::array params{Param::input("_25640_src"), Param::length("_25641_length", 14)};
    using Record = RuntimeCtx<>;
    SmaState middle;
    SmaState deviation;
    Series<double> src;
    double step(Record& rt, double src, Length length);
};

// %b: where src lies between the lower band (0) and the upper band (1).
struct BollingerBandsPctB {
    static constexpr const char* name = "Incr_fn_bollinger_bands_pct_b_3524c8";
    static constexpr std::array params{Param::input("_25660_src"), Param::length("_25661_length", 20),
                                       Param::setting("_25662_mult", 2.0)};
    using Record = RuntimeCtx<>;
    BollingerState bands;
    Series<double> src;
    double step(Record& rt, double src, Length length, double mult);
};

// The distance between the bands in percent of the middle line.
struct BollingerBandsWidth {
    static constexpr const char* name = "Incr_fn_bollinger_bands_width_20abf5";
    static constexpr std::array params{Param::input("_25669_src"), Param::length("_25670_length", 20),
                                       Param::setting("_25671_mult", 2.0)};
    using Record = RuntimeCtx<>;
    BollingerState bands;
    Series<double> src;
    double step(Record& rt, double src, Length length, double mult);
};

// (upper, lower)
struct BollingerBands {
    static constexpr const char* name = "Incr_fn_bollinger_bands_aca737";
    static constexpr std::array params{Param::input("_25678_src"), Param::length("_25679_length", 20),
                                       Param::setting("_25680_mult", 2.0)};
    using Record = RuntimeCtx<>;
    BollingerState bands;
    Series<double> src;
    std::tuple<double, double> step(Record& rt, double src, Length length, double mult);
};

// (upper, lower, basis) of the bars' highs and lows; src is accepted and does not enter the
// result, so it is not kept.
struct DonchianChannel {
    static constexpr const char* name = "Incr_fn_donchian_channel_0ff796";
    static constexpr std::array params{Param::input("_25709_src"), Param::length("_25710_length", 20)};
    using Record = RuntimeCtx<history(Field::high), history(Field::low)>;
    BarsState lowest;
    BarsState highest;
    std::tuple<double, double, double> step(Record& rt, double src, Length length);
};

}  // namespace lumox::lib
