// The runtime record of one indicator object: a handle to the bar context cell and the
// histories of the bar fields its indicator reads, one entry per step. An indicator declares
// what it reads, e.g. RuntimeCtx<history(Field::high), current(Field::volume)>; a field it
// does not declare is not recorded, and reading it does not compile.
#pragma once
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/ctx.h"
#include "runtime/series.h"

namespace lumox {

enum class Field : uint8_t {
    open, high, low, close, volume, hl2, hlc3, hlcc4,
    bar_index, last_bar_index, open_time_ms, close_time_ms,
};

// What an indicator reads of a field: its whole history, or its value at the current step.
struct Use {
    Field field;
    bool history;
};
constexpr Use history(Field f) { return {f, true}; }
constexpr Use current(Field f) { return {f, false}; }

// A field read at the current step only.
template <class T>
class Current {
public:
    T now() const { return v_; }
    void push(T v) { v_ = v; }

private:
    T v_ = Series<T>::na();
};

// A field the indicator does not read: it has nothing to read.
struct NotRead {};

std::optional<int64_t> epoch_millis(OptTime t);

template <Use... U>
class RuntimeCtx {
    static constexpr int reads(Field f) {  // 0 not read, 1 current value, 2 history
        int r = 0;
        ((U.field == f ? (r = U.history ? 2 : 1) : 0), ...);
        return r;
    }
    static constexpr bool declared_once() {
        [[maybe_unused]] auto count = [](Field f) { return ((U.field == f ? 1 : 0) + ... + 0); };
        return ((count(U.field) == 1) && ...);
    }
    static_assert(declared_once(), "a field is declared twice");

    template <Field F, class T>
    using Slot = std::conditional_t<reads(F) == 2, Series<T>, std::conditional_t<reads(F) == 1, Current<T>, NotRead>>;
    using OptInt = std::optional<int64_t>;

public:
    Ctx ctx;
    [[no_unique_address]] Slot<Field::open, double> open;
    [[no_unique_address]] Slot<Field::high, double> high;
    [[no_unique_address]] Slot<Field::low, double> low;
    [[no_unique_address]] Slot<Field::close, double> close;
    [[no_unique_address]] Slot<Field::volume, double> volume;
    [[no_unique_address]] Slot<Field::hl2, double> hl2;
    [[no_unique_address]] Slot<Field::hlc3, double> hlc3;
    [[no_unique_address]] Slot<Field::hlcc4, double> hlcc4;
    [[no_unique_address]] Slot<Field::bar_index, OptInt> bar_index;
    [[no_unique_address]] Slot<Field::last_bar_index, OptInt> last_bar_index;
    [[no_unique_address]] Slot<Field::open_time_ms, OptInt> open_time_ms;
    [[no_unique_address]] Slot<Field::close_time_ms, OptInt> close_time_ms;

    // Whether a step reads a field of the bar itself (not only the cursor or the bar count).
    static constexpr bool reads_bar =
        ((U.field != Field::bar_index && U.field != Field::last_bar_index) || ... || false);

    explicit RuntimeCtx(Ctx c) : ctx(std::move(c)) {}

    // One step of every recorded field from the bar under the cursor. Fails, before anything
    // changes, when there is no bar at the cursor. A bar read ahead by the caller stands in
    // for reading the store, once.
    void sync_bar() {
        if (ahead_)
            sync(*std::exchange(ahead_, nullptr));
        else if constexpr (reads_bar)
            sync(ctx.cursor_bar());
        else
            sync(ctx.cursor_position());
    }

    // The bar under the cursor for the next sync_bar, read ahead by a caller that knows the
    // store cannot change before it (collect); null to read the store again.
    void read_ahead(const CursorBar* at) { ahead_ = at; }

    // One step from a bar already read at the cursor.
    void sync(const CursorBar& at) {
        const OhlcvBar& bar = at.bar;
        record<Field::open>(open, [&] { return bar.open; });
        record<Field::high>(high, [&] { return bar.high; });
        record<Field::low>(low, [&] { return bar.low; });
        record<Field::close>(close, [&] { return bar.close; });
        record<Field::volume>(volume, [&] { return bar.volume; });
        record<Field::hl2>(hl2, [&] { return 0.5 * (bar.high + bar.low); });
        record<Field::hlc3>(hlc3, [&] { return ((bar.high + bar.low) + bar.close) / 3.0; });
        record<Field::hlcc4>(hlcc4, [&] { return (bar.close + ((bar.high + bar.low) + bar.close)) * 0.25; });
        record<Field::bar_index>(bar_index, [&] { return OptInt(static_cast<int64_t>(at.index)); });
        record<Field::last_bar_index>(last_bar_index,
                                      [&] { return OptInt(at.len == 0 ? 0 : static_cast<int64_t>(at.len - 1)); });
        record<Field::open_time_ms>(open_time_ms, [&] { return epoch_millis(bar.open_time); });
        record<Field::close_time_ms>(close_time_ms, [&] { return epoch_millis(bar.close_time); });
    }

    // Room in every history for n more steps.
    void reserve_more(size_t n) {
        auto one = [n](auto& slot) {
            if constexpr (requires { slot.reserve_more(n); }) slot.reserve_more(n);
        };
        one(open), one(high), one(low), one(close), one(volume), one(hl2), one(hlc3), one(hlcc4);
        one(bar_index), one(last_bar_index), one(open_time_ms), one(close_time_ms);
    }

private:
    const CursorBar* ahead_ = nullptr;

    template <Field F, class Slot, class Value>
    static void record(Slot& slot, Value value) {
        if constexpr (reads(F) != 0) slot.push(value());
    }
};

}  // namespace lumox
