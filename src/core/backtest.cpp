/*
 * Runs a bar-by-bar backtest over the bars of a shared context. Each step appends NaN placeholders
 * to both equity lists and sets the mark and fill prices from the bar. It processes the queued
 * orders at the open or at the close, as the config chooses, and may queue one order from a
 * signal. process_orders nets each order against opposite-sign open trades, oldest first, opens a
 * trade with any remainder, then marks open trades to market and fills the step's equity entries.
 * The batch drivers repeat the same step order but read prices ahead through PriceWindow, and
 * check turns a failed TradeResult into an exception.
 */
#include "core/backtest.h"

#include <algorithm>

#include "core/error.h"
#include "core/numfmt.h"

namespace lumox {

std::string TradeError::debug() const {
    // Formats the size with float_debug, so a NaN size reads as in the header's example.
    return kind == Kind::NotActive ? "NotActive" : "InvalidTradeSize(" + float_debug(size) + ")";
}

// ctx is declared before orderbook in the header, so the book reads min_qty from the context
// already moved in; equity_base starts from the config's initial capital.
Backtest::Backtest(Ctx ctx_, BacktestConfig config_)
    : config(config_),
      ctx(std::move(ctx_)),
      orderbook(ctx.borrow()->sym.min_qty),
      equity_base(config_.initial_capital) {}

Backtest::SymNumbers Backtest::sym_numbers() const {
    auto s = ctx.borrow();
    return {s->sym.min_tick, s->sym.min_qty, s->sym.price_scale};
}

uint64_t Backtest::bar_index() const { return ctx.borrow()->bar_index; }

// Example: a fill at the open of bar 5 gives order bar 4, and on close it gives 5; bar 0 stays 0
// instead of wrapping below zero.
uint64_t Backtest::order_bar_index(uint64_t fill_bar_index) const {
    if (config.process_orders_on_close || fill_bar_index == 0) return fill_bar_index;
    return fill_bar_index - 1;
}

namespace {

// Room for k more entries, growing geometrically so repeated small batches stay linear.
void reserve_more(std::vector<double>& v, size_t k) {
    // Example: size 10, capacity 12, k 5 leaves room 2 < 5, so it reserves max(15, 24) = 24.
    if (v.capacity() - v.size() < k) v.reserve(std::max(v.size() + k, 2 * v.capacity()));
}

}  // namespace

void Backtest::refresh_prices() { set_prices(ctx.current_bar()); }

// The mark is always the rounded close; the fill is the rounded close on close and the rounded
// open otherwise.
void Backtest::set_prices(const OhlcvBar& bar) {
    double min_tick = sym_numbers().min_tick;
    mark_price = round_to_min_tick(bar.close, min_tick);
    orderbook.fill_price = round_to_min_tick(config.process_orders_on_close ? bar.close : bar.open, min_tick);
}

double Backtest::sizing_equity() const {
    // On close, this bar's entry is still its NaN placeholder: size on the last processed equity.
    if (config.process_orders_on_close)
        return newest_valid_equity_ == npos ? equity_base : equity_list[newest_valid_equity_];
    return equity();
}

// Yields no order when the sizing equity is not positive or is NaN, when pct matches the last one,
// or when the rounded size is zero.
std::optional<Backtest::OrderRequest> Backtest::equity_pct_order(double pct) {
    double equity = sizing_equity();
    if (!(equity > 0)) return std::nullopt;
    // NaN matches only NaN; otherwise values closer than 1e-5 match, so last 0.5 and pct 0.500001
    // (difference 1e-6) place nothing.
    bool differs = std::isnan(pct) ? !std::isnan(last_equity_pct) : !(std::fabs(pct - last_equity_pct) < 1e-5);
    if (!differs) return std::nullopt;
    // The pct is recorded before sizing, so a request that rounds to size 0 still counts as the
    // last pct and is not retried with the same value.
    last_equity_pct = pct;
    SymNumbers sym = sym_numbers();
    double size = order_size_for_equity_pct(pct, equity, position_size, mark_price, 1.0, 1.0);
    size = round_contracts(size, sym.min_qty, sym.price_scale);
    if (size == 0) return std::nullopt;
    // The order's tag is the current bar index as text.
    return OrderRequest{std::to_string(bar_index()), size};
}

// A Size signal queues its value as is, CloseAll queues the negated position, Hold queues nothing,
// and EquityPct queues only what equity_pct_order returns.
void Backtest::apply_signal(const SignalKind& signal) {
    double size = 0.0;
    std::optional<std::string> tag;
    switch (signal.tag) {
        case SignalKind::Tag::Size: size = signal.value; break;
        case SignalKind::Tag::EquityPct: {
            std::optional<OrderRequest> request = equity_pct_order(signal.value);
            if (!request) return;
            tag = std::move(request->tag);
            size = request->size;
            break;
        }
        case SignalKind::Tag::Hold: return;
        case SignalKind::Tag::CloseAll: size = -position_size; break;
    }
    orderbook.place(size, std::move(tag));
}

// pnl is (fill - entry price) * size, so the sign of size handles shorts: size 2 from 100 filled
// at 105 gives +10, and size -2 gives -10.
TradeResult Backtest::close_trade(Trade trade, std::optional<std::string> tag) {
    // Checked first because the entry is read below.
    if (!trade.is_active()) return TradeError{TradeError::Kind::NotActive};
    double fill = orderbook.fill_price;
    double pnl = (fill - trade.entry->price) * trade.size;
    trade.pnl = pnl;
    uint64_t bar = bar_index();
    trade.exit = TradeEvent{std::move(tag), order_bar_index(bar), bar, fill, std::nullopt};
    net_profit += pnl;
    // A pnl of exactly 0 is counted as a losing trade.
    if (pnl > 0) {
        ++winning_trades;
        gross_profit += pnl;
    } else {
        ++losing_trades;
        gross_loss += std::fabs(pnl);
    }
    SymNumbers sym = sym_numbers();
    // The position drops by the closed size and is rounded to the symbol's contract grid.
    position_size = round_contracts(position_size - trade.size, sym.min_qty, sym.price_scale);
    closed_trades.push_back(std::move(trade));
    return std::nullopt;
}

// Orders are taken first in first out; each one first closes opposite-sign open trades, oldest
// first, and only what is left opens a new trade.
TradeResult Backtest::process_orders() {
    while (!orderbook.queue.empty()) {
        uint64_t id = orderbook.queue.front();
        orderbook.queue.pop_front();
        auto found = orderbook.orders.find(id);
        // Every queued id must have an entry in the map; a missing one is an exception, not a
        // TradeError.
        if (found == orderbook.orders.end()) throw Error("Order should exist");
        const Order& order = found->second;  // stays in the map; the book is not changed below
        double w = order.size;

        if (w != 0) {  // NaN counts as not 0
            size_t i = 0;
            while (i < open_trades.size() && w != 0) {
                Trade& t = open_trades[i];
                // Same-sign trades are passed over, so an order only reduces positions it opposes.
                if (signum(t.size) == signum(w)) {
                    ++i;
                } else if (std::fabs(w) >= std::fabs(t.size)) {
                    Trade whole = std::move(t);
                    // The trade is erased and i is not advanced, so the next trade moves into slot
                    // i.
                    open_trades.erase(open_trades.begin() + static_cast<ptrdiff_t>(i));
                    w = w + whole.size;
                    if (TradeResult e = close_trade(std::move(whole), order.tag)) return e;
                } else {
                    double n = w + t.size;
                    if (std::isnan(n)) return TradeError{TradeError::Kind::InvalidTradeSize, n};
                    t.size = n;
                    // The closed part copies the open trade, so both keep the same entry event.
                    Trade part = t;
                    part.size = std::copysign(1.0, n) * std::fabs(w);
                    if (std::isnan(part.size)) return TradeError{TradeError::Kind::InvalidTradeSize, NAN};
                    if (TradeResult e = close_trade(std::move(part), order.tag)) return e;
                    w = 0;
                }
            }
        }

        SymNumbers sym = sym_numbers();
        // When validate_contracts rejects the remainder, no trade is opened for it and the loop
        // goes on to the next queued order.
        if (!validate_contracts(w, sym.min_qty)) continue;  // the remainder is dropped
        if (std::isnan(w)) return TradeError{TradeError::Kind::InvalidTradeSize, NAN};
        uint64_t bar = bar_index();
        Trade opened;
        // The order bar follows order_bar_index, and the entry price is the current fill price.
        opened.entry = TradeEvent{order.tag, order_bar_index(bar), bar, orderbook.fill_price, std::nullopt};
        opened.size = w;
        opened.pnl = NAN;
        open_trades.push_back(std::move(opened));
        // The new trade's size is added to the position and rounded to the contract grid.
        position_size = round_contracts(position_size + w, sym.min_qty, sym.price_scale);
    }

    // Marks every open trade at mark_price; their sum becomes open_profit and goes into the newest
    // equity entry.
    double sum = 0.0;
    for (Trade& t : open_trades) {
        if (!t.is_active()) return TradeError{TradeError::Kind::NotActive};
        t.pnl = (mark_price - t.entry->price) * t.size;
        sum += t.pnl;
    }
    // Only the newest entry, the placeholder of the current bar, is overwritten.
    if (!equity_list.empty()) {
        size_t last = equity_list.size() - 1;
        double value = (equity_base + net_profit) + sum;
        equity_list[last] = value;
        // newest_valid_equity_ feeds sizing_equity; if the newest entry turns NaN and was the
        // tracked one, an older non-NaN entry is searched for.
        if (!std::isnan(value)) {
            newest_valid_equity_ = last;
        } else if (newest_valid_equity_ == last) {
            newest_valid_equity_ = npos;
            // k-- > 0 walks from last - 1 down to 0 without wrapping the unsigned index; npos
            // remains if every entry is NaN.
            for (size_t k = last; k-- > 0;)
                if (!std::isnan(equity_list[k])) {
                    newest_valid_equity_ = k;
                    break;
                }
        }
    }
    // Net equity leaves out open profit: equity_base plus realised profit only.
    if (!net_equity_list.empty()) net_equity_list.back() = equity_base + net_profit;
    open_profit = sum;
    return std::nullopt;
}

// A failed result becomes an exception carrying the error's debug text.
void Backtest::check(TradeResult result) const {
    if (result) throw Error("Failed to process orders: " + result->debug());
}

void Backtest::on_bar_open() {
    OhlcvBar bar = ctx.current_bar();  // read first: without a bar the step changes nothing
    // The placeholders are appended before any processing, so whichever step runs process_orders
    // fills them.
    equity_list.push_back(NAN);
    net_equity_list.push_back(NAN);
    set_prices(bar);
    // With process_orders_on_close, orders wait for on_bar_close, and the placeholders stay NaN
    // until then.
    if (!config.process_orders_on_close) check(process_orders());
}

// On close the bar's prices are set again, then the queue is processed only in on-close mode.
void Backtest::on_bar_close() {
    refresh_prices();
    if (config.process_orders_on_close) check(process_orders());
}

bool Backtest::advance() { return ctx.advance().has_value(); }

namespace {

// The rounded prices of one bar: mark_price and the book's fill_price.
struct BarPrices {
    // Both prices are already rounded to min_tick.
    double mark, fill;
};

// The prices of the bars a batch reaches, read ahead in chunks. A batch runs no Python code and
// holds the interpreter lock, so neither the store nor the Sym can change while it runs.
class PriceWindow {
public:
    // Buffers hold at most kBars bars, or fewer when the batch reaches fewer bars.
    PriceWindow(const Ctx& ctx, uint64_t first, uint64_t reach, double min_tick, bool on_close)
        : ctx_(ctx), end_(first + reach), min_tick_(min_tick), on_close_(on_close) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(reach, kBars));
        bars_.resize(n);
        prices_.resize(n);
    }

    // The prices of bar i, the cursor's bar; without one, the failure of reading it.
    BarPrices at(uint64_t i) {
        // Unsigned subtraction: an i below start_ wraps to a large value, so it also triggers a
        // refill starting at i.
        if (i - start_ >= count_) fill(i);
        if (i - start_ < count_) return prices_[i - start_];
        // Past the copied bars it falls back to the cursor's bar, so a missing bar fails as
        // on_bar_open would.
        return of(ctx_.current_bar());
    }

private:
    // Bars copied per refill.
    static constexpr size_t kBars = 1024;

    void fill(uint64_t i) {
        start_ = i;
        // Nothing is requested once i is at or past end_, and a request never goes beyond end_ or
        // the buffer size.
        size_t want = i < end_ ? static_cast<size_t>(std::min<uint64_t>(end_ - i, bars_.size())) : 0;
        // copy_bars returns how many bars it copied, which may be fewer than asked; only those are
        // priced.
        count_ = want ? ctx_.copy_bars(i, std::span<OhlcvBar>(bars_.data(), want)) : 0;
        for (size_t k = 0; k < count_; ++k) prices_[k] = of(bars_[k]);
    }

    BarPrices of(const OhlcvBar& bar) const {
        double mark = round_to_min_tick(bar.close, min_tick_);
        // On close the fill price is the mark itself, since both come from the rounded close.
        return {mark, on_close_ ? mark : round_to_min_tick(bar.open, min_tick_)};
    }

    const Ctx& ctx_;
    uint64_t end_;
    double min_tick_;
    bool on_close_;
    uint64_t start_ = 0;
    size_t count_ = 0;
    std::vector<OhlcvBar> bars_;
    std::vector<BarPrices> prices_;
};

}  // namespace

// Per step: advance (stop at the end), bar open, the step's signal if any, bar close. The bar
// and the Sym do not change between the open and the close of a step, so the close sets the
// prices the open set and only processes the orders (when on close).
template <bool OnClose, class SignalAt>
void Backtest::drive_as(uint64_t steps, SignalAt signal_at) {
    // first is the bar the next step lands on, or 0 before initialization; reach counts the bars
    // left. Example: 10 bars, cursor on bar 7, gives first 8 and reach min(steps, 2).
    uint64_t first, reach;
    size_t n;
    {
        auto s = ctx.borrow();
        first = s->is_initialized ? s->bar_index + 1 : 0;
        n = s->ohlcv->len();
        reach = std::min<uint64_t>(steps, first < n ? n - first : 0);
    }
    // Both lists grow by at most one entry per reached bar, so this avoids reallocating inside the
    // loop.
    reserve_more(equity_list, reach);
    reserve_more(net_equity_list, reach);
    PriceWindow window(ctx, first, reach, sym_numbers().min_tick, OnClose);
    for (uint64_t k = 0; k < steps; ++k) {
        // Returns no index once the cursor would pass the n bars, which ends the batch early.
        std::optional<uint64_t> i = ctx.advance_within(n);
        if (!i) return;
        const BarPrices prices = window.at(*i);  // read first, as on_bar_open does
        equity_list.push_back(NAN);
        net_equity_list.push_back(NAN);
        mark_price = prices.mark;
        orderbook.fill_price = prices.fill;
        // At the open, orders are processed before the signal, so a signal's order waits for the
        // next bar's open.
        if (!OnClose) check(process_orders());
        if (const SignalKind* signal = signal_at(k)) apply_signal(*signal);
        // On close, the signal queued this step is filled at this bar's close.
        if (OnClose) check(process_orders());
    }
}

template <class SignalAt>
void Backtest::drive(uint64_t steps, SignalAt signal_at) {
    // Makes OnClose a compile-time constant inside the step loop.
    if (config.process_orders_on_close)
        drive_as<true>(steps, signal_at);
    else
        drive_as<false>(steps, signal_at);
}

void Backtest::run_signals(const SignalList& signals) {
    // An empty entry gives nullptr, which the step loop treats as no signal.
    drive(signals.size(), [&](uint64_t k) { return signals[k] ? &*signals[k] : nullptr; });
}

// One forward iterator serves every step, so offsets must be ascending. Example: offsets {2, 5}
// yield nothing for steps 0 and 1, the first signal at 2, and at step 3 the iterator moves on to
// 5.
void Backtest::run_signal_offsets(const SignalOffsets& signals, uint64_t steps) {
    auto next = signals.begin();
    drive(steps, [&](uint64_t k) -> const SignalKind* {
        while (next != signals.end() && next->first < k) ++next;
        return next != signals.end() && next->first == k ? &next->second : nullptr;
    });
}

void Backtest::skip(const CtxSkip& skip) {
    uint64_t steps;
    {
        auto s = ctx.borrow();
        const std::optional<uint64_t> landing = skip_target(*s, skip);
        if (!landing) return;  // no bars: nothing to replay
        const uint64_t first = s->is_initialized ? s->bar_index + 1 : 0;
        // Example: cursor on bar 3 and target 7 give first 4 and steps 4, covering bars 4 to 7; a
        // target of 2 gives 0 steps.
        steps = *landing >= first ? *landing - first + 1 : 0;  // up to the target, never backwards
    }
    // No step carries a signal, but queued orders are still processed on each replayed bar.
    drive(steps, [](uint64_t) -> const SignalKind* { return nullptr; });
}

}  // namespace lumox
