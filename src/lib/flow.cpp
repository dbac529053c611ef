#include "lib/flow.h"

#include <cmath>
#include <limits>

namespace lumox::lib {
namespace {

// The default is substituted before the step, so a length always holds a value here.
int64_t value_of(Length length) { return length.value_or(0); }

// Appends x to h and returns the window sum of h over the length.
double push_sum(SmaState& sum, Series<double>& h, double x, Length length) {
    h.push(x);
    return window_sum_update(sum, h, length);
}

// The window sum of the one-bar true range: the running average of length 1 of the true range.
template <class Record>
double summed_true_range(SmaState& sum, AtrState& one_bar, Series<double>& true_ranges, const Record& rt,
                      Length length) {
    return push_sum(sum, true_ranges, atr_step(one_bar, 1, rt.high, rt.low, rt.close), length);
}

struct HighLow {
    double hh, ll;
};

// The highest high and the lowest low of the last L bars; na while the offset cores warm up.
template <class Record>
HighLow window_high_low(BarsState& highest, BarsState& lowest, const Record& rt, int64_t length) {
    const Offset hi = highestbars_core(highest, rt.high, length);
    const Offset lo = lowestbars_core(lowest, rt.low, length);
    return {hi ? rt.high[-*hi] : NAN, lo ? rt.low[-*lo] : NAN};
}

// ((-k + L) * 100) / L truncated toward zero for an offset -k, na without one or for L = 0.
// The product is formed in 128 bits, so no length overflows it; the quotient lies in [0, 200].
double aroon_line(Offset off, int64_t length) {
    if (!off || length == 0) return NAN;
    const __int128 scaled = (static_cast<__int128>(*off) + length) * 100;
    return static_cast<double>(static_cast<int64_t>(scaled / length));
}

}  // namespace

std::tuple<double, double> Aroon::step(Record& rt, Length length) {
    rt.sync_bar();
    const int64_t l = value_of(length);
    // The window holds the current bar and the L before it.
    const int64_t window = l == std::numeric_limits<int64_t>::max() ? l : l + 1;
    const double up = aroon_line(highestbars_core(highest, rt.high, window), l);
    const double down = aroon_line(lowestbars_core(lowest, rt.low, window), l);
    return {up, down};
}

double BalanceOfPower::step(Record& rt) {
    rt.sync_bar();
    return (rt.close.now() - rt.open.now()) / (rt.high.now() - rt.low.now());
}

double ChaikinMoneyFlow::step(Record& rt, Length length) {
    rt.sync_bar();
    const double high = rt.high.now(), low = rt.low.now(), close = rt.close.now(), volume = rt.volume[0];
    const bool flat = (close == high && close == low) || high == low;
    const double flow = flat ? 0.0 : ((((close + close) - low) - high) / (high - low)) * volume;
    const double flow_sum = push_sum(money_flow_sum, money_flow, flow, length);
    const double vol_sum = window_sum_update(volume_sum, rt.volume, length);
    return flow_sum / vol_sum;
}

double ChoppinessIndex::step(Record& rt, Length length) {
    rt.sync_bar();
    const double s = summed_true_range(true_range_sum, one_bar, true_ranges, rt, length);
    const int64_t l = value_of(length);
    const auto [hh, ll] = window_high_low(highest, lowest, rt, l);
    return (100.0 * std::log10(s / (hh - ll))) / std::log10(static_cast<double>(l));
}

std::tuple<double, double> VortexIndicator::step(Record& rt, Length length) {
    rt.sync_bar();
    const double sp = push_sum(plus_sum, plus, std::fabs(rt.high[0] - rt.low[1]), length);
    const double sm = push_sum(minus_sum, minus, std::fabs(rt.low[0] - rt.high[1]), length);
    const double st = summed_true_range(true_range_sum, one_bar, true_ranges, rt, length);
    return {sp / st, sm / st};
}

double WilliamsPctR::step(Record& rt, double src, Length length) {
    rt.sync_bar();
    const auto [hh, ll] = window_high_low(highest, lowest, rt, value_of(length));
    return (100.0 * (src - hh)) / (hh - ll);
}

}  // namespace lumox::lib
