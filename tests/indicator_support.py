"""Small stores, stepping helpers and the parameters of the indicator classes, shared by the
indicator tests."""
import math

import _lib
import lumox_core as lx

NAN = float("nan")
FLOAT_INPUTS = {"src", "source1", "source2"}
CONDITION = "condition"
# Every indicator class, in registration order.
CLASSES = [n for n in _lib.__all__ if n != "get_core_version"]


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


# ---- the parameters of a class, read from its text signature

def params_of(cls):
    return [p.split("=")[0] for p in cls.collect.__text_signature__[1:-1].split(", ")[1:]]


def base_name(param):
    """The name without its generated prefix: "_25609_src" -> "src"."""
    return param.split("_", 2)[2]


def is_input(param):
    return base_name(param) in FLOAT_INPUTS or base_name(param) == CONDITION


def accepts(cls, param, value):
    try:
        cls(ctx_of([bar()])).next(**{param: value})
    except TypeError:
        return False
    return True
