/*
 * Steps the band and channel indicators one bar per call. The three Bollinger variants share
 * bands_step, which pushes the input into src before syncing the record and updating the running
 * sums, so the cores see the current value as the newest history entry. Cci keeps the same order.
 * DonchianChannel ignores src and reads the record's high and low histories.
 */
#include "lib/bands.h"

namespace lumox::lib {

Bollinger::Bands Bollinger::bands_step(Record& rt, double x, Length length, double mult) {
    src.push(x);
    rt.sync_bar();
    const double mid = sma_update(middle, src, length);
    // Worked example: mid 100, standard deviation 2.5 and mult 2 give upper 105 and lower 95.
    const double dev = mult * stdev_core(deviation, src, length);
    return {dev + mid, mid - dev, mid};
}

// The defaults are substituted before the step, so every length has a value.
double Cci::step(Record& rt, double x, Length length) {
    src.push(x);
    rt.sync_bar();
    const double mid = sma_update(middle, src, length);
    // A missing length becomes 0, which dev_core turns into na.
    const double mad = dev_core(deviation, src, length.value_or(0));
    const double d = x - mid;
    // Example: x 110, mid 100 and mad 5 give 10 / 0.075, about 133.3.
    return d / (0.015 * mad);
}

double BollingerBandsPctB::step(Record& rt, double x, Length length, double mult) {
    const Bands b = bands_step(rt, x, length, mult);
    // Example: x 100 between lower 95 and upper 105 gives 0.5.
    return (x - b.lower) / (b.upper - b.lower);
}

double BollingerBandsWidth::step(Record& rt, double x, Length length, double mult) {
    const Bands b = bands_step(rt, x, length, mult);
    return 100.0 * ((b.upper - b.lower) / b.middle);
}

std::tuple<double, double> BollingerBands::step(Record& rt, double x, Length length, double mult) {
    const Bands b = bands_step(rt, x, length, mult);
    return {b.upper, b.lower};
}

std::tuple<double, double, double> DonchianChannel::step(Record& rt, double, Length length) {
    rt.sync_bar();
    const int64_t l = length.value_or(0);
    // The cores return zero or negative offsets, and at_offset reads the value there, giving na
    // while an offset is still absent.
    const double lower = at_offset(rt.low, lowestbars_core(lowest, rt.low, l));
    const double upper = at_offset(rt.high, highestbars_core(highest, rt.high, l));
    return {upper, lower, 0.5 * (lower + upper)};
}

}  // namespace lumox::lib
