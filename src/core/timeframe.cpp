/*
 * Maps each TimeUnit to a name, a display letter and a nominal length in seconds through one table
 * indexed by the enum value, and uses that table to parse, print and measure Timeframe values.
 * info() and timeframe_from_str convert between table index and enum value, so the table must keep
 * TimeUnit's order. Unknown lies past the table's end, which is why the printers fall back to "?"
 * and "Unknown". A parse failure returns the default Unknown timeframe instead of throwing.
 */
#include "core/timeframe.h"

#include <array>

#include "core/error.h"

namespace lumox {
namespace {

struct UnitInfo {
    const char* name;
    char letter;
    int64_t seconds;  // 0: not a calendar unit
};

// Years and Months are nominal lengths of 365 and 30 days. A 0 for Ticks and Ranges marks a unit
// with no length, and unit_seconds reports it as nullopt.
constexpr std::array<UnitInfo, 9> kUnits{{
    {"Years", 'Y', 31'536'000},
    {"Months", 'M', 2'592'000},
    {"Weeks", 'W', 604'800},
    {"Days", 'D', 86'400},
    {"Hours", 'h', 3'600},
    {"Minutes", 'm', 60},
    {"Seconds", 's', 1},
    {"Ticks", 'T', 0},
    {"Ranges", 'R', 0},
}};

constexpr int64_t kMaxLengthSeconds = 9'223'372'036'854'775;

// Null for Unknown or any value past the table.
const UnitInfo* info(TimeUnit u) {
    auto i = static_cast<uint64_t>(u);
    return i < kUnits.size() ? &kUnits[i] : nullptr;
}

}  // namespace

std::optional<int64_t> unit_seconds(TimeUnit u) {
    const UnitInfo* i = info(u);
    if (!i || i->seconds == 0) return std::nullopt;
    return i->seconds;
}

std::string timeframe_display(Timeframe tf) {
    const UnitInfo* i = info(tf.unit);
    if (!i) return "?";
    return std::to_string(tf.count) + i->letter;
}

std::string timeframe_debug(Timeframe tf) {
    const UnitInfo* i = info(tf.unit);
    if (!i) return "Unknown";
    return std::string(i->name) + "(" + std::to_string(tf.count) + ")";
}

// Digits may appear anywhere and are joined together. Every other character must together form
// exactly one unit letter, case-sensitive: "15m" and "m15" both give Minutes(15), "15M" gives
// Months(15), and "15", "15mm" or "1 5m" give Unknown.
Timeframe timeframe_from_str(std::string_view text) {
    uint64_t count = 0;
    bool any_digit = false, overflow = false;
    std::string rest;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        // Any byte outside ASCII makes the whole text Unknown.
        if (c >= 0x80) return {};
        if (c >= '0' && c <= '9') {
            any_digit = true;
            if (__builtin_mul_overflow(count, 10u, &count) || __builtin_add_overflow(count, c - '0', &count))
                overflow = true;
        } else {
            rest += ch;
        }
    }
    if (!any_digit || overflow || rest.size() != 1) return {};
    for (size_t u = 0; u < kUnits.size(); ++u)
        if (kUnits[u].letter == rest[0]) return {static_cast<TimeUnit>(u), count};
    return {};
}

std::optional<Timeframe> timeframe_from_seconds(int64_t seconds) {
    if (seconds < 1) return std::nullopt;
    // Tries Years first and goes down to Seconds, stopping at the first whole count of at least 1
    // and dropping the remainder: 90000 s gives Days(1), 3599 s gives Minutes(59). Ticks is never
    // reached, so its 0 is never a divisor.
    for (size_t u = 0; u <= static_cast<size_t>(TimeUnit::Seconds); ++u)
        if (seconds / kUnits[u].seconds >= 1)
            return Timeframe{static_cast<TimeUnit>(u), static_cast<uint64_t>(seconds / kUnits[u].seconds)};
    // Not reached for seconds >= 1, since the Seconds unit divides to at least 1.
    return std::nullopt;
}

int64_t timeframe_length_seconds(Timeframe tf) {
    // The length is computed in the unit's natural base: days for Years, Months and Days.
    const char* base;
    // 128-bit intermediates keep count * 365 and the product with the unit's seconds from wrapping
    // before the bound check, even for a count of 2^64 - 1.
    unsigned __int128 base_count;
    int64_t base_seconds;
    switch (tf.unit) {
        case TimeUnit::Years: base = "days", base_count = (unsigned __int128)tf.count * 365, base_seconds = 86400; break;
        case TimeUnit::Months: base = "days", base_count = (unsigned __int128)tf.count * 30, base_seconds = 86400; break;
        case TimeUnit::Weeks: base = "weeks", base_count = tf.count, base_seconds = 604800; break;
        case TimeUnit::Days: base = "days", base_count = tf.count, base_seconds = 86400; break;
        case TimeUnit::Hours: base = "hours", base_count = tf.count, base_seconds = 3600; break;
        case TimeUnit::Minutes: base = "minutes", base_count = tf.count, base_seconds = 60; break;
        case TimeUnit::Seconds: base = "seconds", base_count = tf.count, base_seconds = 1; break;
        // Ticks, Ranges and Unknown have no length.
        default: throw Error("Timeframe has no fixed length");
    }
    unsigned __int128 secs = base_count * base_seconds;
    // The base count and the seconds are both checked against the bound, and the message names the
    // base: Weeks(20000000000000) is about 1.2e19 seconds and throws "Timeframe length in weeks is
    // out of bounds".
    if (base_count > (unsigned __int128)kMaxLengthSeconds || secs > (unsigned __int128)kMaxLengthSeconds)
        throw Error(std::string("Timeframe length in ") + base + " is out of bounds");
    return static_cast<int64_t>(secs);
}

}  // namespace lumox
