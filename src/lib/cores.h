// Computations shared by several indicators. Each updates a small sub-state record that the
// calling indicator embeds, reads histories whose newest entry is the current step's input,
// and never raises: every numeric problem yields na.
#pragma once
#include <cmath>
#include <cstdint>
#include <optional>

#include "runtime/series.h"

namespace lumox::lib {

using Length = std::optional<int64_t>;
using Offset = std::optional<int64_t>;

// x, or 0 when x is na.
inline double or_zero(double x) { return std::isnan(x) ? 0.0 : x; }
// The larger / smaller value; na when either is na.
inline double max_na(double a, double b) { return std::isnan(a) || std::isnan(b) ? NAN : a < b ? b : a; }
inline double min_na(double a, double b) { return std::isnan(a) || std::isnan(b) ? NAN : b < a ? b : a; }

struct SmaState {
    bool warm_up = true;
    int64_t valid_count = 0;  // non-na values seen
    double window_sum = 0.0;
};

struct EmaState {
    bool warm_up = true;
    int64_t steps = 0;
    SmaState seed;
    double last = NAN;  // the previous result
};

struct BarsState {
    bool warm_up = true;
    int64_t steps = 0;
};

struct AtrState {
    EmaState ema;
    Series<double> true_ranges;
};

// Running-sum average of the last L values, na counting as 0; na until L non-na values.
double sma_update(SmaState& s, const Series<double>& h, Length length);
// The same window update without the division: the sum of the last L values, na counting as
// 0; na until L non-na values.
double window_sum_update(SmaState& s, const Series<double>& h, Length length);
// Exponential average seeded by the running-sum average; alpha defaults to 2 / (L + 1).
double ema_core(EmaState& e, const Series<double>& h, Length length, std::optional<double> alpha = std::nullopt);
// Standard deviation of the last L values around their running-sum average.
double stdev_core(SmaState& s, const Series<double>& h, Length length, bool biased = true);
// Mean absolute deviation of the last L values around their running-sum average.
double dev_core(SmaState& s, const Series<double>& h, int64_t length);
// Minus the bars back of the highest / lowest non-na value of the last L (ties to the older).
Offset highestbars_core(BarsState& b, const Series<double>& h, int64_t length);
Offset lowestbars_core(BarsState& b, const Series<double>& h, int64_t length);
// The value of h at an offset core's result (minus the bars back); na when there is none.
inline double at_offset(const Series<double>& h, Offset off) { return off ? h[-*off] : NAN; }
double true_range(const Series<double>& high, const Series<double>& low, const Series<double>& close,
                  bool handle_na);
// Running (Wilder) average of the true range; appends one true range per call.
double atr_step(AtrState& a, Length length, const Series<double>& high, const Series<double>& low,
                const Series<double>& close);

}  // namespace lumox::lib
