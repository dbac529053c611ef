// Bands and channels: cci, bollinger_bands_pct_b, bollinger_bands_width, bollinger_bands,
// donchian_channel.
#pragma once
#include <array>
#include <tuple>

#include "lib/decl.h"

namespace lumox::lib {

// The commodity channel index: the distance of src from its average, over 0.015 times the mean
// absolute deviation.
struct Cci {
    static constexpr const char* name = "Incr_fn_cci_b18c60";
    static constexpr std::array params{Param::input("_25640_src"), Param::length("_25641_length", 14)};
    using Record = RuntimeCtx<>;
    SmaState middle;
    SmaState deviation;
    Series<double> src;
    double step(Record& rt, double src, Length length);
};

// The state and the band computation shared by the three Bollinger classes: bands mult
// standard deviations either side of the running-sum average of the last L src values.
struct Bollinger {
    struct Bands {
        double upper, lower, middle;
    };
    static constexpr std::array<Param, 3> params_named(const char* src, const char* length, const char* mult) {
        return {Param::input(src), Param::length(length, 20), Param::setting(mult, 2.0)};
    }
    using Record = RuntimeCtx<>;
    SmaState middle;
    SmaState deviation;  // the standard deviation's own running sum
    Series<double> src;
    // Takes in src and synchronises the record: the common beginning of the three steps.
    Bands bands_step(Record& rt, double src, Length length, double mult);
};

// %b: where src lies between the lower band (0) and the upper band (1).
struct BollingerBandsPctB : Bollinger {
    static constexpr const char* name = "Incr_fn_bollinger_bands_pct_b_3524c8";
    static constexpr auto params = params_named("_25660_src", "_25661_length", "_25662_mult");
    double step(Record& rt, double src, Length length, double mult);
};

// The distance between the bands in percent of the middle line.
struct BollingerBandsWidth : Bollinger {
    static constexpr const char* name = "Incr_fn_bollinger_bands_width_20abf5";
    static constexpr auto params = params_named("_25669_src", "_25670_length", "_25671_mult");
    double step(Record& rt, double src, Length length, double mult);
};

// (upper, lower)
struct BollingerBands : Bollinger {
    static constexpr const char* name = "Incr_fn_bollinger_bands_aca737";
    static constexpr auto params = params_named("_25678_src", "_25679_length", "_25680_mult");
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
