"""A tour of lumox on synthetic data: timeframes, symbols, bars and indicators."""
from datetime import datetime, timedelta, timezone

import _lib  # the indicator module, loaded from the same library file
import lumox_core as lx


def synthetic_bars(n, start=datetime(2024, 1, 1, tzinfo=timezone.utc), step=timedelta(minutes=1)):
    """Deterministic minute bars: a slow wave with a drift."""
    bars = []
    price = 100.0
    for i in range(n):
        open_ = price
        price = 100.0 + 0.05 * i + 3.0 * ((i % 40) - 20) / 20.0
        t = start + i * step
        bars.append(lx.OhlcvBar(open_time=t, close_time=t + step, open=open_, high=max(open_, price) + 0.25,
                                low=min(open_, price) - 0.25, close=price, volume=1000.0 + (i % 7) * 10.0))
    return bars


def main():
    print("lumox_core", lx._get_core_version())
    for text in ("15m", "4h", "1D", "1h5", "4x"):
        print(f"Timeframe.from_str({text!r}) -> {lx.Timeframe.from_str(text)!s:>4}  {lx.Timeframe.from_str(text)!r}")
    print("Timeframe.from_duration(90 minutes) ->", repr(lx.Timeframe.from_duration(timedelta(minutes=90))))

    sym = lx.Sym.BTC_USD()
    print(sym, "min_tick", sym.min_tick, "min_qty", sym.min_qty)

    bars = synthetic_bars(5)
    merged = bars[0]
    for bar in bars[1:]:
        merged = merged.merge(bar)
    print("first bar:", bars[0])
    print("five bars merged:", merged)

    store_and_context(synthetic_bars(6))
    pandas_and_resampling(6 * 60)
    indicators(synthetic_bars(200))


def store_and_context(bars):
    """A bar store and a context walking it one bar at a time."""
    ohlcv = lx.Ohlcv.from_bars(bars)
    ohlcv.timeframe = lx.Timeframe.Minutes(1)
    print(f"store: {len(ohlcv)} bars of {ohlcv.timeframe}, sanity check {ohlcv.sanity_check()}")
    print("last two closes:", [round(c, 2) for c in ohlcv.tail(2).close])

    ctx = lx.Ctx(ohlcv, lx.Sym.BTC_USD())
    for i in ctx:
        bar = ctx.bar
        print(f"  bar {i}: {bar.open_time:%H:%M} open {bar.open:8.2f} close {bar.close:8.2f} volume {bar.volume:6.0f}")
    ctx.reset()
    ctx.next()  # on bar 0; a skip from a placed cursor continues after its target
    ctx.skip(lx.CtxSkip.open_time_geq(bars[3].open_time))
    print(f"skip to {bars[3].open_time:%H:%M}: bar_index {ctx.bar_index}, next() -> {ctx.next()}")


def pandas_and_resampling(minutes):
    """Minute bars from a pandas DataFrame, resampled to aligned hours and exported back."""
    try:
        import pandas as pd
    except ImportError:
        print("pandas is not installed: skipping the DataFrame example")
        return
    start = datetime(2024, 1, 1, 9, 30, tzinfo=timezone.utc)
    open_time = pd.date_range(start, periods=minutes, freq="min")
    close = [100.0 + 0.01 * i + (i % 17) * 0.05 for i in range(minutes)]
    df = pd.DataFrame({"open_time": open_time, "close_time": open_time + pd.Timedelta(minutes=1),
                       "open": [c - 0.02 for c in close], "high": [c + 0.1 for c in close],
                       "low": [c - 0.1 for c in close], "close": close, "volume": [10.0 + i % 5 for i in range(minutes)]})
    minute_bars = lx.Ohlcv.from_pandas(df)
    hours = minute_bars.resample(lx.Timeframe.Hours(1), True)
    print(f"{len(minute_bars)} minute bars -> {len(hours)} bars of {hours.timeframe} (aligned to UTC hours)")
    for bar in hours.head(3):
        print(f"  {bar.open_time:%H:%M}-{bar.close_time:%H:%M} open {bar.open:.2f} high {bar.high:.2f} "
              f"low {bar.low:.2f} close {bar.close:.2f} volume {bar.volume:.0f}")
    print(hours.to_pandas().tail(2).to_string())


def indicators(bars):
    """Indicators over a context: collect runs the remaining bars at once, next steps one bar."""
    ctx = lx.Ctx(lx.Ohlcv.from_bars(bars), lx.Sym.BTC_USD())
    closes = [b.close for b in bars]

    ema = _lib.Incr_fn_ema_feadf2(ctx).collect(closes, 20)
    ctx.reset()  # collect left the shared cursor on the last bar
    hma = _lib.Incr_fn_hma_e66cb4(ctx).collect(closes, 16)
    print(f"ema(20) last {ema[-1]:.4f}, hma(16) last {hma[-1]:.4f} over {len(ema)} bars")

    ctx.reset()
    atr = _lib.Incr_fn_atr_3f40d3(ctx)
    value = float("nan")
    for _ in ctx:  # advances the cursor; next reads the bar under it
        value = atr.next(14)
    print(f"atr(14) stepped bar by bar, last {value:.4f}")


if __name__ == "__main__":
    main()
