"""relative_volatility_index, relative_vigor_index and ultimate_oscillator."""
import math

import pytest

import _lib
from indicator_support import NAN, bar, ctx_of, flat_ctx, hlc_ctx, run, same

Rvi = _lib.Incr_fn_relative_volatility_index_768041
Vigor = _lib.Incr_fn_relative_vigor_index_9af6c4
Ultimate = _lib.Incr_fn_ultimate_oscillator_6be8db

RISING = [float(i + 1) for i in range(40)]
# Over 1.0, 1.0001, 1.0, 3.0 with length 2: the averages of the last step.
TINY_DOWN = 2.5e-5 / 3.0
TINY_UP = TINY_DOWN + 2.0 / 3.0


def ohlc_ctx(rows):
    """A context over bars given as (open, high, low, close)."""
    return ctx_of(bar(open=o, high=h, low=l, close=c) for o, h, l, c in rows)


def first_value_step(out):
    return next(i + 1 for i, v in enumerate(out) if not math.isnan(v))


@pytest.mark.parametrize(
    "cls, signature",
    [
        (Rvi, "($self, _25729_src=..., _25730_length=None)"),
        (Vigor, "($self, _25727_length=None)"),
        (Ultimate, "($self, _25740_fast_length=None, _25741_medium_length=None, _25742_slow_length=None)"),
    ],
)
def test_signatures(cls, signature):
    assert cls.next.__text_signature__ == signature
    assert cls.collect.__text_signature__ == signature


def wavy_rows(n):
    return [(10.0 + i % 3, 12.0 + i % 5, 8.0 - i % 2, 10.5 + (i * 7) % 4) for i in range(n)]


@pytest.mark.parametrize(
    "make, args, defaults",
    [
        (lambda: Rvi(flat_ctx(40)), ([float((i * 7) % 11) for i in range(40)],), (14,)),
        (lambda: Vigor(ohlc_ctx(wavy_rows(40))), (), (14,)),
        (lambda: Ultimate(ohlc_ctx(wavy_rows(40))), (), (7, 14, 28)),
    ],
)
def test_omitted_and_none_lengths_take_the_defaults(make, args, defaults):
    explicit = make().collect(*args, *defaults)
    assert not all(math.isnan(v) for v in explicit)
    assert same(make().collect(*args), explicit)
    assert same(make().collect(*args, *[None] * len(defaults)), explicit)


def test_warm_up_with_defaults():
    assert first_value_step(run(Rvi, RISING)) == 27
    assert first_value_step(Vigor(ohlc_ctx(wavy_rows(30))).collect()) == 17
    assert first_value_step(Ultimate(ohlc_ctx(wavy_rows(40))).collect()) == 29


@pytest.mark.parametrize(
    "values, length, expected",
    [
        (RISING, None, [NAN] * 26 + [100.0] * 14),
        (RISING[::-1], None, [NAN] * 26 + [0.0] * 14),
        ([3.0] * 30, None, [NAN] * 30),  # both averages 0
        # deviations 1, 0.5, 1; up entries NaN, 1, 0, 1 and down entries NaN, 0, 0.5, 0
        ([1.0, 3.0, 2.0, 4.0], 2, [NAN, NAN, 100.0 * (0.5 / 0.75), 1000.0 / 11.0]),
        # deviations of 5e-5 count as they are: up 5e-5, 0, 1 and down 0, 5e-5, 0
        ([1.0, 1.0001, 1.0, 3.0], 2, [NAN, NAN, 50.0, 100.0 * (TINY_UP / (TINY_UP + TINY_DOWN))]),
    ],
)
def test_relative_volatility_index(values, length, expected):
    assert run(Rvi, values, length) == pytest.approx(expected, nan_ok=True, rel=1e-12)


def test_relative_volatility_index_alternating_source_warms_up_early():
    # Falls give up entries of 0 and rises down entries of 0 before the deviation is ready:
    # six of each by step 13, then eight deviations.
    assert first_value_step(run(Rvi, [float(i % 2 == 0) for i in range(30)])) == 21


@pytest.mark.parametrize(
    "rows, length, expected",
    [
        # close - open 0.5 and high - low 1.0 on every bar
        ([(1.0, 2.0, 1.0, 1.5)] * 6, 2, [NAN] * 4 + [0.5, 0.5]),
        ([(1.0, 2.0, 1.0, 1.5)] * 6, 1, [NAN] * 3 + [0.5] * 3),
        ([(1.0, 2.0, 1.0, 1.0)] * 20, None, [NAN] * 16 + [0.0] * 4),  # close = open
        ([(1.0, 1.0, 1.0, 1.0)] * 6, 2, [NAN] * 6),  # 0 / 0
        ([(1.0, 1.0, 1.0, 2.0)] * 6, 2, [NAN] * 4 + [math.inf] * 2),  # x / 0
        # A NaN close: its four weighted averages count as 0 in the numerator sums.
        (
            [(1.0, 2.0, 1.0, 1.5)] * 5 + [(1.0, 2.0, 1.0, NAN)] + [(1.0, 2.0, 1.0, 1.5)] * 5,
            2,
            [NAN] * 4 + [0.5, 0.25, 0.0, 0.0, 0.0, 0.25, 0.5],
        ),
    ],
)
def test_relative_vigor_index(rows, length, expected):
    assert Vigor(ohlc_ctx(rows)).collect(length) == pytest.approx(expected, nan_ok=True, rel=1e-12, abs=1e-15)


def test_relative_vigor_index_weights_1_2_2_1():
    # close - open 0, 0, 0, 6, 0: weighted averages 1.0, then 2.0; the range 6 averages 6.0.
    rows = [(1.0, 7.0, 1.0, 1.0)] * 3 + [(1.0, 7.0, 1.0, 7.0)] + [(1.0, 7.0, 1.0, 1.0)]
    assert same(Vigor(ohlc_ctx(rows)).collect(1), [NAN] * 3 + [1.0 / 6.0, 2.0 / 6.0])


@pytest.mark.parametrize(
    "rows, lengths, expected",
    [
        ([(11.0, 9.0, 10.0), (12.0, 10.0, 11.0)], (1, 1, 1), [NAN, 50.0]),
        # a gap up (previous close 9 below the low) and a gap down (11.5 above the high)
        ([(10.0, 8.0, 9.0), (12.0, 11.0, 11.5), (8.0, 7.0, 7.5)], (1, 1, 1), [NAN, 250.0 / 3.0, 100.0 / 9.0]),
        ([(10.0, 8.0, 9.0), (NAN, 11.0, 11.5), (12.0, 11.0, 11.5)], (1, 1, 1), [NAN, NAN, 50.0]),
        ([(10.0, 10.0, 10.0)] * 3, (1, 1, 1), [NAN, NAN, NAN]),  # no range: 0 / 0
        # every bar closes at its high and opens its range at the previous close
        ([(10.0 + i, 9.0 + i, 10.0 + i) for i in range(35)], (None, None, None), [NAN] * 28 + [100.0] * 7),
        # lengths 2, 1, 1: bp 1, 2 and tr 2, 2 over the first window
        ([(11.0, 9.0, 10.0), (12.0, 10.0, 11.0), (13.0, 11.0, 13.0)], (2, 1, 1),
         [NAN, NAN, 100.0 * ((4.0 * 0.75 + 2.0 * 1.0) + 1.0) / 7.0]),
    ],
)
def test_ultimate_oscillator(rows, lengths, expected):
    assert Ultimate(hlc_ctx(rows)).collect(*lengths) == pytest.approx(expected, nan_ok=True, rel=1e-15)


def test_long_lengths_cost_what_the_history_costs():
    assert same(run(Rvi, RISING[:5], 2**62), [NAN] * 5)
    assert same(Vigor(ohlc_ctx(wavy_rows(5))).collect(2**62), [NAN] * 5)
    assert same(Ultimate(ohlc_ctx(wavy_rows(5))).collect(2**62, 2**62, 2**62), [NAN] * 5)
