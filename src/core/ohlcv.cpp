/*
 * Implements ArcOhlcv, a copyable handle to a shared bar store. Data reads run as callbacks
 * through read, while len loads an atomic count without entering read. Functions that take the
 * count first and copy afterwards clamp it to the real size, so a store that changed between the
 * two is never overrun. Lookups by time, sanity_check and fmt work on copies taken under read.
 */
#include "core/ohlcv.h"

#include <algorithm>
#include <cmath>

#include "core/error.h"

namespace lumox {
namespace {

// One field of the bars, read like bars(): the count, then the values under a second
// acquisition. Only the field is copied, not the whole bars.
template <class T, class F>
std::vector<T> column(const ArcOhlcv& store, F field) {
    size_t n = store.len();
    return store.read([n, field](const Ohlcv& d) {
        // Example: if the count read before was 5 and 4 bars remain, this gives 4 values; bars
        // added after the count was read are left out.
        std::vector<T> out(std::min(n, d.bars.size()));
        for (size_t i = 0; i < out.size(); ++i) out[i] = field(d.bars[i]);
        return out;
    });
}

}  // namespace

ArcOhlcv::ArcOhlcv() : inner_(std::make_shared<Inner>()) {}

ArcOhlcv ArcOhlcv::from_bars(std::vector<OhlcvBar> bars) {
    ArcOhlcv arc;
    arc.inner_->data.bars = std::move(bars);
    // Relaxed is enough here: the store is new and no other handle sees it yet.
    arc.inner_->count.store(arc.inner_->data.bars.size(), std::memory_order_relaxed);
    return arc;
}

std::vector<OhlcvBar> ArcOhlcv::slice_bars(size_t start, size_t end) const {
    return read([&](const Ohlcv& d) {
        // The checks run inside read, so they test the same size the copy uses; start == end gives
        // an empty vector.
        if (start > end)
            throw Error("slice start " + std::to_string(start) + " is after its end " + std::to_string(end));
        if (end > d.bars.size())
            throw Error("slice end " + std::to_string(end) + " is out of range for " + std::to_string(d.bars.size()) +
                        " bars");
        return std::vector<OhlcvBar>(d.bars.begin() + start, d.bars.begin() + end);
    });
}

Timeframe ArcOhlcv::timeframe() const {
    return read([](const Ohlcv& d) { return d.timeframe; });
}

std::string ArcOhlcv::fmt() const {
    // The whole Ohlcv is copied so that formatting happens after read returns.
    Ohlcv copy = read([](const Ohlcv& d) { return d; });
    std::string out = "ArcOhlcv { inner: Ohlcv { bars: [";
    for (size_t i = 0; i < copy.bars.size(); ++i) {
        if (i > 0) out += ", ";
        out += ohlcv_bar_text(copy.bars[i]);
    }
    out += "], timeframe: " + timeframe_debug(copy.timeframe) + " } }";
    return out;
}

// Read without entering read, so it may not match the bars a later read sees.
size_t ArcOhlcv::len() const { return inner_->count.load(std::memory_order_acquire); }

std::optional<OhlcvBar> ArcOhlcv::bar(size_t index) const {
    return read([&](const Ohlcv& d) -> std::optional<OhlcvBar> {
        if (index >= d.bars.size()) return std::nullopt;
        return d.bars[index];
    });
}

BarRead ArcOhlcv::bar_and_len(size_t index) const {
    return read([&](const Ohlcv& d) -> BarRead {
        if (index >= d.bars.size()) return {std::nullopt, d.bars.size()};
        return {d.bars[index], d.bars.size()};
    });
}

size_t ArcOhlcv::copy_bars(size_t start, std::span<OhlcvBar> out) const {
    return read([&](const Ohlcv& d) {
        if (start >= d.bars.size()) return size_t{0};
        // Example: with 5 bars, start 3 and room for 4, this copies bars 3 and 4 and returns 2;
        // entries of out past n are left untouched.
        const size_t n = std::min(out.size(), d.bars.size() - start);
        std::copy_n(d.bars.begin() + static_cast<std::ptrdiff_t>(start), n, out.begin());
        return n;
    });
}

std::optional<OhlcvBar> ArcOhlcv::get(int32_t index) const {
    if (index >= 0) return bar(static_cast<size_t>(index));
    // Signed 32-bit position from the index and the low 32 bits of the count, wrapping.
    auto low = static_cast<uint32_t>(len());
    // Example: with count 5, index -1 wraps 0xFFFFFFFF + 5 to 4, the last bar; index -6 gives -1
    // and none.
    auto pos = static_cast<int32_t>(static_cast<uint32_t>(index) + low);
    if (pos < 0) return std::nullopt;
    return bar(static_cast<size_t>(pos));
}

std::vector<OhlcvBar> ArcOhlcv::slice(size_t start, size_t end) const { return slice_bars(start, end); }

std::vector<OhlcvBar> ArcOhlcv::bars() const {
    size_t n = len();
    return read([n](const Ohlcv& d) {
        return std::vector<OhlcvBar>(d.bars.begin(), d.bars.begin() + std::min(n, d.bars.size()));
    });
}

// Moves the handle onto the heap as an OhlcvReader, leaving this one moved-from.
std::unique_ptr<OhlcvReader> ArcOhlcv::into_box() && { return std::make_unique<ArcOhlcv>(std::move(*this)); }

std::unique_ptr<OhlcvReader> ArcOhlcv::clone_box() const { return std::make_unique<ArcOhlcv>(*this); }

std::vector<OptTime> ArcOhlcv::open_time() const {
    return column<OptTime>(*this, [](const OhlcvBar& b) { return b.open_time; });
}
std::vector<OptTime> ArcOhlcv::close_time() const {
    return column<OptTime>(*this, [](const OhlcvBar& b) { return b.close_time; });
}
std::vector<double> ArcOhlcv::open() const {
    return column<double>(*this, [](const OhlcvBar& b) { return b.open; });
}
std::vector<double> ArcOhlcv::high() const {
    return column<double>(*this, [](const OhlcvBar& b) { return b.high; });
}
std::vector<double> ArcOhlcv::low() const {
    return column<double>(*this, [](const OhlcvBar& b) { return b.low; });
}
std::vector<double> ArcOhlcv::close() const {
    return column<double>(*this, [](const OhlcvBar& b) { return b.close; });
}
std::vector<double> ArcOhlcv::volume() const {
    return column<double>(*this, [](const OhlcvBar& b) { return b.volume; });
}

OhlcvColumns ArcOhlcv::to_dict() const {
    // Each column is a separate read, so the seven can differ in length if the store changes
    // between them.
    return {open_time(), close_time(), open(), high(), low(), close(), volume()};
}

std::optional<std::vector<std::string>> ArcOhlcv::sanity_check() const {
    std::vector<std::string> out;
    size_t n = len();
    // An empty store also fails the volume test below, since any_of over no bars is false, giving
    // two messages.
    if (n == 0) out.emplace_back("ohlcv is empty");

    std::vector<OhlcvBar> all = bars();
    bool has_volume = std::any_of(all.begin(), all.end(), [](const OhlcvBar& b) { return !std::isnan(b.volume); });
    if (!has_volume) out.emplace_back("ohlcv volume is all NaN");

    for (size_t i = 0; i < n; ++i) {
        // Each bar and its predecessor are fetched by separate reads, not taken from all.
        std::optional<OhlcvBar> b = bar(i);
        if (!b) break;  // the store shrank meanwhile
        std::string problems;
        auto add = [&problems](const char* p) {
            if (!problems.empty()) problems += ", ";
            problems += p;
        };
        if (b->close_time <= b->open_time) add("close_time <= open_time");
        if (i > 0) {
            auto prev = read([i](const Ohlcv& d) -> std::optional<std::pair<OptTime, OptTime>> {
                if (i - 1 >= d.bars.size()) return std::nullopt;
                return std::pair{d.bars[i - 1].open_time, d.bars[i - 1].close_time};
            });
            if (prev) {
                auto [prev_open, prev_close] = *prev;
                if (b->open_time < prev_close) add("open_time < prev_bar.close_time");
                if (b->close_time <= prev_close) add("close_time <= prev_bar.close_time");
                if (b->open_time <= prev_open) add("open_time <= prev_bar.open_time");
            }
        }
        if (std::isnan(b->open)) add("open is NaN");
        if (std::isnan(b->high)) add("high is NaN");
        if (std::isnan(b->low)) add("low is NaN");
        if (std::isnan(b->close)) add("close is NaN");
        // A missing volume is reported per bar only when some bar has one; otherwise the all-NaN
        // message covers it.
        if (has_volume && std::isnan(b->volume)) add("volume is NaN");
        if (!problems.empty())
            out.push_back("bar[" + std::to_string(i) + " | " + opt_time_debug(b->open_time) + " | " +
                          opt_time_debug(b->close_time) + "]: " + problems);
    }
    // None when no problem was found, so a caller tests for absence rather than for an empty list.
    if (out.empty()) return std::nullopt;
    return out;
}

std::optional<size_t> ArcOhlcv::find_open_time_eq(Time t) const {
    std::vector<OhlcvBar> all = bars();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].open_time && *all[i].open_time == t) return i;
    return std::nullopt;
}

std::optional<size_t> ArcOhlcv::find_open_time_geq(Time t) const {
    std::vector<OhlcvBar> all = bars();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].open_time && *all[i].open_time >= t) return i;
    return std::nullopt;
}

}  // namespace lumox
