/*
 * Steps of the moving averages. Every step appends its input to the instance's own src history
 * before rt.sync_bar(), so src[0] is the current input. It then reads that history through wma,
 * swma or the shared sma and ema cores, whose state lives in the instance. hma keeps a second
 * history of raw differences and averages that.
 */
#include "lib/moving_averages.h"

#include <cmath>

namespace lumox::lib {
double wma(const Series<double>& h, int64_t m) {
    if (m <= 0 || static_cast<uint64_t>(m) > h.len()) return NAN;
    double norm = 0.0;
    double total = 0.0;
    for (int64_t k = 0; k < m; ++k) {
        // Weight m * (m - k) for the entry k steps back: for m = 3 the weights are 9, 6 and 3 with
        // norm 18, so the result is (9 * h[0] + 6 * h[1] + 3 * h[2]) / 18.
        const double w = static_cast<double>(m * m - k * m);
        norm = norm + w;
        total = total + w * h[k];
    }
    return total / norm;
}

double swma(const Series<double>& h) {
    const double x0 = h[0], x1 = h[1], x2 = h[2], x3 = h[3];
    // The weights 1/6, 2/6, 2/6 and 1/6 on x3, x2, x1 and x0 add up to 1.
    double s = x3 / 6.0 + (x2 + x2) / 6.0;
    s = (x1 + x1) / 6.0 + s;
    return x0 / 6.0 + s;
}

double Swma::step(Record& rt, double x) {
    src.push(x);
    rt.sync_bar();
    return swma(src);
}

double Sma::step(Record& rt, double x, Length length) {
    src.push(x);
    rt.sync_bar();
    return sma_update(sma, src, length);
}

double Ema::step(Record& rt, double x, Length length) {
    src.push(x);
    rt.sync_bar();
    return ema_core(ema, src, length);
}

double Rma::step(Record& rt, double x, Length length) {
    src.push(x);
    rt.sync_bar();
    // Smoothing alpha is 1 / length instead of ema's default; a length of 14 gives about 0.0714,
    // and an absent length gives NaN.
    const double alpha = length ? 1.0 / static_cast<double>(*length) : NAN;
    return ema_core(ema, src, length, alpha);
}

double Wma::step(Record& rt, double x, Length length) {
    src.push(x);
    rt.sync_bar();
    return length ? wma(src, *length) : NAN;
}

double Lwma::step(Record& rt, double x, Length length) {
    src.push(x);
    rt.sync_bar();
    return length ? wma(src, *length) : NAN;
}

double Hma::step(Record& rt, double x, Length length) {
    src.push(x);
    rt.sync_bar();
    const int64_t l = length.value_or(0);  // the default is substituted before the step
    const double half = l > 1 ? wma(src, l / 2) : NAN;
    const double full = wma(src, l);
    // raw is pushed on every step, even when the result is na, so it keeps one entry per step,
    // aligned with src.
    raw.push((half + half) - full);
    if (l < 0) return NAN;
    // Truncated square root: a length of 14 gives 3, so the final wma averages the last 3 raw
    // entries.
    const auto s = static_cast<int64_t>(std::sqrt(static_cast<double>(l)));
    return wma(raw, s);
}

double Vwma::step(Record& rt, double x, Length length) {
    src.push(x);
    rt.sync_bar();
    // src[0] is x, pushed just above, so this is the current step's price times its volume.
    price_volume.push(src[0] * rt.volume[0]);
    const double num = sma_update(price_volume_sma, price_volume, length);
    const double den = sma_update(volume_sma, rt.volume, length);
    return num / den;
}

}  // namespace lumox::lib
