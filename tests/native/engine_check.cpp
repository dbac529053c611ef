// The backtest engine without the interpreter: a few exact cases, the invariants of a long
// crossover run, and its cost per bar. Built from the core sources alone (no Python.h).
//   engine_check [bars]   prints "ok <ns per bar>" or the first failed check, exit status 1
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/backtest.h"

using namespace lumox;

namespace {

int failures = 0;

void expect(bool ok, const char* what, int line) {
    if (!ok) {
        std::printf("FAILED line %d: %s\n", line, what);
        ++failures;
    }
}
#define EXPECT(...) expect((__VA_ARGS__), #__VA_ARGS__, __LINE__)

Ctx context(const std::vector<OhlcvBar>& bars, Sym sym) {
    return Ctx::create(ArcOhlcv::from_bars(bars), std::move(sym)).first;
}

std::vector<OhlcvBar> steps(size_t n) {
    std::vector<OhlcvBar> bars(n);
    for (size_t i = 0; i < n; ++i) {
        bars[i].open = 100.0 + 10.0 * static_cast<double>(i);
        bars[i].close = bars[i].open + 5.0;
    }
    return bars;
}

SignalKind size(double v) { return {SignalKind::Tag::Size, v}; }

void exact_cases() {
    EXPECT(round_to_min_tick(100.25, 0.5) == 100.5);
    EXPECT(round_to_min_tick(NAN, 1.0) == 0.0);
    EXPECT(std::isnan(round_to_min_tick(1.0, 0.0)));
    EXPECT(round_contracts(0.5, 1e-6, 1.0) == 1.0);
    EXPECT(std::signbit(round_contracts(-0.5, 1e-6, 1.0)));  // the epsilon whatever the sign
    EXPECT(round_contracts(1.2345674, 1e-6, 1e6) == 1.234567);
    EXPECT(signum(-0.0) == -1.0 && signum(0.0) == 1.0 && std::isnan(signum(NAN)));
    EXPECT(TradeError{TradeError::Kind::InvalidTradeSize, NAN}.debug() == "InvalidTradeSize(NaN)");
    EXPECT(TradeError{}.debug() == "NotActive");

    // Long 1, then Size(-3): one closing of 1 and a short of 2; fills at the next open.
    Sym gate;
    gate.min_qty = 1e-6;
    gate.price_scale = 1e6;
    Backtest bt(context(steps(4), gate), BacktestConfig{});
    bt.run_signals({size(1.0), size(-3.0), std::nullopt});
    EXPECT(bt.closed_trades.size() == 1 && bt.closed_trades[0].size == 1.0);
    EXPECT(bt.closed_trades[0].pnl == 10.0 && bt.closed_trades[0].exit->fill_bar_index == 2);
    EXPECT(bt.open_trades.size() == 1 && bt.open_trades[0].size == -2.0 && bt.open_trades[0].entry->price == 120.0);
    EXPECT(bt.position_size == -2.0 && bt.winning_trades == 1 && bt.losing_trades == 0);
    EXPECT(bt.equity_list.size() == 3 && bt.equity() == 1000.0 + 10.0 + (125.0 - 120.0) * -2.0);

    // An order made before the first bar fills at bar 0's open with order bar 0.
    Backtest early(context(steps(2), Sym()), BacktestConfig{});
    early.apply_signal(size(1.0));
    EXPECT(early.advance());
    early.on_bar_open();
    EXPECT(early.open_trades.size() == 1 && early.open_trades[0].entry->order_bar_index == 0);
}

// A two-average crossover over a deterministic random walk.
std::vector<OhlcvBar> walk(size_t n) {
    std::vector<OhlcvBar> bars(n);
    double close = 30000.0;
    uint64_t seed = 12345;
    for (size_t i = 0; i < n; ++i) {
        seed = (seed * 1103515245 + 12345) % 2147483648ull;
        double open = close;
        close = open * std::exp((static_cast<double>(seed) / 2147483648.0 - 0.5) * 0.004);
        bars[i].open = open;
        bars[i].close = close;
    }
    return bars;
}

SignalList crossover(const std::vector<OhlcvBar>& bars, size_t fast, size_t slow) {
    SignalList out(bars.size());
    double sf = 0, ss = 0;
    bool was_above = false;
    for (size_t i = 0; i < bars.size(); ++i) {
        sf += bars[i].close;
        ss += bars[i].close;
        if (i >= fast) sf -= bars[i - fast].close;
        if (i >= slow) ss -= bars[i - slow].close;
        bool above = i + 1 >= slow && sf / fast > ss / slow;
        if (above != was_above && i + 1 > slow) out[i] = SignalKind{SignalKind::Tag::EquityPct, above ? 1.0 : -1.0};
        was_above = above;
    }
    return out;
}

double long_run(size_t n) {
    std::vector<OhlcvBar> bars = walk(n);
    SignalList signals = crossover(bars, 10, 30);
    Backtest bt(context(bars, Sym::btc_usd()), BacktestConfig{1e6, false, false});
    auto t0 = std::chrono::steady_clock::now();
    bt.run_signals(signals);
    auto t1 = std::chrono::steady_clock::now();
    EXPECT(bt.equity_list.size() == n && bt.net_equity_list.size() == n);
    EXPECT(bt.closed_trades.size() == bt.winning_trades + bt.losing_trades);
    EXPECT(bt.closed_trades.size() > n / 100);
    EXPECT(bt.equity() == bt.equity_base + bt.net_profit + bt.open_profit);
    EXPECT(bt.net_equity() == bt.equity_base + bt.net_profit);
    double net = 0, gross_profit = 0, gross_loss = 0;
    for (const Trade& t : bt.closed_trades) {
        net += t.pnl;
        (t.pnl > 0 ? gross_profit : gross_loss) += std::fabs(t.pnl);
    }
    EXPECT(net == bt.net_profit && gross_profit == bt.gross_profit && gross_loss == bt.gross_loss);
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(n);
}

}  // namespace

int main(int argc, char** argv) {
    size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
    exact_cases();
    double ns = long_run(n);
    ns = std::min(ns, long_run(n));  // the second run reuses the memory the first one touched
    if (failures) return 1;
    std::printf("ok %.1f ns/bar over %zu bars\n", ns, n);
    return 0;
}
