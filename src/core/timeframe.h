// Timeframe: a bar period, a unit with an unsigned count, or Unknown.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumox {

enum class TimeUnit : uint64_t { Years, Months, Weeks, Days, Hours, Minutes, Seconds, Ticks, Ranges, Unknown };

struct Timeframe {
    TimeUnit unit = TimeUnit::Unknown;
    uint64_t count = 0;  // ignored for Unknown
};

// Seconds per unit for the calendar units; nullopt for Ticks, Ranges and Unknown.
std::optional<int64_t> unit_seconds(TimeUnit u);

std::string timeframe_display(Timeframe tf);  // "15m", "?"
std::string timeframe_debug(Timeframe tf);    // "Minutes(15)", "Unknown"
Timeframe timeframe_from_str(std::string_view text);
// The first calendar unit whose count of the whole seconds is at least 1; nullopt below 1 s.
std::optional<Timeframe> timeframe_from_seconds(int64_t seconds);

// count × seconds per unit (calendar units only). Throws Error naming the unit the length
// was computed in when it exceeds 9223372036854775 seconds.
int64_t timeframe_length_seconds(Timeframe tf);

}  // namespace lumox
