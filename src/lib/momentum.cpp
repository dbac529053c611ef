/*
 * Steps the momentum oscillators bar by bar, built from the moving-average cores and
 * rate_of_change. Most steps append the input to their own src history, then synchronise the
 * record. EmaPair runs a fast and a slow exponential average over one series. SourceAverages
 * appends the input before asking EmaPair. Macd and PriceOscillator take their pair from an update
 * call of that form, and VolumeOscillator feeds the record's volume history straight into EmaPair.
 */
#include "lib/momentum.h"

#include "lib/cumulative.h"
#include "lib/moving_averages.h"

namespace lumox::lib {
namespace {

// The positive part of a change; na stays na.
double positive_part(double d) {
    // A change of -3 gives 0, a change of 2 gives 2. The first bar's na difference stays na.
    if (std::isnan(d)) return NAN;
    return d >= 0 ? d : 0.0;
}

// The difference of two averages in percent of the second.
double percent_difference(double fast, double slow) { return 100.0 * ((fast - slow) / slow); }

}  // namespace

std::pair<double, double> EmaPair::update(const Series<double>& h, Length short_length, Length long_length) {
    const double fast = ema_core(short_ema, h, short_length);
    const double slow = ema_core(long_ema, h, long_length);
    return {fast, slow};
}

std::pair<double, double> SourceAverages::update(Record& rt, double x, Length short_length, Length long_length) {
    src.push(x);
    rt.sync_bar();
    return emas.update(src, short_length, long_length);
}

double Rsi::step(Record& rt, double x, Length length) {
    src.push(x);
    rt.sync_bar();
    // Opposite differences split each move: a rise of 2 gives gain 2 and loss 0.
    gains.push(positive_part(src[0] - src[1]));
    losses.push(positive_part(src[1] - src[0]));
    // The smoothing weight is 1/L, for example about 0.0714 for L = 14. Without a length the
    // weight is NaN.
    const double alpha = length ? 1.0 / static_cast<double>(*length) : NAN;
    const double up = ema_core(gain_ema, gains, length, alpha);
    const double down = ema_core(loss_ema, losses, length, alpha);
    // With no losses, up / down is infinite and the result is 100. With neither gains nor losses,
    // it is NaN.
    return 100.0 - 100.0 / (1.0 + up / down);
}

double AwesomeOscillator::step(Record& rt, double x, Length slow_length, Length fast_length) {
    src.push(x);
    rt.sync_bar();
    const double a_fast = sma_update(fast_sma, src, fast_length);
    const double a_slow = sma_update(slow_sma, src, slow_length);
    // The oscillator keeps its own history, so the step returns its change from the previous bar.
    ao.push(a_fast - a_slow);
    return ao[0] - ao[1];
}

// The lengths have defaults, so the frame always passes values.
double CoppockCurve::step(Record& rt, double x, Length wma_length, Length long_roc_length, Length short_roc_length) {
    src.push(x);
    rt.sync_bar();
    const double roc_long = rate_of_change(src, long_roc_length.value_or(14));
    const double roc_short = rate_of_change(src, short_roc_length.value_or(11));
    // The sum stays na until both rates of change have their full lookback.
    roc_sum.push(roc_long + roc_short);
    return wma(roc_sum, wma_length.value_or(10));
}

double Macd::step(Record& rt, double x, Length short_length, Length long_length) {
    const auto [fast, slow] = update(rt, x, short_length, long_length);
    return fast - slow;
}

double PriceOscillator::step(Record& rt, double x, Length short_length, Length long_length) {
    const auto [fast, slow] = update(rt, x, short_length, long_length);
    // Fast 105 and slow 100 give 5.
    return percent_difference(fast, slow);
}

double VolumeOscillator::step(Record& rt, Length short_length, Length long_length) {
    rt.sync_bar();
    // Reads rt.volume as a series, so this indicator keeps no input history of its own.
    const auto [fast, slow] = emas.update(rt.volume, short_length, long_length);
    return percent_difference(fast, slow);
}

}  // namespace lumox::lib
