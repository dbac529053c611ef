// Building bars from column-oriented data.
#pragma once
#include <optional>
#include <vector>

#include "core/bar.h"

namespace lumox {

// Bar i takes element i of every present column; a missing time column gives absent times,
// a missing number column NaN. The first present column sets the length n; every other
// present column must have length n, else Error naming the first column that does not.
std::vector<OhlcvBar> zip_ohlcv_bars(const std::optional<std::vector<OptTime>>& open_time,
                                     const std::optional<std::vector<OptTime>>& close_time,
                                     const std::optional<std::vector<double>>& open,
                                     const std::optional<std::vector<double>>& high,
                                     const std::optional<std::vector<double>>& low,
                                     const std::optional<std::vector<double>>& close,
                                     const std::optional<std::vector<double>>& volume);

}  // namespace lumox
