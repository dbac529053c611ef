"""A tour of lumox on synthetic data: timeframes, symbols and bars."""
from datetime import datetime, timedelta, timezone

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


if __name__ == "__main__":
    main()
