"""A moving-average crossover backtest over 1,000,000 synthetic bars, in nanoseconds per bar:
- the floor: building the per-bar signal list in Python from the two averages;
- signal_list on that list;
- the whole strategy: two sma collects, the signal list and signal_list (and the two collects
  alone, for the split);
- the same strategy written for speed: float64 arrays into collect, the crossings found with
  numpy, and either signal_dict holding only the bars that trade or signal_list of a list built
  by numpy from prebuilt signals (their trades are checked against the plain strategy's);
- when the `backtesting` package is installed, the same crossover through its Strategy API on
  fewer bars (its cost per bar is flat), and the ratio to the whole strategy here."""
import math
import warnings

import numpy as np

import _lib
import lumox_core as lx
from timing import best

N = 1_000_000
N_PEER = 20_000
FAST, SLOW = 10, 30
SMA = _lib.Incr_fn_sma_f78799


def synthetic_bars(n):
    """A deterministic multiplicative random walk; open is the previous close."""
    bars, close, seed = [], 30_000.0, 12345
    for i in range(n):
        seed = (seed * 1103515245 + 12345) % 2**31
        step = (seed / 2**31 - 0.5) * 0.004
        open_, close = close, close * math.exp(step)
        bars.append(lx.OhlcvBar(open=open_, high=max(open_, close) * 1.0005, low=min(open_, close) * 0.9995,
                                close=close, volume=1000.0 + i % 13))
    return bars


def crossover_signals(fast, slow):
    """Signal.Long() where the fast average crosses above the slow one, Short() where it
    crosses below, None elsewhere (NaN warm-up values compare False)."""
    long_, short = lx.Signal.Long(), lx.Signal.Short()
    above = [f > s for f, s in zip(fast, slow)]
    return [long_ if a and not b else short if b and not a else None
            for a, b in zip(above, [False] + above[:-1])]


def two_averages(ohlcv, closes):
    """The two sma collects on a new context, reset after them."""
    ctx = lx.Ctx(ohlcv, lx.Sym.BTC_USD())
    fast = SMA(ctx).collect(closes, FAST)
    ctx.reset()
    slow = SMA(ctx).collect(closes, SLOW)
    ctx.reset()
    return ctx, fast, slow


def strategy(ohlcv, closes):
    ctx, fast, slow = two_averages(ohlcv, closes)
    bt = lx.Backtest(ctx, 1_000_000.0)
    bt.signal_list(crossover_signals(fast, slow))
    return bt


def crossings(fast, slow):
    """The offsets where the fast average crosses above the slow one, and below it."""
    fast, slow = (np.fromiter(v, dtype=np.float64, count=len(v)) for v in (fast, slow))
    above = fast > slow
    before = np.concatenate(([False], above[:-1]))
    return np.flatnonzero(above & ~before), np.flatnonzero(before & ~above)


def strategy_dict(ohlcv, closes):
    """signal_dict of the bars that trade."""
    ctx, fast, slow = two_averages(ohlcv, closes)
    up, down = crossings(fast, slow)
    signals = dict.fromkeys(up.tolist(), lx.Signal.Long())
    signals.update(dict.fromkeys(down.tolist(), lx.Signal.Short()))
    bt = lx.Backtest(ctx, 1_000_000.0)
    bt.signal_dict(signals)
    return bt


def strategy_list(ohlcv, closes):
    """signal_list of a list numpy fills with two prebuilt signals."""
    ctx, fast, slow = two_averages(ohlcv, closes)
    up, down = crossings(fast, slow)
    signals = np.full(len(closes), None, dtype=object)
    signals[up] = lx.Signal.Long()
    signals[down] = lx.Signal.Short()
    bt = lx.Backtest(ctx, 1_000_000.0)
    bt.signal_list(signals.tolist())
    return bt


def peer(bars):
    """The same crossover with backtesting.py, or None when it is not installed."""
    try:
        import pandas as pd
        from backtesting import Backtest, Strategy
        from backtesting.lib import crossover
    except ImportError:
        return None

    def sma(values, n):
        return pd.Series(values).rolling(n).mean().to_numpy()

    class SmaCross(Strategy):
        def init(self):
            self.fast = self.I(sma, self.data.Close, FAST)
            self.slow = self.I(sma, self.data.Close, SLOW)

        def next(self):
            if crossover(self.fast, self.slow):
                self.position.close()
                self.buy()
            elif crossover(self.slow, self.fast):
                self.position.close()
                self.sell()

    df = pd.DataFrame({"Open": [b.open for b in bars], "High": [b.high for b in bars],
                       "Low": [b.low for b in bars], "Close": [b.close for b in bars],
                       "Volume": [b.volume for b in bars]},
                      index=pd.date_range("2024-01-01", periods=len(bars), freq="min"))

    def run():
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            Backtest(df, SmaCross, cash=1_000_000.0).run()

    return best(run, len(bars), repeat=1)


def main():
    bars = synthetic_bars(N)
    ohlcv = lx.Ohlcv.from_bars(bars)
    closes = [b.close for b in bars]
    ctx = lx.Ctx(ohlcv, lx.Sym.BTC_USD())
    fast = SMA(ctx).collect(closes, FAST)
    ctx.reset()
    slow = SMA(ctx).collect(closes, SLOW)

    floor = best(lambda: crossover_signals(fast, slow), N)
    signals = crossover_signals(fast, slow)

    def fresh_backtest():
        return lx.Backtest(lx.Ctx(ohlcv, lx.Sym.BTC_USD()), 1_000_000.0)

    run = best(lambda bt: bt.signal_list(signals), N, fresh_backtest)
    whole = best(lambda: strategy(ohlcv, closes), N)

    collects = best(lambda: two_averages(ohlcv, closes), N)
    bt = strategy(ohlcv, closes)

    closes_f64 = np.array(closes, dtype=np.float64)
    fast_ways = {"signal_dict": strategy_dict, "signal_list": strategy_list}
    fast_ns = {}
    for name, fn in fast_ways.items():
        other = fn(ohlcv, closes_f64)
        if (len(other.closed_trades), other.net_profit) != (len(bt.closed_trades), bt.net_profit):
            raise SystemExit(f"the {name} strategy's trades differ from the plain one's")
        fast_ns[name] = best(lambda: fn(ohlcv, closes_f64), N)
    fast_collects = best(lambda: two_averages(ohlcv, closes_f64), N)

    print(f"crossover sma({FAST}) / sma({SLOW}) over {N:,} bars: {len(bt.closed_trades):,} closed trades, "
          f"net profit {bt.net_profit:,.2f}")
    print(f"floor: the signal list built in Python   {floor:7.1f} ns/bar")
    print(f"signal_list on it                         {run:7.1f} ns/bar   {run / floor:5.2f} x floor")
    print(f"whole strategy (2 collects + list + run)  {whole:7.1f} ns/bar   of which the two collects {collects:.1f}")
    for name, ns in fast_ways.items():
        print(f"fast strategy (arrays, numpy, {name:11}) {fast_ns[name]:7.1f} ns/bar   "
              f"of which the two collects {fast_collects:.1f}")
    peer_ns = peer(bars[:N_PEER])
    if peer_ns is None:
        print("backtesting is not installed: its row is skipped")
    else:
        print(f"backtesting.py Strategy ({N_PEER:,} bars)      {peer_ns:7.1f} ns/bar")
        for label, ns in [("whole strategy", whole)] + [(f"fast strategy, {k}", v) for k, v in fast_ns.items()]:
            print(f"  {peer_ns / ns:5.0f} x the {label} here")


if __name__ == "__main__":
    main()
