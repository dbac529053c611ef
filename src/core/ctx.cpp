/*
 * Implements the cursor operations of Ctx over its cell. Reads take the cell's shared borrow and
 * cursor moves take the exclusive one, so a call made while a conflicting borrow is alive throws
 * Error. Each guard is released when the function returns. A cursor at or past the store's end is
 * reported through no_bar_at.
 */
#include "core/ctx.h"

#include <algorithm>
#include <limits>

#include "core/error.h"

namespace lumox {

std::pair<Ctx, ArcOhlcv> Ctx::create(std::optional<ArcOhlcv> store, std::optional<Sym> sym) {
    // The returned arc and the cell's reader, a clone_box of it, are handles to one store.
    ArcOhlcv arc = store ? std::move(*store) : ArcOhlcv();
    auto cell = std::make_unique<Cell>();
    cell->state.sym = sym ? std::move(*sym) : Sym();
    cell->state.ohlcv = arc.clone_box();
    // release hands the cell to the Ctx, whose strong count starts at 1; until then the unique_ptr
    // frees the cell if a step above throws.
    return {Ctx(cell.release()), std::move(arc)};
}

void Ctx::fail_mutably_borrowed() { throw Error("Ctx is already mutably borrowed"); }

void Ctx::fail_borrowed() { throw Error("Ctx is already borrowed"); }

namespace {

[[noreturn]] void no_bar_at(uint64_t index) {
    throw Error("No bar at the cursor: bar index " + std::to_string(index) + " is out of range");
}

}  // namespace

OhlcvBar Ctx::current_bar() const {
    auto s = borrow();
    auto bar = s->ohlcv->bar(s->bar_index);
    if (!bar) no_bar_at(s->bar_index);
    return *bar;
}

CursorBar Ctx::cursor_bar() const {
    auto s = borrow();
    // Bar and count come from one read, so len describes the store the bar was taken from.
    BarRead r = s->ohlcv->bar_and_len(s->bar_index);
    if (!r.bar) no_bar_at(s->bar_index);
    return {*r.bar, s->bar_index, r.len};
}

CursorBar Ctx::cursor_position() const {
    auto s = borrow();
    const size_t len = s->ohlcv->len();
    if (s->bar_index >= len) no_bar_at(s->bar_index);
    // Only the count is consulted; no bar is copied out of the store.
    return {OhlcvBar{}, s->bar_index, len};
}

void Ctx::reset() const {
    auto s = borrow_mut();
    s->bar_index = 0;
    s->is_initialized = false;
}

std::optional<uint64_t> skip_target(const CtxState& s, const CtxSkip& skip) {
    const size_t n = s.ohlcv->len();
    if (n == 0) return std::nullopt;
    const uint64_t last = n - 1;
    // Example: with 5 bars and the cursor at 3, Bars 10 gives 13, clamped to 4. An overflowing sum
    // saturates and is clamped the same way, and a time that is not found falls back to the last
    // bar.
    uint64_t target = last;
    switch (skip.tag) {
        case CtxSkip::Tag::End: break;
        case CtxSkip::Tag::Bars:
            if (__builtin_add_overflow(s.bar_index, skip.n, &target)) target = std::numeric_limits<uint64_t>::max();
            break;
        case CtxSkip::Tag::BarIndex: target = skip.n; break;
        case CtxSkip::Tag::OpenTimeEq: target = s.ohlcv->find_open_time_eq(skip.t).value_or(last); break;
        case CtxSkip::Tag::OpenTimeGeq: target = s.ohlcv->find_open_time_geq(skip.t).value_or(last); break;
    }
    return std::min(last, target);
}

void Ctx::skip(const CtxSkip& skip) const {
    auto s = borrow_mut();
    // An empty store leaves the cursor as it was. skip sets only bar_index and leaves
    // is_initialized alone, so on a fresh context the next advance still yields 0.
    if (const std::optional<uint64_t> target = skip_target(*s, skip)) s->bar_index = *target;
}

size_t Ctx::len() const { return borrow()->ohlcv->len(); }

size_t Ctx::copy_bars(uint64_t start, std::span<OhlcvBar> out) const { return borrow()->ohlcv->copy_bars(start, out); }

Ctx Ctx::copy() const {
    auto s = borrow();
    auto cell = std::make_unique<Cell>();
    cell->state.sym = s->sym;
    // The new cell gets its own reader on the same store, and its strong count of 1 is independent
    // of this cell.
    cell->state.ohlcv = s->ohlcv->clone_box();
    cell->state.bar_index = s->bar_index;
    cell->state.is_initialized = s->is_initialized;
    return Ctx(cell.release());
}

}  // namespace lumox
