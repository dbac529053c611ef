// The shared bar store ArcOhlcv and the bar-reading interface OhlcvReader.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <vector>

#include "core/bar.h"
#include "core/timeframe.h"

namespace lumox {

// The record inside the lock.
struct Ohlcv {
    std::vector<OhlcvBar> bars;
    Timeframe timeframe;
};

// The seven columns of a store, in export order.
struct OhlcvColumns {
    std::vector<OptTime> open_time, close_time;
    std::vector<double> open, high, low, close, volume;
};

class ArcOhlcv;

// A bar read together with the bar count, in one copy.
struct BarRead {
    std::optional<OhlcvBar> bar;
    size_t len = 0;
};

// Reading operations of a bar store. Every operation but `len` takes the store's read lock for
// the length of one copy; results are copies.
class OhlcvReader {
public:
    virtual ~OhlcvReader() = default;

    virtual std::string fmt() const = 0;  // debug text
    virtual size_t len() const = 0;
    virtual std::optional<OhlcvBar> bar(size_t index) const = 0;
    virtual BarRead bar_and_len(size_t index) const = 0;
    // Copies the bars from `start` on into `out`, as many as fit and exist, under one read;
    // the number copied.
    virtual size_t copy_bars(size_t start, std::span<OhlcvBar> out) const = 0;
    virtual std::optional<OhlcvBar> get(int32_t index) const = 0;  // negative counts from the end
    virtual std::vector<OhlcvBar> slice(size_t start, size_t end) const = 0;
    virtual std::vector<OhlcvBar> bars() const = 0;
    virtual std::unique_ptr<OhlcvReader> into_box() && = 0;      // takes over the handle
    virtual std::unique_ptr<OhlcvReader> clone_box() const = 0;  // a new handle
    virtual const ArcOhlcv* as_arc() const = 0;                  // checked downcast to the store
    virtual std::vector<OptTime> open_time() const = 0;
    virtual std::vector<OptTime> close_time() const = 0;
    virtual std::vector<double> open() const = 0;
    virtual std::vector<double> high() const = 0;
    virtual std::vector<double> low() const = 0;
    virtual std::vector<double> close() const = 0;
    virtual std::vector<double> volume() const = 0;
    virtual OhlcvColumns to_dict() const = 0;
    virtual std::optional<std::vector<std::string>> sanity_check() const = 0;
    virtual std::optional<size_t> find_open_time_eq(Time t) const = 0;
    virtual std::optional<size_t> find_open_time_geq(Time t) const = 0;
};

// Atomically counted handle to a reader-writer lock over one Ohlcv record.
class ArcOhlcv final : public OhlcvReader {
public:
    ArcOhlcv();  // the empty store
    static ArcOhlcv from_bars(std::vector<OhlcvBar> bars);

    // Runs f(const Ohlcv&) under the read lock / f(Ohlcv&) under the write lock. f must not
    // call back into Python or into this store.
    template <class F>
    decltype(auto) read(F&& f) const {
        std::shared_lock lock(inner_->lock);
        return f(static_cast<const Ohlcv&>(inner_->data));
    }
    template <class F>
    decltype(auto) write(F&& f) const {
        std::unique_lock lock(inner_->lock);
        Recount recount{inner_.get()};  // runs before the lock is released
        return f(inner_->data);
    }

    std::vector<OhlcvBar> slice_bars(size_t start, size_t end) const;  // ArcOhlcv::slice
    Timeframe timeframe() const;

    std::string fmt() const override;
    size_t len() const override;
    std::optional<OhlcvBar> bar(size_t index) const override;
    BarRead bar_and_len(size_t index) const override;
    size_t copy_bars(size_t start, std::span<OhlcvBar> out) const override;
    std::optional<OhlcvBar> get(int32_t index) const override;
    std::vector<OhlcvBar> slice(size_t start, size_t end) const override;
    std::vector<OhlcvBar> bars() const override;
    std::unique_ptr<OhlcvReader> into_box() && override;
    std::unique_ptr<OhlcvReader> clone_box() const override;
    const ArcOhlcv* as_arc() const override { return this; }
    std::vector<OptTime> open_time() const override;
    std::vector<OptTime> close_time() const override;
    std::vector<double> open() const override;
    std::vector<double> high() const override;
    std::vector<double> low() const override;
    std::vector<double> close() const override;
    std::vector<double> volume() const override;
    OhlcvColumns to_dict() const override;
    std::optional<std::vector<std::string>> sanity_check() const override;
    std::optional<size_t> find_open_time_eq(Time t) const override;
    std::optional<size_t> find_open_time_geq(Time t) const override;

private:
    struct Inner {
        mutable std::shared_mutex lock;
        Ohlcv data;
        // The bar count, kept by every writer while it holds the lock, so `len` takes no lock.
        std::atomic<size_t> count{0};
    };
    struct Recount {
        Inner* inner;
        ~Recount() { inner->count.store(inner->data.bars.size(), std::memory_order_release); }
    };
    std::shared_ptr<Inner> inner_;
};

}  // namespace lumox
