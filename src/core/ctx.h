// The bar context: one single-thread counted cell holding a Sym, a bar reader and the cursor.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "core/ohlcv.h"
#include "core/sym.h"

namespace lumox {

// A jump target of Ctx::skip.
struct CtxSkip {
    enum class Tag { End, Bars, BarIndex, OpenTimeEq, OpenTimeGeq };
    Tag tag = Tag::End;
    uint64_t n = 0;  // Bars, BarIndex
    Time t{};        // OpenTimeEq, OpenTimeGeq
};

// The bar under the cursor with its index and the store's bar count, read at once.
struct CursorBar {
    OhlcvBar bar;
    uint64_t index = 0;
    size_t len = 0;
};

struct CtxState {
    Sym sym;
    std::unique_ptr<OhlcvReader> ohlcv;
    uint64_t bar_index = 0;
    bool is_initialized = false;
};

// The bar a skip lands on, clamped to the last bar; none when the store has no bars.
std::optional<uint64_t> skip_target(const CtxState& s, const CtxSkip& skip);

// Counted handle to a context cell. Counts and borrow state are plain values: a cell is used
// on one thread only.
class Ctx {
    struct Cell {
        size_t strong = 1;
        intptr_t borrow = 0;  // 0 free, n > 0 readers, -1 one writer
        CtxState state;
    };

public:
    class Shared {
    public:
        explicit Shared(Cell* c) : c_(c) { ++c_->borrow; }
        Shared(const Shared&) = delete;
        ~Shared() { --c_->borrow; }
        const CtxState* operator->() const { return &c_->state; }
        const CtxState& operator*() const { return c_->state; }

    private:
        Cell* c_;
    };
    class Exclusive {
    public:
        explicit Exclusive(Cell* c) : c_(c) { c_->borrow = -1; }
        Exclusive(const Exclusive&) = delete;
        ~Exclusive() { c_->borrow = 0; }
        CtxState* operator->() const { return &c_->state; }
        CtxState& operator*() const { return c_->state; }

    private:
        Cell* c_;
    };

    // A new cell over the store (a new empty one when none) with a copy of the Sym (the
    // default Sym when none), and a handle to the same store.
    static std::pair<Ctx, ArcOhlcv> create(std::optional<ArcOhlcv> store, std::optional<Sym> sym);

    Ctx(const Ctx& o) noexcept : c_(o.c_) { ++c_->strong; }
    Ctx(Ctx&& o) noexcept : c_(std::exchange(o.c_, nullptr)) {}
    Ctx& operator=(Ctx o) noexcept {
        std::swap(c_, o.c_);
        return *this;
    }
    ~Ctx() {
        if (c_ && --c_->strong == 0) delete c_;
    }

    // Fails when the cell is held exclusively.
    Shared borrow() const {
        if (c_->borrow < 0) fail_mutably_borrowed();
        return Shared(c_);
    }
    // Fails when the cell is held at all.
    Exclusive borrow_mut() const {
        if (c_->borrow != 0) fail_borrowed();
        return Exclusive(c_);
    }

    // The cursor rule: bar_index + 1 when initialized, else 0, taken while below the bar count.
    std::optional<uint64_t> advance() const {
        auto s = borrow_mut();
        return advance_below(*s, s->ohlcv->len());
    }
    // The same with a bar count the caller read, for a loop during which the store cannot change.
    std::optional<uint64_t> advance_within(size_t len) const { return advance_below(*borrow_mut(), len); }
    // A copy of bar bar_index; fails when there is none.
    OhlcvBar current_bar() const;
    // The same bar with the cursor and the bar count, under one read of the store.
    CursorBar cursor_bar() const;
    // The cursor and the bar count alone (the bar left default), failing the same way; the
    // count is read without the store's lock.
    CursorBar cursor_position() const;
    // Bars from `start` on copied into `out` under one read of the store (copy_bars).
    size_t copy_bars(uint64_t start, std::span<OhlcvBar> out) const;
    void reset() const;
    void skip(const CtxSkip& skip) const;
    size_t len() const;
    // A new cell with a copy of the Sym, a new reader on the same store and the same cursor.
    Ctx copy() const;

private:
    explicit Ctx(Cell* c) : c_(c) {}
    static std::optional<uint64_t> advance_below(CtxState& s, size_t len) {
        const uint64_t candidate = s.is_initialized ? s.bar_index + 1 : 0;
        if (candidate >= len) return std::nullopt;
        s.bar_index = candidate;
        s.is_initialized = true;
        return candidate;
    }
    [[noreturn]] static void fail_mutably_borrowed();
    [[noreturn]] static void fail_borrowed();
    Cell* c_;
};

}  // namespace lumox
