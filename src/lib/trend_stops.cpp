/*
 * Steps of supertrend and chande_kroll_stop, both built on atr_step over the record's high, low
 * and close. Supertrend reads its own previous bands, level and atr, and pushes the new ones only
 * at the end, so every read must come before the pushes.
 */
#include "lib/trend_stops.h"

namespace lumox::lib {

// The histories hold one entry per earlier step here: [0] is the previous step's entry.
std::tuple<double, std::optional<int64_t>> Supertrend::step(Record& rt, double s, double f, Length p) {
    rt.sync_bar();
    const double a = atr_step(atr, p, rt.high, rt.low, rt.close);
    const double u = f * a + s;
    const double l = s - f * a;
    const double pu = or_zero(upper[0]);
    const double pl = or_zero(lower[0]);
    const double pc = rt.close[1];
    // The lower band only rises unless the previous close fell below it: l = 98, pl = 100 and pc =
    // 101 keep 100, while pc = 99 takes 98.
    const double lower_band = l > pl ? l : pc < pl ? l : pl;
    const double upper_band = u < pu ? u : pc > pu ? u : pu;
    const double close = rt.close[0];
    int64_t direction;
    // Direction is 1 while the previous atr is na. After that it flips only when the close crosses
    // the band that the previous level followed.
    if (std::isnan(atrs[0]))
        direction = 1;
    else if (level[0] == pu)
        direction = close > upper_band ? -1 : 1;
    else
        direction = close < lower_band ? 1 : -1;
    const double value = direction == -1 ? lower_band : upper_band;
    upper.push(upper_band);
    lower.push(lower_band);
    level.push(value);
    atrs.push(a);
    return {value, direction};
}

// The defaults are substituted before the step, so every length has a value.
std::tuple<double, double> ChandeKrollStop::step(Record& rt, Length atr_length, double c, Length stop_length) {
    rt.sync_bar();
    const int64_t l = atr_length.value_or(0), q = stop_length.value_or(0);
    const double hh = at_offset(rt.high, highestbars_core(highest_high, rt.high, l));
    const double atr1 = atr_step(high_atr, atr_length, rt.high, rt.low, rt.close);
    // Pushed on every step, so the second search over stop_length has one entry per step.
    first_high_stops.push(hh - (c * atr1));
    const double ll = at_offset(rt.low, lowestbars_core(lowest_low, rt.low, l));
    const double atr2 = atr_step(low_atr, atr_length, rt.high, rt.low, rt.close);
    first_low_stops.push(ll + (c * atr2));
    return {at_offset(first_high_stops, highestbars_core(high_stop, first_high_stops, q)),
            at_offset(first_low_stops, lowestbars_core(low_stop, first_low_stops, q))};
}

}  // namespace lumox::lib
