/*
 * Implements the shared incremental cores: running-window averages and sums, exponential averages,
 * standard and mean absolute deviation, highest and lowest offsets, and the true range average.
 * Each call is one step. The caller pushes the newest value into the history first, and each call
 * updates counters in the state, so skipping or repeating a call shifts the warm-up. Window sums
 * are kept as a running total changed by the value that enters and the one that leaves, while the
 * deviations scan the whole window again on every step.
 */
#include "lib/cores.h"

#include <algorithm>

namespace lumox::lib {
namespace {

// Number of window positions 0..L-1 that exist in the history.
int64_t window_in_history(const Series<double>& h, int64_t length) {
    // Caps the length at the number of stored entries.
    return std::min(length, static_cast<int64_t>(h.len()));
}

// The sum over the last L values of f(value); na when a value is na or missing.
template <class F>
double window_sum(const Series<double>& h, int64_t length, F f) {
    // A window reaching past the stored entries is na before anything is scanned.
    if (static_cast<uint64_t>(length) > h.len()) return NAN;  // positions past the oldest are na
    double acc = 0.0;
    for (int64_t k = 0; k < length; ++k) {
        acc = acc + f(h[k]);
        // Stops at the first na instead of summing the rest.
        if (std::isnan(acc)) return NAN;
    }
    return acc;
}

template <class Better>
Offset bars_core(BarsState& b, const Series<double>& h, int64_t length, Better better) {
    // steps counts calls. While warming up, the first length - 1 calls give nullopt: length 3
    // gives nullopt on calls 1 and 2.
    b.steps += 1;
    if (b.warm_up && b.steps < length) return std::nullopt;
    double best = h[0];
    int64_t off = 0;
    auto visit = [&](int64_t k) {
        double v = h[k];
        if (std::isnan(v) || std::isnan(best)) return;
        // k grows with age and the test includes equality, so a tie found later, at an older bar,
        // wins.
        if (better(v, best)) {
            best = v;
            off = k;
        }
    };
    if (length >= 2) {
        // A na newest value gives offset 0 without a scan.
        if (std::isnan(best)) return 0;  // never replaced
        const int64_t end = window_in_history(h, length);
        for (int64_t k = 1; k < end; ++k) visit(k);
    } else if (length <= 0) {
        visit(1);
        visit(0);
    }
    // Negated so the result is minus the bars back: off 2 gives -2.
    return -off;
}

// Takes in the newest value and drops the one L back; true once the window is full.
bool window_update(SmaState& s, const Series<double>& h, Length length) {
    const double x = h[0];
    if (!std::isnan(x)) s.valid_count += 1;
    // After the push, h[L] is the value leaving the window. A missing length reads h[0], so x is
    // added and taken away and the sum stays the same.
    const double drop = h[length.value_or(0)];
    s.window_sum = (s.window_sum + or_zero(x)) - or_zero(drop);
    // valid_count never goes down. With length 3 and inputs 1, na, 2, 4 the counts are 1, 1, 2, 3,
    // so the result is na for three steps and ready at the fourth.
    return length && !(s.warm_up && s.valid_count < *length);
}

}  // namespace

double sma_update(SmaState& s, const Series<double>& h, Length length) {
    if (!window_update(s, h, length)) return NAN;
    // Divides by L even when some window values are na and counted as 0: window 4, 2, na gives 6 /
    // 3 = 2.
    return s.window_sum / static_cast<double>(*length);
}

double window_sum_update(SmaState& s, const Series<double>& h, Length length) {
    return window_update(s, h, length) ? s.window_sum : NAN;
}

double ema_core(EmaState& e, const Series<double>& h, Length length, std::optional<double> alpha) {
    // Precedence: an explicit alpha, then 2 / (L + 1) (L 9 gives 0.2), else na.
    const double a = alpha ? *alpha : length ? 2.0 / (static_cast<double>(*length) + 1.0) : NAN;
    e.steps += 1;
    double result;
    // Uses the running average while fewer than L steps have run, or whenever the previous result
    // is na. After that it blends: last 10, alpha 0.5 and input 14 give 12.
    if ((e.warm_up && length && e.steps < *length) || std::isnan(e.last))
        result = sma_update(e.seed, h, length);
    else
        result = (e.last * (1.0 - a)) + (a * h[0]);
    e.last = result;
    return result;
}

double stdev_core(SmaState& s, const Series<double>& h, Length length, bool biased) {
    const double mean = sma_update(s, h, length);
    if (!length || *length <= 0 || std::isnan(mean)) return NAN;
    const int64_t n = *length;
    // A deviation within 1e-10 of the mean is rounding noise and counts as 0.
    const double acc = window_sum(h, n, [mean](double v) {
        double d = v - mean;
        if (std::fabs(d) <= 1e-10) d = 0.0;
        return d * d;
    });
    if (std::isnan(acc)) return NAN;
    // Divides by n when biased and by n - 1 otherwise: a sum of squares of 8 over 4 values gives
    // sqrt(2) or sqrt(8/3).
    return std::sqrt(acc / (biased ? static_cast<double>(n) : static_cast<double>(n - 1)));
}

double dev_core(SmaState& s, const Series<double>& h, int64_t length) {
    const double mean = sma_update(s, h, length);
    // The average state is still updated before a non-positive length returns na.
    if (length <= 0 || std::isnan(mean)) return NAN;
    const double acc = window_sum(h, length, [mean](double v) { return std::fabs(v - mean); });
    // Example: values 1, 2, 3 with mean 2 give (1 + 0 + 1) / 3, about 0.667. An na sum stays na
    // through the division.
    return acc / static_cast<double>(length);
}

Offset highestbars_core(BarsState& b, const Series<double>& h, int64_t length) {
    return bars_core(b, h, length, [](double v, double best) { return v >= best; });
}

Offset lowestbars_core(BarsState& b, const Series<double>& h, int64_t length) {
    return bars_core(b, h, length, [](double v, double best) { return v <= best; });
}

double true_range(const Series<double>& high, const Series<double>& low, const Series<double>& close,
                  bool handle_na) {
    const bool previous = !std::isnan(high[1]) && !std::isnan(low[1]) && !std::isnan(close[1]);
    // With handle_na, a bar with no complete previous bar uses high minus low alone.
    if (!previous) return handle_na ? high[0] - low[0] : NAN;
    // Example: high 12, low 10 and previous close 15 give max(2, 3, 5) = 5.
    return max_na(max_na(high[0] - low[0], std::fabs(high[0] - close[1])), std::fabs(low[0] - close[1]));
}

double atr_step(AtrState& a, Length length, const Series<double>& high, const Series<double>& low,
                const Series<double>& close) {
    // Pushed before ema_core so the new range is the newest history entry. alpha 1/L, for example
    // about 0.0714 for L 14, overrides the ema default.
    a.true_ranges.push(true_range(high, low, close, true));
    const double alpha = length ? 1.0 / static_cast<double>(*length) : NAN;
    return ema_core(a.ema, a.true_ranges, length, alpha);
}

}  // namespace lumox::lib
