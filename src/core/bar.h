// The bar record and the rule that merges two bars.
#pragma once
#include <cmath>
#include <string>
#include <type_traits>

#include "core/time.h"

namespace lumox {

struct OhlcvBar {
    OptTime open_time;
    OptTime close_time;
    double open = NAN;
    double high = NAN;
    double low = NAN;
    double close = NAN;
    double volume = NAN;
};
static_assert(std::is_trivially_copyable_v<OhlcvBar>);

// The earlier open time brings its open, the later close time its close; high and low are the
// larger and smaller non-NaN values; volumes add.
OhlcvBar merge_bar_rule(const OhlcvBar& a, const OhlcvBar& b);

// OhlcvBar { open_time: None, close_time: ..., open: NaN, ... }
std::string ohlcv_bar_text(const OhlcvBar& b);

}  // namespace lumox
