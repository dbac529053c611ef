// The system's time value: a UTC instant with nanosecond precision, optional on bars.
#pragma once
#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace lumox {

// Seconds since 1970-01-01T00:00:00Z plus a nanosecond fraction in [0, 1e9).
// Supported range: the years -32767 to 32767 of the proleptic Gregorian calendar.
struct Time {
    int64_t sec = 0;
    int32_t nsec = 0;

    friend constexpr auto operator<=>(Time, Time) = default;
};

struct CivilTime {
    int32_t year;
    uint32_t month, day, hour, minute, second, nanosecond;
};

// The instant of a civil date and time; nullopt when the calendar rejects a field.
std::optional<Time> time_from_civil(const CivilTime& c);
// A date alone, at midnight.
std::optional<Time> time_from_date(int32_t year, uint32_t month, uint32_t day);
CivilTime time_to_civil(Time t);

bool time_in_range(Time t);
// t + seconds, or nullopt when the result leaves the supported range.
std::optional<Time> time_add_seconds(Time t, int64_t seconds);

int64_t time_days_from_epoch(Time t);   // floor division of the seconds by one day
int64_t time_epoch_millis(Time t);

// "2024-01-02T03:04:05.500Z": fraction with 3, 6 or 9 digits, only when not zero.
std::string time_text(Time t);

// An optional time; absent orders before every present time.
class OptTime {
public:
    constexpr OptTime() = default;
    constexpr OptTime(Time t) : t_(t) {}
    constexpr OptTime(std::nullopt_t) {}

    constexpr bool has_value() const { return t_.nsec >= 0; }
    constexpr explicit operator bool() const { return has_value(); }
    constexpr Time operator*() const { return t_; }
    constexpr const Time* operator->() const { return &t_; }

    friend constexpr bool operator==(OptTime a, OptTime b) {
        return a.has_value() == b.has_value() && (!a.has_value() || a.t_ == b.t_);
    }
    friend constexpr std::strong_ordering operator<=>(OptTime a, OptTime b) {
        if (a.has_value() != b.has_value()) return a.has_value() ? std::strong_ordering::greater : std::strong_ordering::less;
        if (!a.has_value()) return std::strong_ordering::equal;
        return a.t_ <=> b.t_;
    }

private:
    Time t_{0, -1};  // nsec < 0 marks absence
};

// "None" or "Some(<time text>)", the form used by debug texts and the sanity check.
std::string opt_time_debug(OptTime t);

}  // namespace lumox
