// The backtest engine: the engine record, order processing, trades and equity.
#pragma once
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ctx.h"
#include "core/orderbook.h"
#include "core/signal.h"
#include "core/trade.h"

namespace lumox {

struct BacktestConfig {
    double initial_capital = 1000.0;
    bool process_orders_on_close = false;
    bool debug = false;  // accepted and kept; the engine writes no trace
};

// How order processing fails.
struct TradeError {
    enum class Kind { NotActive, InvalidTradeSize };
    Kind kind = Kind::NotActive;
    double size = NAN;  // InvalidTradeSize

    // "NotActive" or "InvalidTradeSize(NaN)"
    std::string debug() const;
};
using TradeResult = std::optional<TradeError>;  // nullopt: success

// The engine record behind one Python Backtest. The fields are public: the getters, the metrics,
// the summary and the export read them by these names.
struct Backtest {
    std::vector<Trade> closed_trades;     // in closing order
    std::vector<Trade> open_trades;       // in opening order
    std::vector<double> equity_list;      // one per opened bar; NaN until the bar is processed
    std::vector<double> net_equity_list;  // likewise, without the open profit
    BacktestConfig config;
    Ctx ctx;
    OrderBook orderbook;
    double mark_price = NAN;
    double equity_base;
    double open_profit = 0.0;
    double net_profit = 0.0;
    double gross_profit = 0.0;
    double gross_loss = 0.0;
    uint64_t winning_trades = 0;
    uint64_t losing_trades = 0;
    double position_size = 0.0;
    double last_equity_pct = 0.0;

    // The order book takes the min_qty of the context's Sym now.
    Backtest(Ctx ctx, BacktestConfig config);

    // mark_price and the book's fill_price from the bar at the cursor (fails when there is none).
    void refresh_prices();
    // Turns one signal into at most one queued order.
    void apply_signal(const SignalKind& signal);
    // Fills the whole queue first in first out, then marks the open trades to market.
    [[nodiscard]] TradeResult process_orders();
    // Closes one trade at fill_price and books it.
    [[nodiscard]] TradeResult close_trade(Trade trade, std::optional<std::string> tag);
    // NaN placeholders appended, prices refreshed, orders processed unless on close.
    void on_bar_open();
    // Prices refreshed, orders processed when on close.
    void on_bar_close();
    // The cursor rule on the shared context; false at the end.
    bool advance();
    // Per element: advance (stop at the end), bar open, the signal if any, bar close.
    void run_signals(const SignalList& signals);
    // The same over `steps` elements, given by the offsets that hold a signal (in ascending order).
    void run_signal_offsets(const SignalOffsets& signals, uint64_t steps);
    // Replays bars without signals up to a target (never backwards).
    void skip(const CtxSkip& skip);

    // The newest entry of each list, equity_base when it is empty.
    double equity() const { return equity_list.empty() ? equity_base : equity_list.back(); }
    double net_equity() const { return net_equity_list.empty() ? equity_base : net_equity_list.back(); }

private:
    struct SymNumbers {
        double min_tick, min_qty, price_scale;
    };
    struct OrderRequest {
        std::string tag;
        double size;
    };

    // The batch drivers' loop over `steps` bars; signal_at(k) is the signal of step k or nullptr.
    template <bool OnClose, class SignalAt>
    void drive_as(uint64_t steps, SignalAt signal_at);
    template <class SignalAt>
    void drive(uint64_t steps, SignalAt signal_at);
    void set_prices(const OhlcvBar& bar);
    SymNumbers sym_numbers() const;
    uint64_t bar_index() const;
    // The order bar of an event filled now: the bar before (the current one when on close),
    // and bar 0 for fills at the open of bar 0.
    uint64_t order_bar_index(uint64_t fill_bar_index) const;
    // The equity an equity-percent signal is sized on.
    double sizing_equity() const;
    std::optional<OrderRequest> equity_pct_order(double pct);
    void check(TradeResult result) const;

    // Index of the newest non-NaN entry of equity_list; npos when there is none.
    size_t newest_valid_equity_ = npos;
    static constexpr size_t npos = static_cast<size_t>(-1);
};

}  // namespace lumox
