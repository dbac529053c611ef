/*
 * Folds OHLCV bars into coarser bars in one of three modes. Each is a single pass: an accumulator
 * starts from one bar, and merge_bar_rule folds the following bars into it until a boundary is
 * reached. Count mode closes a bucket after n bars. Duration mode closes it when a bar opens at or
 * after the bucket start plus the length. Aligned mode closes it when AlignedKey maps a bar to a
 * different grid key than the bar before. The span overload of resample picks the mode from the
 * unit and align_utc, and the store overload runs it under one read and labels the result.
 */
#include "core/resample.h"

#include <chrono>
#include <string>

#include "core/error.h"

namespace lumox {
namespace {

namespace chr = std::chrono;
constexpr int64_t kDay = 86400;

// Truncating division, lowered by one when there is a remainder and the signs differ, giving the
// floor: floor_div(-1, 12) is -1, where -1 / 12 is 0.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

constexpr int64_t days_of(chr::year_month_day ymd) { return chr::sys_days{ymd}.time_since_epoch().count(); }

// 1970-01-05, the first Monday after the epoch; week grid keys count whole weeks from this day.
constexpr int64_t kFirstMonday = days_of(chr::year{1970} / chr::January / 5);

// t + `seconds`, failing when the sum leaves the supported time range.
Time add_seconds(Time t, int64_t seconds) {
    std::optional<Time> r = time_add_seconds(t, seconds);
    if (!r) throw Error("time out of range: " + time_text(t) + " + " + std::to_string(seconds) + " seconds");
    return *r;
}

// The grid key of an open time. Years to Days divide by n's low 32 bits as a signed value,
// Hours to Seconds as an unsigned one; the remainder truncates toward zero.
class AlignedKey {
public:
    // Both divisor views are taken once from the low 32 bits of tf.count; a zero there throws only
    // when a unit's key actually divides by it.
    explicit AlignedKey(Timeframe tf)
        : tf_(tf), signed_n_(static_cast<int32_t>(static_cast<uint32_t>(tf.count))),
          unsigned_n_(static_cast<uint32_t>(tf.count)) {}

    Time operator()(Time t) const {
        // sod is t's offset in seconds from the day start that time_days_from_epoch reports; the
        // sub-day units below group within that day.
        int64_t days = time_days_from_epoch(t);
        int64_t sod = t.sec - days * kDay;
        switch (tf_.unit) {
            case TimeUnit::Years: {
                chr::year_month_day ymd{chr::sys_days{chr::days{days}}};
                int64_t y = static_cast<int>(ymd.year());
                // With n = 4, 2023 gives 2023 - (53 % 4) = 2023 - 1 = 2022... wait, 53 % 4 = 1, so
                // the key is 2022; the grid counts n-year steps from 1970.
                int64_t key_year = y - (y - 1970) % signed_divisor();
                return midnight(days_of(chr::year{static_cast<int>(key_year)} / chr::January / 1));
            }
            case TimeUnit::Months: {
                chr::year_month_day ymd{chr::sys_days{chr::days{days}}};
                // Months since January 1970: March 2024 is 54 * 12 + 2 = 650; with n = 3, 650 -
                // 650 % 3 = 648, which maps back to year 2024, month 1.
                int64_t m = (static_cast<int>(ymd.year()) - 1970) * int64_t{12} + static_cast<unsigned>(ymd.month()) - 1;
                int64_t key = m - m % signed_divisor();
                // floor_div splits the key back into a year and a 1-based month, keeping the month
                // in 1..12 even for keys before 1970.
                int64_t key_year = 1970 + floor_div(key, 12);
                auto key_month = static_cast<unsigned>(key - floor_div(key, 12) * 12 + 1);
                return midnight(days_of(chr::year{static_cast<int>(key_year)} / chr::month{key_month} / 1));
            }
            case TimeUnit::Weeks: {
                unsigned iso = chr::weekday{chr::sys_days{chr::days{days}}}.iso_encoding();  // Monday 1
                int64_t monday = days - (iso - 1);
                // A count of 1 keeps the week's Monday; otherwise the Monday steps back by whole
                // weeks so that weeks since kFirstMonday become a multiple of n.
                if (tf_.count != 1) monday -= 7 * (((monday - kFirstMonday) / 7) % signed_divisor());
                Time key = midnight(monday);
                // Only the week key is range-checked, since stepping back to a Monday can land
                // before t.
                if (!time_in_range(key)) throw Error("time out of range: the week start of " + time_text(t));
                return key;
            }
            case TimeUnit::Days:
                // With n = 7, day 19000 becomes 19000 - 19000 % 7 = 19000 - 2 = 18998.
                if (tf_.count != 1) days -= days % signed_divisor();
                return midnight(days);
            case TimeUnit::Hours: {
                int64_t h = sod / 3600;
                // At 14:00 with n = 4, h = 14 and the key is 12:00 of the same day; the grid
                // restarts at every midnight.
                return Time{days * kDay + (h - h % unsigned_divisor()) * 3600, 0};
            }
            case TimeUnit::Minutes: {
                int64_t m = sod / 60 % 60;
                // Minutes group within their own hour: the whole hours of sod are kept and only
                // the minute part is rounded down.
                return Time{days * kDay + sod / 3600 * 3600 + (m - m % unsigned_divisor()) * 60, 0};
            }
            case TimeUnit::Seconds: {
                int64_t s = sod % 60;
                // Seconds group within their own minute in the same way.
                return Time{days * kDay + sod / 60 * 60 + (s - s % unsigned_divisor()), 0};
            }
            default: return t;  // Unknown: the open time itself
        }
    }

private:
    static Time midnight(int64_t days) { return Time{days * kDay, 0}; }

    // Each divisor is checked before it is used with %, so a zero count becomes an Error naming
    // the timeframe rather than a remainder by zero.
    int64_t signed_divisor() const {
        if (signed_n_ == 0) remainder_by_zero();
        return signed_n_;
    }
    int64_t unsigned_divisor() const {
        if (unsigned_n_ == 0) remainder_by_zero();
        return unsigned_n_;
    }
    [[noreturn]] void remainder_by_zero() const {
        throw Error("cannot align bars to " + timeframe_debug(tf_) + ": remainder by zero");
    }

    Timeframe tf_;
    int32_t signed_n_;
    uint32_t unsigned_n_;
};

}  // namespace

std::vector<OhlcvBar> resample_by_count(std::span<const OhlcvBar> bars, uint64_t n) {
    // n = 0 returns the bars unchanged instead of dividing by zero below.
    if (n == 0) return {bars.begin(), bars.end()};
    std::vector<OhlcvBar> out;
    // Rounds the group count up: 10 bars with n = 3 reserve 3 + 1 = 4 bars.
    out.reserve(bars.size() / n + (bars.size() % n != 0));
    for (size_t i = 0; i < bars.size();) {
        // The last group takes whatever is left: 10 bars with n = 3 give groups of 3, 3, 3 and 1.
        size_t end = bars.size() - i > n ? i + n : bars.size();
        OhlcvBar acc = bars[i];
        for (++i; i < end; ++i) acc = merge_bar_rule(acc, bars[i]);
        out.push_back(acc);
    }
    return out;
}

std::vector<OhlcvBar> resample_by_duration(std::span<const OhlcvBar> bars, int64_t length) {
    if (bars.empty()) return {};
    // Every open time is checked before any merging, so a missing one throws before anything is
    // built.
    for (const OhlcvBar& b : bars)
        if (!b.open_time) throw Error("Bar must have an open time");
    std::vector<OhlcvBar> out;
    OhlcvBar acc = bars[0];
    Time start = *bars[0].open_time;
    for (const OhlcvBar& b : bars.subspan(1)) {
        // The end is recomputed from the current start for each bar. With length 300 and start 0,
        // a bar at 299 merges, while a bar at 300 opens a new bucket that starts at 300.
        Time end = add_seconds(start, length);
        if (*b.open_time < end) {
            acc = merge_bar_rule(acc, b);
        } else {
            out.push_back(acc);
            acc = b;
            start = *b.open_time;
        }
    }
    out.push_back(acc);
    return out;
}

std::vector<OhlcvBar> resample_aligned(std::span<const OhlcvBar> bars, Timeframe tf) {
    if (bars.empty()) return {};
    const AlignedKey key_of(tf);
    // Days and Hours buckets close n units after their key; the length fails as in the
    // fixed-length mode when it is out of bounds.
    auto close_bucket = [&tf](OhlcvBar acc) {
        // Only Days and Hours buckets get a close time, n units after their grid key.
        if (tf.unit == TimeUnit::Days || tf.unit == TimeUnit::Hours)
            acc.close_time = add_seconds(*acc.open_time, timeframe_length_seconds(tf));
        return acc;
    };
    std::vector<OhlcvBar> out;
    OhlcvBar acc;
    Time key{};
    for (size_t i = 0; i < bars.size(); ++i) {
        const OhlcvBar& b = bars[i];
        if (!b.open_time) throw Error("Bar must have an open time");
        // Only consecutive bars with equal keys merge; a key that comes back after another key
        // starts a new bucket.
        Time k = key_of(*b.open_time);
        if (i > 0 && k == key) {
            acc = merge_bar_rule(acc, b);
            continue;
        }
        // A bucket is closed only when the next key appears; the last bucket is closed after the
        // loop.
        if (i > 0) out.push_back(close_bucket(acc));
        acc = b;
        // The bucket's open time is the grid key, not the first bar's own open time.
        acc.open_time = k;
        key = k;
    }
    out.push_back(close_bucket(acc));
    return out;
}

std::vector<OhlcvBar> resample(std::span<const OhlcvBar> bars, Timeframe tf, bool align_utc) {
    switch (tf.unit) {
        case TimeUnit::Ticks:
        // Ticks and Ranges always group by count, whatever align_utc says.
        case TimeUnit::Ranges: return resample_by_count(bars, tf.count);
        case TimeUnit::Unknown:
            // Unknown is accepted only in aligned mode, where the key is each bar's own open time,
            // so only runs of bars with equal open times merge.
            if (!align_utc) throw Error("Unknown timeframe");
            return resample_aligned(bars, tf);
        default:
            if (align_utc) return resample_aligned(bars, tf);
            return resample_by_duration(bars, timeframe_length_seconds(tf));
    }
}

ArcOhlcv resample(const ArcOhlcv& store, Timeframe tf, bool align_utc) {
    // The whole resample runs inside the read callback; the new store is then labelled with tf
    // through its own write.
    return store.read([&](const Ohlcv& d) {
        ArcOhlcv out = ArcOhlcv::from_bars(resample(d.bars, tf, align_utc));
        out.write([tf](Ohlcv& o) { o.timeframe = tf; });
        return out;
    });
}

}  // namespace lumox
