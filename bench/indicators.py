"""Indicator costs per bar with default parameters, each beside a floor measured in the same run:
- collect over 1,000,000 bars, beside building its Python lists (one list of new floats per
  input plus the result list, built in C);
- next over 100,000 bars of a context walk, beside the same walk calling math.hypot, a trivial
  C function, with the same arguments."""
import array
import math

import _lib
import lumox_core as lx
from timing import best

N_COLLECT = 1_000_000
N_NEXT = 100_000


def make_bars(n):
    return [lx.OhlcvBar(open=100.0 + i % 7, high=101.0 + i % 7 + (i % 3) * 0.25, low=99.0 + i % 5,
                        close=100.5 + math.sin(i * 0.01) + i % 7, volume=1000.0 + i % 11) for i in range(n)]


def inputs_for(cls, bars):
    """The collect inputs of a class by parameter name: sources from the bars, conditions from them."""
    params = [p.split("=")[0] for p in cls.collect.__text_signature__[1:-1].split(", ")[1:]]
    out = {}
    for p in params:
        kind = p.split("_", 2)[2]
        if kind in ("src", "source1"):
            out[p] = [b.close for b in bars]
        elif kind == "source2":
            out[p] = [b.open for b in bars]
        elif kind == "condition":
            out[p] = [b.close > b.open for b in bars]
    return out


def collect_run(cls, ohlcv, inputs):
    def setup():
        return cls(lx.Ctx(ohlcv))

    return best(lambda ind: ind.collect(**inputs), N_COLLECT, setup)


def next_run(cls, ohlcv, rows, use_floor):
    def setup():
        ctx = lx.Ctx(ohlcv)
        return ctx, (math.hypot if use_floor else cls(ctx).next)

    def walk(arg):
        ctx, call = arg
        advance = ctx.next
        for args in rows:
            advance()
            call(*args)

    return best(walk, N_NEXT, setup)


def main():
    bars = make_bars(N_COLLECT)
    ohlcv = lx.Ohlcv.from_bars(bars)
    next_ohlcv = lx.Ohlcv.from_bars(bars[:N_NEXT])
    floats = array.array("d", range(N_COLLECT))
    list_floor = best(lambda: floats.tolist(), N_COLLECT)
    print(f"floor: one list of {N_COLLECT:,} new floats   {list_floor:6.1f} ns/bar")
    print(f"{'class':40s} {'collect':>8s} {'floor':>6s} {'ratio':>6s}   {'next':>7s} {'floor':>6s} {'ratio':>6s}")

    ratios_collect, ratios_next = [], []
    for name in _lib.__all__[1:]:
        cls = getattr(_lib, name)
        inputs = inputs_for(cls, bars)
        c = collect_run(cls, ohlcv, inputs)
        c_floor = list_floor * (len(inputs) + 1)

        names = list(inputs)
        rows = list(zip(*(inputs[p][:N_NEXT] for p in names))) if names else [()] * N_NEXT
        n = next_run(cls, next_ohlcv, rows, use_floor=False)
        n_floor = next_run(cls, next_ohlcv, rows, use_floor=True)

        ratios_collect.append(c / c_floor)
        ratios_next.append(n / n_floor)
        print(f"{name:40s} {c:8.1f} {c_floor:6.1f} {c / c_floor:6.2f}   {n:7.1f} {n_floor:6.1f} {n / n_floor:6.2f}")

    def geo(xs):
        return math.exp(sum(map(math.log, xs)) / len(xs))

    print(f"geometric mean ratio: collect {geo(ratios_collect):.2f} x floor, next {geo(ratios_next):.2f} x floor")


if __name__ == "__main__":
    main()
