/*
 * Converts an optional bar time to epoch milliseconds, none when absent.
 */
#include "runtime/ctx.h"

namespace lumox {

std::optional<int64_t> epoch_millis(OptTime t) {
    if (!t) return std::nullopt;
    return time_epoch_millis(*t);
}

}  // namespace lumox
