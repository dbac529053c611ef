// The trading instruction a strategy hands to a backtest for one bar.
#pragma once
#include <optional>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lumox {

// What a signal asks for. `value` is the size of Size and the fraction of EquityPct.
struct SignalKind {
    enum class Tag { Size, EquityPct, Hold, CloseAll };
    Tag tag = Tag::Hold;
    double value = 0.0;
};

// A signal with the caller's annotations; the engine reads the kind alone.
struct Signal {
    SignalKind kind;
    std::optional<std::string> id;
    std::optional<std::string> comment;
};

// One optional instruction per bar, counted from the first bar advanced. The engine drops a
// signal's id and comment unread, so the list holds the kinds alone.
using SignalList = std::vector<std::optional<SignalKind>>;

// A list of `bars` elements: element i holds the signal of offset i (the later one of equal
// offsets), or none. Offsets from `bars` on are dropped.
inline SignalList expand_signal_offsets(const std::vector<std::pair<uint64_t, SignalKind>>& entries, size_t bars) {
    SignalList list(bars);
    for (const auto& [offset, kind] : entries)
        if (offset < bars) list[offset] = kind;
    return list;
}

}  // namespace lumox
