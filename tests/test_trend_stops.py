"""supertrend and chande_kroll_stop."""
import math

import pytest

import _lib
from indicator_support import NAN, bar, ctx_of, flat_ctx, hlc_ctx, same

Supertrend = _lib.Incr_fn_supertrend_71d3a4
ChandeKroll = _lib.Incr_fn_chande_kroll_stop_078a9c


def test_signatures():
    assert Supertrend.next.__text_signature__ == "($self, _25649_src=..., _25650_factor=..., _25651_atr_period=None)"
    assert ChandeKroll.collect.__text_signature__ == (
        "($self, _25691_atr_length=None, _25692_atr_coeff=None, _25693_stop_length=None)"
    )
    with pytest.raises(TypeError, match="^argument '_25650_factor': "):
        Supertrend(flat_ctx(1)).next(1.0, None)


# Closes at 10 with a range of 2: every true range, and so every average of them, is 2.
FLAT_TEN = [(11.0, 9.0, 10.0)] * 8


@pytest.mark.parametrize(
    "src, factor, period, expected",
    [
        # raw bands src -/+ 2; the close stays at 10
        ([10.0, 5.0, 5.0, 14.0, 14.0, 20.0], 1.0, 1,
         [(0.0, 1),  # no previous close: the upper band stays at 0
          (8.0, -1),  # on the upper band before and the close above the new one: the lower band
          (8.0, -1),
          (16.0, 1),  # the close below the lower band: back to the upper band
          (16.0, 1),
          (16.0, 1)]),  # the upper band only falls while the close stays below it
        # warm-up: na bands until the average exists, then the upper band
        ([10.0] * 4, 1.0, 3, [(0.0, 1), (NAN, 1), (12.0, 1), (12.0, 1)]),
        # factor 0: both raw bands are the source, and the close above them turns the direction
        ([10.0, 12.0, 9.0], 0.0, 1, [(0.0, 1), (12.0, 1), (9.0, -1)]),
        # na raw bands: the lower band stays 0 and the direction alternates once the average exists
        ([10.0] * 7, NAN, 3, [(0.0, 1), (NAN, 1), (NAN, 1), (0.0, -1), (NAN, 1), (0.0, -1), (NAN, 1)]),
        ([NAN] * 7, 1.0, 3, [(0.0, 1), (NAN, 1), (NAN, 1), (0.0, -1), (NAN, 1), (0.0, -1), (NAN, 1)]),
        # no period: no average, direction 1 throughout
        ([10.0] * 4, 1.0, None, [(0.0, 1), (NAN, 1), (NAN, 1), (NAN, 1)]),
    ],
)
def test_supertrend(src, factor, period, expected):
    assert same(Supertrend(hlc_ctx(FLAT_TEN)).collect(src, factor, period)[: len(src)], expected)


def test_supertrend_omitted_settings_are_na():
    ctx = hlc_ctx(FLAT_TEN)
    ind = Supertrend(ctx)
    results = []
    for _ in range(5):
        ctx.next()
        results.append(ind.next(_25651_atr_period=3))
    assert same(results, [(0.0, 1), (NAN, 1), (NAN, 1), (0.0, -1), (NAN, 1)])
    value, direction = Supertrend(flat_ctx(1)).next()
    assert value == 0.0 and type(direction) is int and direction == 1


# True ranges 2, 3, 1: an average over 2 of na, 2.5, 1.75.
CK_ROWS = [(10.0, 8.0, 9.0), (12.0, 9.0, 11.0), (11.0, 10.0, 10.0)]


@pytest.mark.parametrize(
    "rows, settings, expected",
    [
        # first stops: highest high over 2 - atr, lowest low over 2 + atr; stops over 2 of those
        (CK_ROWS, (2, 1.0, 2), [(NAN, NAN), (12.0 - 2.5, 8.0 + 2.5), (12.0 - 1.75, 8.0 + 2.5)]),
        (CK_ROWS, (2, 1.0, 1), [(NAN, NAN), (12.0 - 2.5, 8.0 + 2.5), (12.0 - 1.75, 9.0 + 1.75)]),
        # coeff 0: the highest high and the lowest low, then their extremes
        (CK_ROWS, (2, 0.0, 2), [(NAN, NAN), (12.0, 8.0), (12.0, 8.0)]),
        (CK_ROWS, (0, 1.0, 2), [(NAN, NAN)] * 3),  # no average over 0
        # an na high makes the true range na and both first stops with it; the stops skip
        # those older na first stops
        (CK_ROWS + [(NAN, 9.0, 10.0), (11.0, 9.0, 10.0)], (2, 0.0, 2),
         [(NAN, NAN), (12.0, 8.0), (12.0, 8.0), (NAN, NAN), (11.0, 9.0)]),
    ],
)
def test_chande_kroll_stop(rows, settings, expected):
    assert same(ChandeKroll(hlc_ctx(rows)).collect(*settings), expected)


def test_chande_kroll_stop_defaults():
    rows = [(100.0 + i % 7, 98.0 - i % 3, 99.0 + i % 5) for i in range(30)]
    result = ChandeKroll(hlc_ctx(rows)).collect()
    assert same(result, ChandeKroll(hlc_ctx(rows)).collect(10, 1.0, 9))
    assert same(result, ChandeKroll(hlc_ctx(rows)).collect(None, None, None))
    assert same(result[:9], [(NAN, NAN)] * 9)  # numbers from step max(10, 9)
    assert all(not math.isnan(x) for r in result[9:] for x in r)


@pytest.mark.parametrize(
    "cls, args",
    [(Supertrend, ([1.0] * 3, 1.0, 2**62)), (ChandeKroll, (2**62, 1.0, 2**62)), (ChandeKroll, (2, 1.0, 2**62))],
)
def test_a_huge_length_costs_what_the_history_costs(cls, args):
    result = cls(ctx_of(bar() for _ in range(3))).collect(*args)
    assert len(result) == 3 and all(math.isnan(r[0]) for r in result[1:])
