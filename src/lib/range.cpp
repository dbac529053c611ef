/*
 * Steps of the range and volatility indicators. Those with a source push it into src before
 * rt.sync_bar() and pass that history, with the instance's state, to shared cores. tr and atr take
 * high, low and close from the record instead.
 */
#include "lib/range.h"

namespace lumox::lib {

// Every caller passes a length value to the offset and deviation cores; the default is
// substituted before the step.
Offset Highestbars::step(Record& rt, double x, Length length) {
    src.push(x);
    rt.sync_bar();
    return highestbars_core(bars, src, length.value_or(0));
}

Offset Lowestbars::step(Record& rt, double x, Length length) {
    src.push(x);
    rt.sync_bar();
    return lowestbars_core(bars, src, length.value_or(0));
}

double Highest::step(Record& rt, double x, Length length) {
    src.push(x);
    rt.sync_bar();
    // The same offset search as Highestbars, followed by the value found at that offset of src.
    return at_offset(src, highestbars_core(bars, src, length.value_or(0)));
}

double Lowest::step(Record& rt, double x, Length length) {
    src.push(x);
    rt.sync_bar();
    return at_offset(src, lowestbars_core(bars, src, length.value_or(0)));
}

double Dev::step(Record& rt, double x, Length length) {
    src.push(x);
    rt.sync_bar();
    return dev_core(sma, src, length.value_or(0));
}

double Tr::step(Record& rt, bool handle_na) {
    rt.sync_bar();
    return true_range(rt.high, rt.low, rt.close, handle_na);
}

double Atr::step(Record& rt, Length length) {
    rt.sync_bar();
    return atr_step(atr, length, rt.high, rt.low, rt.close);
}

double Stdev::step(Record& rt, double x, Length length, bool biased) {
    src.push(x);
    rt.sync_bar();
    // Unlike dev, stdev passes the Length through unresolved, along with the biased flag.
    return stdev_core(sma, src, length, biased);
}

}  // namespace lumox::lib
