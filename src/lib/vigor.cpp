/*
 * Steps of the vigor, volatility and ultimate oscillators. Each one synchronises the record,
 * pushes derived values into its own histories, and combines window sums or ema averages whose
 * state lives in the instance.
 */
#include "lib/vigor.h"

#include "lib/moving_averages.h"

namespace lumox::lib {
double RelativeVigorIndex::step(Record& rt, Length length) {
    rt.sync_bar();
    co.push(rt.close.now() - rt.open.now());
    // swma needs four entries of co, so num is na for the first three steps.
    num.push(swma(co));
    const double numerator = window_sum_update(num_sum, num, length);
    hl.push(rt.high.now() - rt.low.now());
    den.push(swma(hl));
    const double denominator = window_sum_update(den_sum, den, length);
    return numerator / denominator;
}

double RelativeVolatilityIndex::step(Record& rt, double x, Length length) {
    src.push(x);
    rt.sync_bar();
    const double dev = stdev_core(sma, src, length);
    const double s0 = src[0], s1 = src[1];
    up.push(s0 - s1 <= 0 ? 0.0 : dev);  // a NaN difference takes dev
    // An unchanged source gives up 0 and down dev, so flat steps count as down; a NaN difference
    // gives dev to both.
    down.push(s0 > s1 ? 0.0 : dev);
    const double upper = ema_core(upper_ema, up, length);
    const double lower = ema_core(lower_ema, down, length);
    // An upper average of 3 and a lower of 1 give 100 * 3 / 4 = 75.
    return 100.0 * (upper / (upper + lower));
}

double PressureWindow::average(const Series<double>& bp, const Series<double>& tr, Length length) {
    const double bp_total = window_sum_update(bp_sum, bp, length);
    const double tr_total = window_sum_update(tr_sum, tr, length);
    return bp_total / tr_total;
}

double UltimateOscillator::step(Record& rt, Length fast_length, Length medium_length, Length slow_length) {
    rt.sync_bar();
    const double p = rt.close[1];
    const double hi = max_na(rt.high.now(), p);
    const double lo = min_na(rt.low.now(), p);
    bp.push(rt.close[0] - lo);
    tr.push(hi - lo);
    const double a_fast = fast.average(bp, tr, fast_length);
    const double a_medium = medium.average(bp, tr, medium_length);
    const double a_slow = slow.average(bp, tr, slow_length);
    // The weights 4, 2 and 1 sum to 7: with all three averages at 0.5 the result is 50.
    return (100.0 * ((4.0 * a_fast + 2.0 * a_medium) + a_slow)) / 7.0;
}

}  // namespace lumox::lib
