/*
 * Builds bars from parallel optional columns. It first checks that every present column has the
 * same length, then fills each bar's fields from the present columns at that row. Absent columns
 * leave their fields at the bar's defaults, no time and NaN.
 */
#include "core/columns.h"

#include <string>

#include "core/error.h"

namespace lumox {
namespace {

struct ColumnLength {
    const char* name;
    std::optional<size_t> len;
};

template <class T>
ColumnLength length_of(const char* name, const std::optional<std::vector<T>>& col) {
    return {name, col ? std::optional<size_t>(col->size()) : std::nullopt};
}

}  // namespace

std::vector<OhlcvBar> zip_ohlcv_bars(const std::optional<std::vector<OptTime>>& open_time,
                                     const std::optional<std::vector<OptTime>>& close_time,
                                     const std::optional<std::vector<double>>& open,
                                     const std::optional<std::vector<double>>& high,
                                     const std::optional<std::vector<double>>& low,
                                     const std::optional<std::vector<double>>& close,
                                     const std::optional<std::vector<double>>& volume) {
    // The order here sets which column fixes the expected length and which one is named in an
    // error.
    const ColumnLength lengths[] = {
        length_of("open_time", open_time), length_of("close_time", close_time), length_of("open", open),
        length_of("high", high),           length_of("low", low),               length_of("close", close),
        length_of("volume", volume),
    };
    // The first present column fixes n. Example: open of length 3 and close of length 4 throws
    // "column 'close' must be absent or of length 3, got length 4".
    std::optional<size_t> n;
    for (const ColumnLength& c : lengths) {
        if (!c.len) continue;
        if (!n) {
            n = c.len;
        } else if (*c.len != *n) {
            throw Error(std::string("column '") + c.name + "' must be absent or of length " + std::to_string(*n) +
                        ", got length " + std::to_string(*c.len));
        }
    }

    // With every column absent, n is empty and no bars are built.
    std::vector<OhlcvBar> bars(n.value_or(0));
    for (size_t i = 0; i < bars.size(); ++i) {
        OhlcvBar& b = bars[i];
        if (open_time) b.open_time = (*open_time)[i];
        if (close_time) b.close_time = (*close_time)[i];
        if (open) b.open = (*open)[i];
        if (high) b.high = (*high)[i];
        if (low) b.low = (*low)[i];
        if (close) b.close = (*close)[i];
        if (volume) b.volume = (*volume)[i];
    }
    return bars;
}

}  // namespace lumox
