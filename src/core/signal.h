// The trading instruction a strategy hands to a backtest for one bar.
#pragma once
#include <algorithm>
#include <cstdint>
#include <optional>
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

// Signals by offset (counted like a SignalList's elements).
using SignalOffsets = std::vector<std::pair<uint64_t, SignalKind>>;

// The offsets below `bars` in ascending order, each once with the later of its signals.
inline SignalOffsets sorted_signal_offsets(SignalOffsets entries, size_t bars) {
    std::erase_if(entries, [bars](const auto& e) { return e.first >= bars; });
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i)
        if (i + 1 == entries.size() || entries[i + 1].first != entries[i].first) entries[kept++] = entries[i];
    entries.resize(kept);
    return entries;
}

}  // namespace lumox
