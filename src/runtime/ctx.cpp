#include "runtime/ctx.h"

namespace lumox {
namespace {

std::optional<int64_t> epoch_millis(OptTime t) {
    if (!t) return std::nullopt;
    return time_epoch_millis(*t);
}

}  // namespace

void RuntimeCtx::sync_bar() {
    // The read fails before any history grows.
    const OhlcvBar bar = ctx.current_bar();

    open.push(bar.open);
    high.push(bar.high);
    low.push(bar.low);
    close.push(bar.close);
    volume.push(bar.volume);
    hl2.push(0.5 * (bar.high + bar.low));
    hlc3.push(((bar.high + bar.low) + bar.close) / 3.0);
    hlcc4.push((bar.close + ((bar.high + bar.low) + bar.close)) * 0.25);

    bar_index.push(static_cast<int64_t>(ctx.borrow()->bar_index));
    const size_t n = ctx.len();
    last_bar_index.push(n == 0 ? 0 : static_cast<int64_t>(n - 1));

    open_time_ms.push(epoch_millis(bar.open_time));
    close_time_ms.push(epoch_millis(bar.close_time));
}

}  // namespace lumox
