// The runtime record of one indicator object: a handle to the bar context cell and twelve
// histories that mirror the bar under the cursor, one entry per step.
#pragma once
#include <cstdint>
#include <optional>

#include "core/ctx.h"
#include "runtime/series.h"

namespace lumox {

struct RuntimeCtx {
    Ctx ctx;
    Series<double> open;
    Series<double> high;
    Series<double> low;
    Series<double> close;
    Series<double> volume;
    Series<double> hl2;
    Series<double> hlc3;
    Series<double> hlcc4;
    Series<std::optional<int64_t>> bar_index;
    Series<std::optional<int64_t>> last_bar_index;
    Series<std::optional<int64_t>> open_time_ms;
    Series<std::optional<int64_t>> close_time_ms;

    explicit RuntimeCtx(Ctx c) : ctx(std::move(c)) {}

    // One step of every history from the bar under the cursor. Fails, before any history
    // changes, when there is no bar at the cursor.
    void sync_bar();
};

}  // namespace lumox
