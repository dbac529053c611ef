"""Small stores and stepping helpers shared by the indicator tests."""
import math

import _lib  # noqa: F401  (loads the indicator module next to lumox_core)
import lumox_core as lx

NAN = float("nan")


def bar(high=2.0, low=1.0, close=1.5, volume=1.0, open=1.0):
    return lx.OhlcvBar(open=open, high=high, low=low, close=close, volume=volume)


def ctx_of(bars):
    return lx.Ctx(lx.Ohlcv.from_bars(list(bars)))


def flat_ctx(n):
    """A context over n identical bars."""
    return ctx_of(bar() for _ in range(n))


def hlc_ctx(rows):
    """A context over bars given as (high, low, close)."""
    return ctx_of(bar(high=h, low=l, close=c) for h, l, c in rows)


def step_each(ind, ctx, per_bar):
    """Advances ctx and calls ind.next(*args) once per element of per_bar."""
    out = []
    for args in per_bar:
        ctx.next()
        out.append(ind.next(*args))
    return out


def run(cls, values, *settings):
    """`next` of a fresh cls once per source value, over as many plain bars, with settings."""
    ctx = flat_ctx(len(values))
    return step_each(cls(ctx), ctx, [(v, *settings) for v in values])


def same(a, b):
    """Equality where NaN equals NaN, through tuples and lists."""
    if isinstance(a, (tuple, list)) and isinstance(b, (tuple, list)):
        return type(a) is type(b) and len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, float) and isinstance(b, float):
        return (math.isnan(a) and math.isnan(b)) or a == b
    return type(a) is type(b) and a == b
