"""aroon, williams_pct_r, choppiness_index, vortex_indicator, chaikin_money_flow and
balance_of_power."""
import math

import pytest

import _lib
from indicator_support import NAN, bar, ctx_of, hlc_ctx, same

Aroon = _lib.Incr_fn_aroon_21b94f
WilliamsPctR = _lib.Incr_fn_williams_pct_r_87021a
Choppiness = _lib.Incr_fn_choppiness_index_1f07b6
Vortex = _lib.Incr_fn_vortex_indicator_b16c68
Chaikin = _lib.Incr_fn_chaikin_money_flow_b2a309
BalanceOfPower = _lib.Incr_fn_balance_of_power_a98252

INF = float("inf")
NA2 = (NAN, NAN)
ATR_BARS = [(10.0, 8.0, 9.0), (12.0, 9.0, 11.0), (11.0, 10.0, 10.0)]  # true ranges 2, 3, 1


def hl_ctx(highs, lows):
    return ctx_of(bar(high=h, low=l, close=(h + l) / 2) for h, l in zip(highs, lows))


def varied_bars(n):
    return [
        bar(open=10.0 + math.cos(i), high=12.0 + math.sin(i), low=8.0 - math.cos(i * 0.7), close=10.0 + math.sin(i * 1.3),
            volume=100.0 + (i * 37) % 11)
        for i in range(n)
    ]


@pytest.mark.parametrize(
    "cls, signature",
    [
        (Aroon, "($self, _25647_length=None)"),
        (WilliamsPctR, "($self, _25765_src=..., _25766_length=None)"),
        (Choppiness, "($self, _25702_length=None)"),
        (Vortex, "($self, _25758_length=None)"),
        (Chaikin, "($self, _25686_length=None)"),
        (BalanceOfPower, "($self)"),
    ],
)
def test_text_signatures(cls, signature):
    assert cls.next.__text_signature__ == signature == cls.collect.__text_signature__


@pytest.mark.parametrize(
    "cls, default, first_value_step",
    [(Aroon, 14, 15), (Choppiness, 14, 14), (Vortex, 14, 15), (Chaikin, 20, 20)],
)
def test_defaults_and_warm_up(cls, default, first_value_step):
    bars = varied_bars(30)
    results = cls(ctx_of(bars)).collect()
    assert same(results, cls(ctx_of(bars)).collect(None))
    assert same(results, cls(ctx_of(bars)).collect(default))
    flat = [r if isinstance(r, tuple) else (r,) for r in results]
    assert all(math.isnan(x) for r in flat[: first_value_step - 1] for x in r)
    assert all(math.isfinite(x) for r in flat[first_value_step - 1 :] for x in r)


def test_williams_pct_r_defaults_and_warm_up():
    bars = varied_bars(20)
    src = [b.close for b in bars]
    results = WilliamsPctR(ctx_of(bars)).collect(src)
    assert same(results, WilliamsPctR(ctx_of(bars)).collect(src, None))
    assert same(results, WilliamsPctR(ctx_of(bars)).collect(src, 14))
    assert all(math.isnan(r) for r in results[:13]) and all(math.isfinite(r) for r in results[13:])
    assert all(math.isnan(r) for r in WilliamsPctR(ctx_of(bars)).collect())  # src omitted is na


# ---- aroon ----------------------------------------------------------------------------

def aroon_at_step_15(highs, lows):
    return Aroon(hl_ctx(highs, lows)).collect()[14]


@pytest.mark.parametrize(
    "peak, trough, expected",
    [
        (14, 0, (100.0, 0.0)),  # highest on the current bar, lowest 14 back
        (0, 14, (0.0, 100.0)),
        (9, 9, (64.0, 64.0)),  # 5 back: (-5 + 14) * 100 / 14 truncated
    ],
)
def test_aroon_offsets_as_whole_percentages(peak, trough, expected):
    highs = [5.0] * 15
    lows = [1.0] * 15
    highs[peak], lows[trough] = 9.0, 0.0
    assert aroon_at_step_15(highs, lows) == expected


def test_aroon_ties_go_to_the_older_bar():
    assert aroon_at_step_15([5.0] * 15, [1.0] * 15) == (0.0, 0.0)


def test_aroon_result_shapes_and_warm_up():
    results = Aroon(hl_ctx([2.0] * 16, [1.0] * 16)).collect()
    assert all(type(r) is tuple and len(r) == 2 for r in results)
    assert same(results[:14], [NA2] * 14)
    ctx = hl_ctx([2.0], [1.0])
    assert same(Aroon(ctx).next(), NA2)


@pytest.mark.parametrize(
    "highs, lows, length, expected",
    [
        # an na high or low after the warm-up: the offset core points at the current bar
        ([3.0, 2.0, NAN], [1.0, NAN, 2.0], 2, [NA2, NA2, (100.0, 0.0)]),
        ([3.0, 2.0, 1.0], [1.0, 2.0, NAN], 2, [NA2, NA2, (0.0, 100.0)]),
        ([1.0, 2.0, 3.0], [1.0, 2.0, 3.0], 0, [NA2] * 3),
        # length -1 scans one bar back: an older higher high gives ((-1 - 1) * 100) / -1
        ([2.0, 1.0, 3.0], [1.0, 2.0, 3.0], -1, [(100.0, 100.0), (200.0, 200.0), (100.0, 200.0)]),
        # the extreme lengths neither overflow nor scan past the history
        ([2.0, 1.0], [1.0, 2.0], 2**63 - 1, [NA2, NA2]),
        ([2.0, 1.0], [1.0, 2.0], -(2**63), [(100.0, 100.0), (100.0, 100.0)]),
    ],
)
def test_aroon_edges(highs, lows, length, expected):
    assert same(Aroon(hl_ctx(highs, lows)).collect(length), expected)


# ---- williams_pct_r -------------------------------------------------------------------

@pytest.mark.parametrize(
    "highs, lows, src, expected",
    [
        ([4.0, 6.0, 5.0], [2.0, 3.0, 1.0], [0.0, 0.0, 6.0], [NAN, NAN, 0.0]),  # src at the highest high
        ([4.0, 6.0, 5.0], [2.0, 3.0, 1.0], [0.0, 0.0, 1.0], [NAN, NAN, -100.0]),  # at the lowest low
        ([4.0, 6.0, 5.0], [2.0, 3.0, 1.0], [0.0, 0.0, 4.0], [NAN, NAN, -40.0]),
        ([4.0, 4.0, 4.0], [4.0, 4.0, 4.0], [0.0, 0.0, 3.0], [NAN, NAN, -INF]),  # no range
        ([4.0, 4.0, 4.0], [4.0, 4.0, 4.0], [0.0, 0.0, 4.0], [NAN, NAN, NAN]),
        ([4.0, 6.0, NAN], [2.0, 3.0, 1.0], [0.0, 0.0, 4.0], [NAN, NAN, NAN]),  # current high na
        ([4.0, 6.0, 5.0], [2.0, 3.0, 1.0], [0.0, 0.0, NAN], [NAN, NAN, NAN]),
    ],
)
def test_williams_pct_r(highs, lows, src, expected):
    assert same(WilliamsPctR(hl_ctx(highs, lows)).collect(src, 3), expected)


# ---- choppiness_index -----------------------------------------------------------------

def test_choppiness_index_value():
    # True ranges 2, 3, 1 sum to 6 over a high-low range of 12 - 8.
    expected = (100.0 * math.log10(6.0 / 4.0)) / math.log10(3.0)
    assert same(Choppiness(hlc_ctx(ATR_BARS)).collect(3), [NAN, NAN, expected])


def test_choppiness_index_of_length_1_divides_by_zero():
    # log10(1) is 0: a true range equal to the bar's range gives 0 / 0, a wider one infinity.
    assert same(Choppiness(hlc_ctx([(10.0, 8.0, 9.0), (12.0, 11.0, 11.0)])).collect(1), [NAN, INF])


def test_choppiness_index_na_high_after_the_warm_up():
    rows = ATR_BARS + [(NAN, 9.0, 10.0)]
    assert math.isnan(Choppiness(hlc_ctx(rows)).collect(2)[3])


# ---- vortex_indicator -----------------------------------------------------------------

def test_vortex_indicator():
    # plus |high - previous low|: na, 4, 2; minus |low - previous high|: na, 1, 2; true ranges 2, 3, 1
    assert same(Vortex(hlc_ctx(ATR_BARS)).collect(2), [NA2, NA2, (6.0 / 4.0, 3.0 / 4.0)])


def test_vortex_indicator_is_na_on_its_first_l_steps_with_complete_bars():
    results = Vortex(hlc_ctx(ATR_BARS * 3)).collect(4)
    assert same(results[:4], [NA2] * 4) and all(math.isfinite(x) for r in results[4:] for x in r)


def test_vortex_indicator_around_an_na_high():
    # Bar 3: its na high makes the plus term and the true range na, each counting as 0 in its
    # sum: 0 / 0 and 2 / 0. Bar 4: its true range is 2, but the one-bar average restarts from the
    # seed sum left by bar 1 (2) and yields 2 + 2; its minus term, against the na high, is na.
    rows = ATR_BARS[:2] + [(NAN, 10.0, 10.0), (12.0, 10.0, 11.0)]
    expected = [NA2, (4.0 / 3.0, 1.0 / 3.0), (NAN, INF), (2.0 / 4.0, 0.0)]
    assert same(Vortex(hlc_ctx(rows)).collect(1), expected)


# ---- chaikin_money_flow ---------------------------------------------------------------

def flow_ctx(rows):
    return ctx_of(bar(high=h, low=l, close=c, volume=v) for h, l, c, v in rows)


@pytest.mark.parametrize(
    "rows, expected",
    [
        # ((8 + 8 - 0) - 10) / 10 * 100 = 60; a flat bar adds 0 but its volume counts
        ([(10.0, 0.0, 8.0, 100.0), (5.0, 5.0, 5.0, 50.0)], [NAN, 60.0 / 150.0]),
        ([(10.0, 0.0, 8.0, 100.0), (5.0, 5.0, 6.0, 50.0)], [NAN, 60.0 / 150.0]),  # high = low, close apart
        ([(10.0, 0.0, 8.0, 0.0), (5.0, 5.0, 5.0, 0.0)], [NAN, NAN]),  # 0 / 0
        # an na volume: na flow volume (0 on a flat bar), na entries counting as 0 and not in the count
        (
            [(10.0, 0.0, 8.0, 100.0), (10.0, 0.0, 8.0, NAN), (5.0, 5.0, 5.0, NAN), (10.0, 0.0, 2.0, 100.0)],
            [NAN, NAN, NAN, -60.0 / 100.0],
        ),
        ([(10.0, 0.0, 8.0, 100.0), (NAN, 0.0, 8.0, 100.0), (10.0, 0.0, 8.0, 100.0)], [NAN, NAN, 60.0 / 200.0]),
    ],
)
def test_chaikin_money_flow(rows, expected):
    assert same(Chaikin(flow_ctx(rows)).collect(2), expected)


# ---- balance_of_power -----------------------------------------------------------------

@pytest.mark.parametrize(
    "open, high, low, close, expected",
    [
        (2.0, 5.0, 1.0, 4.0, 0.5),
        (3.0, 5.0, 1.0, 3.0, 0.0),
        (2.0, 3.0, 3.0, 3.0, INF),
        (3.0, 3.0, 3.0, 3.0, NAN),
        (NAN, 5.0, 1.0, 4.0, NAN),
    ],
)
def test_balance_of_power(open, high, low, close, expected):
    ctx = ctx_of([bar(open=open, high=high, low=low, close=close)])
    ind = BalanceOfPower(ctx)
    assert same([ind.next(), ind.next()], [expected, expected])  # no window: the same bar twice


# ---- all ------------------------------------------------------------------------------

@pytest.mark.parametrize("cls", [Aroon, Choppiness, Vortex, Chaikin])
def test_a_huge_length_costs_what_the_history_costs(cls):
    results = cls(hlc_ctx(ATR_BARS)).collect(2**62)
    assert all(math.isnan(x) for r in results for x in (r if isinstance(r, tuple) else (r,)))
    assert all(math.isnan(r) for r in WilliamsPctR(hlc_ctx(ATR_BARS)).collect([9.0] * 3, 2**62))
