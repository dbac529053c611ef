"""Every indicator class of _lib: `next` stepped bar by bar, `collect` on a twin context, and
`next` followed by `collect` on one object give the same bits, over bars and inputs with NaNs
and flat runs, with the default settings and a few small explicit ones.

The arguments come from each class's parameter names alone, so a class added to the registry
is covered without changes here."""
import math
import struct

import pytest

import _lib
import lumox_core as lx
from indicator_support import CLASSES, CONDITION, FLOAT_INPUTS, accepts, base_name, is_input, params_of

NAN = float("nan")
N_BARS = 72
INPUT_LEN = N_BARS - 3  # inputs end early: the last bars read na


def make_bars():
    bars = []
    for i in range(N_BARS):
        close = 100.0 + 0.4 * i + 3.0 * math.sin(0.6 * i)
        open_ = close - math.cos(i)
        high = max(open_, close) + 0.5 + 0.25 * (i % 3)
        low = min(open_, close) - 0.75
        volume = 900.0 + 41.0 * (i % 7)
        if 12 <= i < 20:  # flat run without range or volume
            open_ = high = low = close = 104.0
            volume = 0.0
        if 52 <= i < 60:  # flat closes inside a constant range
            open_ = close = 110.0
            high, low, volume = 111.0, 109.0, 1000.0
        if i in (25, 47):
            open_ = high = low = close = volume = NAN
        if i == 33:
            close = NAN
        if i == 38:
            volume = NAN
        if i == 41:
            high = NAN
        bars.append(lx.OhlcvBar(open=open_, high=high, low=low, close=close, volume=volume))
    return bars


BARS = make_bars()
OHLCV = lx.Ohlcv.from_bars(BARS)


def float_input(name):
    """Closes (or opens for source2) with NaN entries and a flat run."""
    values = [b.open if name == "source2" else b.close for b in BARS[:INPUT_LEN]]
    for i in (5, 30, 31, 66):
        values[i] = NAN
    for i in range(40, 49):
        values[i] = 107.5
    return values


def condition_input():
    return [None if i % 7 == 3 else (i % 5 in (0, 1) if i < 30 else BARS[i].close > BARS[i].open)
            for i in range(INPUT_LEN)]


def setting_values(cls, param):
    """The explicit values a setting takes: small integers where ints convert (lengths and
    float settings), both truth values where only bools do."""
    ints = [1, 2, 3, 0, -1]
    candidates = ints if accepts(cls, param, 1) else [True, False]
    return [v for v in [None] + candidates if accepts(cls, param, v)]


def setting_cases(cls):
    """Settings left out, each setting alone at each of its values, and all of them at once at
    the same small value."""
    settings = {p: setting_values(cls, p) for p in params_of(cls) if not is_input(p)}
    cases = [{}]
    for p, values in settings.items():
        cases += [{p: v} for v in values]
    if len(settings) > 1:
        for pick in range(1, 4):
            cases.append({p: values[min(pick, len(values) - 1)] for p, values in settings.items()})
    return cases


def inputs_of(cls):
    out = {}
    for p in params_of(cls):
        if base_name(p) == CONDITION:
            out[p] = condition_input()
        elif base_name(p) in FLOAT_INPUTS:
            out[p] = float_input(base_name(p))
    return out


def bits(v):
    """A value as its bits: floats packed (every NaN alike), tuples element by element, and ints,
    bools and None with their type."""
    if isinstance(v, float):
        return "nan" if math.isnan(v) else struct.pack("<d", v)
    if isinstance(v, tuple):
        return tuple(bits(x) for x in v)
    return type(v), v


def step_next(ind, ctx, inputs, settings, stop=None):
    """`next` on each bar the context advances to, up to and including bar `stop`."""
    out = []
    while (stop is None or not ctx.is_initialized or ctx.bar_index < stop) and ctx.next() is not None:
        i = ctx.bar_index
        per_bar = {p: v[i] if i < len(v) else (None if base_name(p) == CONDITION else NAN) for p, v in inputs.items()}
        out.append(ind.next(**per_bar, **settings))
    return out


@pytest.mark.parametrize("name", CLASSES)
def test_next_and_collect_give_the_same_bits(name):
    cls = getattr(_lib, name)
    inputs = inputs_of(cls)
    cases = setting_cases(cls)
    assert len(cases) > 1 or not [p for p in params_of(cls) if not is_input(p)]
    mismatches = []
    for settings in cases:
        ctx = lx.Ctx(OHLCV)
        stepped = step_next(cls(ctx), ctx, inputs, settings)
        collected = cls(lx.Ctx(OHLCV)).collect(**inputs, **settings)

        ctx = lx.Ctx(OHLCV)
        ind = cls(ctx)
        mixed = step_next(ind, ctx, inputs, settings, stop=29)
        mixed += ind.collect(**inputs, **settings)

        assert len(stepped) == N_BARS
        expected = [bits(v) for v in stepped]
        for how, got in (("collect", collected), ("next then collect", mixed)):
            if [bits(v) for v in got] != expected:
                first = next(i for i, (a, b) in enumerate(zip(got, stepped)) if bits(a) != bits(b))
                mismatches.append(f"{how} with {settings}: bar {first}: {got[first]!r} != {stepped[first]!r}")
    assert not mismatches, "\n".join(mismatches)


def test_the_data_set_reaches_values_and_na():
    # The settings reach every class: with lengths of 2 each class yields values on some bars.
    for name in CLASSES:
        cls = getattr(_lib, name)
        settings = {p: 2 for p in params_of(cls) if not is_input(p) and accepts(cls, p, 2)}
        results = cls(lx.Ctx(OHLCV)).collect(**inputs_of(cls), **settings)
        flat = [x for v in results for x in (v if isinstance(v, tuple) else (v,))]
        assert any(x is not None and not (isinstance(x, float) and math.isnan(x)) for x in flat), name
