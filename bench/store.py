"""Store and context costs per bar over 1,000,000 bars, beside the cost of building a Python
list of the same length in C (the floor). Every figure is a ratio from this one run."""
import array
from datetime import datetime, timedelta, timezone

import lumox_core as lx
from timing import best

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


def main():
    bars = make_bars(N)
    ohlcv = lx.Ohlcv.from_bars(bars)
    floats = array.array("d", range(N))
    objects = bars  # N existing objects, for the list-copy floor

    floor_floats = best(floats.tolist, N)
    floor_copy = best(lambda: list(objects), N)
    floor_loop = best(lambda: [None for _ in range(N)], N)
    print(f"floor: list of {N:,} new floats built in C   {floor_floats:8.1f} ns/bar")
    print(f"floor: list of {N:,} existing objects        {floor_copy:8.1f} ns/bar")
    print(f"floor: Python loop of {N:,} steps            {floor_loop:8.1f} ns/bar")
    rows = [
        ("Ohlcv.from_bars(list of OhlcvBar)", best(lambda: lx.Ohlcv.from_bars(bars), N), floor_copy),
        ("ohlcv.bars (new OhlcvBar objects)", best(lambda: ohlcv.bars, N), floor_floats),
        ("ohlcv.close (new floats)", best(lambda: ohlcv.close, N), floor_floats),
        ("for i in ctx (full walk)", best(lambda: walk(ohlcv), N), floor_loop),
    ]
    for name, ns, floor in rows:
        print(f"{name:38s} {ns:8.1f} ns/bar   {ns / floor:6.2f} x floor")


if __name__ == "__main__":
    main()
