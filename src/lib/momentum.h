// Momentum oscillators: rsi, awesome_oscillator, coppock_curve, macd, price_oscillator,
// volume_oscillator.
#pragma once
#include <array>
#include <utility>

#include "lib/decl.h"

namespace lumox::lib {

// A short and a long exponential average of one history, alpha 2 / (length + 1).
struct EmaPair {
    // State of the short average, advanced with alpha 2 / (short_length + 1); a short length of 12
    // gives 2 / 13.
    EmaState short_ema;
    // State of the long average; the default long length of 26 gives an alpha of 2 / 27.
    EmaState long_ema;
    // (short average, long average) of h, whose newest entry is the current step's input.
    std::pair<double, double> update(const Series<double>& h, Length short_length, Length long_length);
};

// Each indicator struct pairs a registered name and parameter list with per-instance state that
// persists between steps. Its step takes the record first, then one argument per entry of params
// in the same order, which registry.h checks at compile time.
struct Rsi {
    static constexpr const char* name = "Incr_fn_rsi_f8ce43";
    // The length defaults to 14 when the caller omits it.
    static constexpr std::array params{Param::input("_25637_src"), Param::length("_25638_length", 14)};
    using Record = RuntimeCtx<>;
    EmaState gain_ema;
    EmaState loss_ema;
    Series<double> gains;
    Series<double> losses;
    Series<double> src;
    double step(Record& rt, double src, Length length);
};

struct AwesomeOscillator {
    static constexpr const char* name = "Incr_fn_awesome_oscillator_b82f25";
    // slow_length defaults to 5 and fast_length to 34, so with the defaults the parameter named
    // slow is the shorter window; step receives them in this order.
    static constexpr std::array params{Param::input("_25653_src"), Param::length("_25654_slow_length", 5),
                                       Param::length("_25655_fast_length", 34)};
    using Record = RuntimeCtx<>;
    SmaState fast_sma;
    SmaState slow_sma;
    Series<double> ao;
    Series<double> src;
    double step(Record& rt, double src, Length slow_length, Length fast_length);
};

struct CoppockCurve {
    static constexpr const char* name = "Incr_fn_coppock_curve_91058b";
    // Three lengths defaulting to 10, 14 and 11, passed to step in this order after the source.
    static constexpr std::array params{Param::input("_25704_src"), Param::length("_25705_wma_length", 10),
                                       Param::length("_25706_long_roc_length", 14),
                                       Param::length("_25707_short_roc_length", 11)};
    using Record = RuntimeCtx<>;
    Series<double> roc_sum;
    Series<double> src;
    double step(Record& rt, double src, Length wma_length, Length long_roc_length, Length short_roc_length);
};

// The state of macd and price_oscillator: two averages of one source.
struct SourceAverages {
    using Record = RuntimeCtx<>;
    // Each Macd or PriceOscillator instance holds its own copy of this state, so the two
    // indicators never share averages.
    EmaPair emas;
    Series<double> src;
    // Appends the source, synchronises, and returns (short average, long average).
    std::pair<double, double> update(Record& rt, double src, Length short_length, Length long_length);
};

// Inherits Record, emas, src and update from SourceAverages; its defaults of 12 and 26 match
// PriceOscillator's.
struct Macd : SourceAverages {
    static constexpr const char* name = "Incr_fn_macd_11279d";
    static constexpr std::array params{Param::input("_25715_src"), Param::length("_25716_short_length", 12),
                                       Param::length("_25717_long_length", 26)};
    double step(Record& rt, double src, Length short_length, Length long_length);
};

struct PriceOscillator : SourceAverages {
    static constexpr const char* name = "Incr_fn_price_oscillator_a632fc";
    static constexpr std::array params{Param::input("_25720_src"), Param::length("_25721_short_length", 12),
                                       Param::length("_25722_long_length", 26)};
    double step(Record& rt, double src, Length short_length, Length long_length);
};

// Takes no source input: its Record asks for the volume history, and the only parameters are the
// two lengths, defaulting to 5 and 10.
struct VolumeOscillator {
    static constexpr const char* name = "Incr_fn_volume_oscillator_a8d339";
    static constexpr std::array params{Param::length("_25752_short_length", 5),
                                       Param::length("_25753_long_length", 10)};
    using Record = RuntimeCtx<history(Field::volume)>;
    // Holds the short and long averages between steps, one pair per instance.
    EmaPair emas;
    double step(Record& rt, Length short_length, Length long_length);
};

}  // namespace lumox::lib
