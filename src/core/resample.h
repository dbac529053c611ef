// Folding the bars of a store into coarser bars: groups of n bars, fixed-length buckets that
// start at a bar's own open time, or buckets aligned to a UTC calendar grid.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "core/bar.h"
#include "core/ohlcv.h"
#include "core/timeframe.h"

namespace lumox {

// Groups of n consecutive bars; n = 0 copies every bar.
std::vector<OhlcvBar> resample_by_count(std::span<const OhlcvBar> bars, uint64_t n);
// Buckets of `length` seconds, each starting at the open time of its first bar.
std::vector<OhlcvBar> resample_by_duration(std::span<const OhlcvBar> bars, int64_t length);
// Runs of consecutive bars with the same UTC grid key, the key being the bucket's open time.
std::vector<OhlcvBar> resample_aligned(std::span<const OhlcvBar> bars, Timeframe tf);

// Chooses the mode by the unit and `align_utc`. Throws Error on failure; nothing partial.
std::vector<OhlcvBar> resample(std::span<const OhlcvBar> bars, Timeframe tf, bool align_utc);
// The same over a store under one read acquisition; the new store is labelled `tf`.
ArcOhlcv resample(const ArcOhlcv& store, Timeframe tf, bool align_utc);

}  // namespace lumox
