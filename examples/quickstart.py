"""A tour of lumox on a synthetic market: bars and a context, two moving averages, a
moving-average crossover backtested bar by bar, its summary and its export as a strategy script."""
import math
import os
import sys
import tempfile
from datetime import datetime, timedelta, timezone

import _lib  # the indicator module, loaded from the same library file
import lumox_core as lx

SMA = _lib.Incr_fn_sma_f78799
FAST, SLOW = 20, 60


def synthetic_bars(n, start=datetime(2024, 1, 1, tzinfo=timezone.utc), step=timedelta(minutes=1)):
    """Deterministic minute bars: a random walk (a fixed linear congruential generator) over slow
    trend waves, around 2000."""
    bars, close, seed = [], 2000.0, 2024
    for i in range(n):
        seed = (seed * 1103515245 + 12345) % 2**31
        ret = (seed / 2**31 - 0.5) * 0.006 + 0.0006 * math.sin(i / 90.0)
        open_, close = close, close * math.exp(ret)
        t = start + i * step
        bars.append(lx.OhlcvBar(open_time=t, close_time=t + step, open=open_, high=max(open_, close) * 1.0008,
                                low=min(open_, close) * 0.9992, close=close, volume=10.0 + (i % 7)))
    return bars


def main():
    print("lumox_core", lx._get_core_version(), "| timeframe", lx.Timeframe.from_str("1m"))
    bars = synthetic_bars(3000)
    ohlcv = lx.Ohlcv.from_bars(bars)
    ohlcv.timeframe = lx.Timeframe.Minutes(1)
    sym = lx.Sym.ETH_USD()
    print(f"{len(ohlcv)} bars of {ohlcv.timeframe} for {sym.ticker_id} (tick {sym.min_tick}, "
          f"quantity {sym.min_qty}), sanity check {ohlcv.sanity_check()}")
    hours = ohlcv.resample(lx.Timeframe.Hours(1), True)
    print(f"resampled to {len(hours)} hourly bars; the first closes at {hours[0].close:.2f}")

    ctx = lx.Ctx(ohlcv, sym)
    for i in ctx:  # the context walks the store one bar at a time
        if i == 3:
            break
        bar = ctx.bar
        print(f"  bar {i}: {bar.open_time:%H:%M} open {bar.open:8.2f} close {bar.close:8.2f}")
    ctx.reset()

    backtest(ctx, [b.close for b in bars])


def crossings(fast, slow):
    """Signal.Long() where the fast average crosses above the slow one, Signal.Short() where it
    crosses below, None on every other bar (the averages are NaN while they warm up)."""
    signals, above = [], None
    for f, s in zip(fast, slow):
        now = f > s if not (math.isnan(f) or math.isnan(s)) else None
        signal = None
        if above is not None and now is not None and now != above:
            signal = lx.Signal.Long() if now else lx.Signal.Short()
        signals.append(signal)
        above = now if now is not None else above
    return signals


def backtest(ctx, closes):
    """Two averages with collect, their crossings as signals, one signal_list run."""
    fast = SMA(ctx).collect(closes, FAST)
    ctx.reset()  # collect left the shared cursor on the last bar
    slow = SMA(ctx).collect(closes, SLOW)
    ctx.reset()
    signals = crossings(fast, slow)
    print(f"\nsma({FAST}) / sma({SLOW}) crossover: {sum(s is not None for s in signals)} signals "
          f"over {len(signals)} bars, all-in long or short (fills at the next bar's open)")

    bt = lx.Backtest(ctx, initial_capital=10_000.0)
    bt.signal_list(signals)

    closed, open_ = bt.closed_trades, bt.open_trades
    print(f"{len(closed)} closed trades, {len(open_)} open; "
          f"{sum(t.pnl > 0 for t in closed)} winners, {sum(t.pnl <= 0 for t in closed)} losers")
    print(f"  {'#':>2} {'side':5} {'entry bar':>9} {'price':>9} {'exit bar':>8} {'price':>9} {'size':>7} {'pnl':>9}")
    for n, t in enumerate(closed[:6]):
        print(f"  {n:2} {str(t.direction).split('.')[1]:5} {t.entry.fill_bar_index:9} {t.entry.price:9.2f} "
              f"{t.exit.fill_bar_index:8} {t.exit.price:9.2f} {t.size:7.2f} {t.pnl:9.2f}")
    for t in open_:
        print(f"  open {str(t.direction).split('.')[1]:5} since bar {t.entry.fill_bar_index} at {t.entry.price:.2f}, "
              f"size {t.size:.2f}, marked pnl {t.pnl:.2f}")
    equity = bt.equity_list
    print(f"net profit {bt.net_profit:.2f}, open profit {bt.open_profit:.2f}, final equity {bt.equity:.2f} "
          f"(from {bt.initial_capital:.2f}); equity low {min(equity):.2f}, high {max(equity):.2f}")

    ctx.reset()
    on_close = lx.Backtest(ctx, 10_000.0, process_orders_on_close=True)
    on_close.signal_list(signals)
    print(f"the same signals filled at each bar's close: {len(on_close.closed_trades)} closed trades, "
          f"net profit {on_close.net_profit:.2f}, final equity {on_close.equity:.2f}")
    print(f"win rate {bt.win_rate:.2%}, profit factor {bt.profit_factor:.3f}, "
          f"sharpe per bar {bt.sharpe_ratio(0.0):.4f}\n")

    sys.stdout.flush()  # display() writes to the process's standard output directly
    bt.display()

    path = os.path.join(tempfile.gettempdir(), "lumox_quickstart.pine")
    with open(path, "w", encoding="utf-8") as f:
        f.write(bt.to_pine())
    print(f"strategy script of the {len(bt.trades)} trades written to {path}")


if __name__ == "__main__":
    main()
