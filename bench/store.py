"""Store and context costs per bar over 1,000,000 bars, beside the cost of building a Python
list of the same length in C, or of a Python loop of as many steps (the floors). Every figure
is a ratio from this one run (medians of interleaved runs)."""
import array
from datetime import datetime, timedelta, timezone

import lumox_core as lx
from timing import medians

N = 1_000_000


def make_bars(n):
    start = datetime(2024, 1, 1, tzinfo=timezone.utc)
    minute = timedelta(minutes=1)
    return [lx.OhlcvBar(open_time=start + i * minute, close_time=start + (i + 1) * minute, open=100.0 + i % 7,
                        high=101.0 + i % 7, low=99.0 + i % 7, close=100.5 + i % 7, volume=1000.0 + i % 11)
            for i in range(n)]


def walk(ohlcv):
    ctx = lx.Ctx(ohlcv)
    for _ in ctx:
        pass


def ctx_next(ctx):
    advance = ctx.next
    for _ in range(N):
        advance()


def trivial_calls():
    trivial = "".isascii
    for _ in range(N):
        trivial()


def main():
    bars = make_bars(N)
    ohlcv = lx.Ohlcv.from_bars(bars)
    floats = array.array("d", range(N))
    objects = bars  # N existing objects, for the list-copy floor

    t = medians({
        "floats": floats.tolist,
        "copy": lambda: list(objects),
        "loop": lambda: [None for _ in range(N)],
        "calls": trivial_calls,
        "from_bars": lambda: lx.Ohlcv.from_bars(bars),
        "bars": lambda: ohlcv.bars,
        "close": lambda: ohlcv.close,
        "walk": lambda: walk(ohlcv),
        "next": (ctx_next, lambda: lx.Ctx(ohlcv)),
    }, N)
    print(f"floor: list of {N:,} new floats built in C   {t['floats']:8.1f} ns/bar")
    print(f"floor: list of {N:,} existing objects        {t['copy']:8.1f} ns/bar")
    print(f"floor: Python loop of {N:,} steps            {t['loop']:8.1f} ns/bar")
    print(f"floor: loop of {N:,} trivial builtin calls   {t['calls']:8.1f} ns/bar")
    rows = [
        ("Ohlcv.from_bars(list of OhlcvBar)", "from_bars", "copy"),
        ("ohlcv.bars (new OhlcvBar objects)", "bars", "floats"),
        ("ohlcv.close (new floats)", "close", "floats"),
        ("for i in ctx (full walk)", "walk", "loop"),
        ("ctx.next() in a loop", "next", "calls"),
    ]
    for name, key, floor in rows:
        print(f"{name:38s} {t[key]:8.1f} ns/bar   {t[key] / t[floor]:6.2f} x floor")


if __name__ == "__main__":
    main()
