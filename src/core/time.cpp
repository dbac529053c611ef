/*
 * Converts between the Time instant (seconds plus nanoseconds since the Unix epoch) and civil UTC
 * fields using std::chrono's proleptic Gregorian calendar, and formats instants as ISO-8601 text.
 * Building a Time checks every field and the year range and returns nullopt on failure.
 * time_to_civil depends on the floor division in time_days_from_epoch, so instants before 1970
 * fall on the right day with a non-negative second of day. time_text is built on time_to_civil.
 */
#include "core/time.h"

#include <chrono>
#include <cstdio>

namespace lumox {
namespace {

namespace chr = std::chrono;
constexpr int64_t kDay = 86400;

// Days since 1970-01-01 for a civil date, negative for earlier dates.
int64_t days_of(chr::year_month_day ymd) { return chr::sys_days{ymd}.time_since_epoch().count(); }

// The first and last second of the supported years, the bounds time_in_range checks.
const int64_t kMinSec = days_of(chr::year{-32767} / chr::January / 1) * kDay;
const int64_t kMaxSec = days_of(chr::year{32767} / chr::December / 31) * kDay + kDay - 1;

// Rounds toward negative infinity: floor_div(-1, 86400) is -1 where plain division gives 0, so one
// second before the epoch falls on 1969-12-31.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

std::optional<Time> time_from_civil(const CivilTime& c) {
    if (c.year < -32767 || c.year > 32767) return std::nullopt;
    chr::year_month_day ymd{chr::year{c.year}, chr::month{c.month}, chr::day{c.day}};
    // ok() rejects dates that do not exist, such as February 30 or month 13.
    if (!ymd.ok()) return std::nullopt;
    if (c.hour > 23 || c.minute > 59 || c.second > 59 || c.nanosecond > 999'999'999) return std::nullopt;
    return Time{days_of(ymd) * kDay + c.hour * 3600 + c.minute * 60 + c.second, static_cast<int32_t>(c.nanosecond)};
}

std::optional<Time> time_from_date(int32_t year, uint32_t month, uint32_t day) {
    return time_from_civil({year, month, day, 0, 0, 0, 0});
}

CivilTime time_to_civil(Time t) {
    int64_t days = time_days_from_epoch(t);
    // Always in [0, 86399] thanks to the floor division: t.sec -1 gives days -1 and secs 86399,
    // which is 23:59:59.
    int64_t secs = t.sec - days * kDay;
    chr::year_month_day ymd{chr::sys_days{chr::days{days}}};
    return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
            static_cast<uint32_t>(secs / 3600), static_cast<uint32_t>(secs / 60 % 60), static_cast<uint32_t>(secs % 60),
            static_cast<uint32_t>(t.nsec)};
}

bool time_in_range(Time t) { return t.sec >= kMinSec && t.sec <= kMaxSec; }

std::optional<Time> time_add_seconds(Time t, int64_t seconds) {
    int64_t s;
    // The int64 sum is checked for wrapping before the calendar range test.
    if (__builtin_add_overflow(t.sec, seconds, &s)) return std::nullopt;
    Time r{s, t.nsec};
    if (!time_in_range(r)) return std::nullopt;
    return r;
}

int64_t time_days_from_epoch(Time t) { return floor_div(t.sec, kDay); }

int64_t time_epoch_millis(Time t) { return t.sec * 1000 + t.nsec / 1'000'000; }

std::string time_text(Time t) {
    CivilTime c = time_to_civil(t);
    char buf[64];
    int n;
    // Years 0 to 9999 get four digits; others get an explicit sign and at least four digits, so -1
    // prints "-0001" and 10000 prints "+10000".
    if (c.year >= 0 && c.year <= 9999)
        n = std::snprintf(buf, sizeof buf, "%04d", c.year);
    else
        n = std::snprintf(buf, sizeof buf, "%+05d", c.year);
    n += std::snprintf(buf + n, sizeof buf - n, "-%02u-%02uT%02u:%02u:%02u", c.month, c.day, c.hour, c.minute, c.second);
    if (c.nanosecond != 0) {
        // Uses the shortest of 3, 6 or 9 digits that keeps every nonzero digit: 500000000 ns gives
        // ".500", 2000 ns gives ".000002", 1500 ns gives ".000001500".
        if (c.nanosecond % 1'000'000 == 0)
            n += std::snprintf(buf + n, sizeof buf - n, ".%03u", c.nanosecond / 1'000'000);
        else if (c.nanosecond % 1000 == 0)
            n += std::snprintf(buf + n, sizeof buf - n, ".%06u", c.nanosecond / 1000);
        else
            n += std::snprintf(buf + n, sizeof buf - n, ".%09u", c.nanosecond);
    }
    buf[n++] = 'Z';
    return std::string(buf, n);
}

std::string opt_time_debug(OptTime t) { return t ? "Some(" + time_text(*t) + ")" : "None"; }

}  // namespace lumox
