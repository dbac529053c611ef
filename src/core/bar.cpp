/*
 * Merges two bars into one and renders a bar as debug text.
 */
#include "core/bar.h"

#include "core/numfmt.h"

namespace lumox {

OhlcvBar merge_bar_rule(const OhlcvBar& a, const OhlcvBar& b) {
    OhlcvBar r = a;
    // On equal open times the first bar keeps its open time and open.
    if (b.open_time < a.open_time) {
        r.open_time = b.open_time;
        r.open = b.open;
    }
    if (b.close_time > a.close_time) {
        r.close_time = b.close_time;
        r.close = b.close;
    }
    // A NaN in a always yields b's value, while a NaN in b loses the comparison and keeps a's:
    // highs NaN and 5 give 5, and 7 and NaN give 7.
    if (std::isnan(a.high) || b.high > a.high) r.high = b.high;
    if (std::isnan(a.low) || b.low < a.low) r.low = b.low;
    // Volumes add, so a NaN in either makes the sum NaN.
    r.volume = a.volume + b.volume;
    return r;
}

std::string ohlcv_bar_text(const OhlcvBar& b) {
    return "OhlcvBar { open_time: " + opt_time_debug(b.open_time) + ", close_time: " + opt_time_debug(b.close_time) +
           ", open: " + float_debug(b.open) + ", high: " + float_debug(b.high) + ", low: " + float_debug(b.low) +
           ", close: " + float_debug(b.close) + ", volume: " + float_debug(b.volume) + " }";
}

}  // namespace lumox
