"""accdist, cum, change, roc, barssince, crossover, crossunder and cross."""
import pytest

import _lib
from indicator_support import NAN, bar, ctx_of, flat_ctx, run, same, step_each

Accdist = _lib.Incr_fn_accdist_d0b7b3
Cum = _lib.Incr_fn_cum_5677a1
Change = _lib.Incr_fn_change_c62a7d
Roc = _lib.Incr_fn_roc_3d2038
Barssince = _lib.Incr_fn_barssince_1b2a9a
Crossover = _lib.Incr_fn_crossover_637e55
Crossunder = _lib.Incr_fn_crossunder_636918
Cross = _lib.Incr_fn_cross_4edfa0


def test_accdist():
    first = bar(open=1.0, high=10.0, low=0.0, close=8.0, volume=100.0)
    bars = [
        first,  # ((8 - 0) - (10 - 8)) / 10 * 100 = 60
        bar(high=5.0, low=5.0, close=5.0, volume=100.0),  # 0 / 0: adds nothing
        bar(high=10.0, low=0.0, close=8.0, volume=NAN),  # adds nothing
        bar(high=5.0, low=5.0, close=6.0, volume=1.0),  # x / 0: an infinity
    ]
    assert Accdist(ctx_of(bars)).collect() == [60.0, 60.0, 60.0, float("inf")]
    assert Accdist(ctx_of([bar(high=NAN)])).collect() == [0.0]


@pytest.mark.parametrize(
    "cls, values, settings, expected",
    [
        (Cum, [1.0, NAN, 2.0, 3.0], (), [1.0, NAN, 2.0, 5.0]),
        (Change, [1.0, 4.0, 2.0, NAN, 5.0], (), [NAN, 3.0, -2.0, NAN, NAN]),
        (Roc, [100.0, 110.0], (1,), [NAN, 10.0]),
        (Roc, [5.0, 0.0, -2.0], (0,), [0.0, NAN, 0.0]),
        (Roc, [5.0, 6.0, 7.0], (-1,), [NAN, NAN, NAN]),
        (Roc, [float(i + 1) for i in range(16)], (), [NAN] * 14 + [1400.0, 100.0 * 14 / 2]),
    ],
)
def test_running_values(cls, values, settings, expected):
    assert same(run(cls, values, *settings), expected)


def test_barssince():
    conditions = [False, False, True, None, False]
    assert run(Barssince, conditions) == [1, 2, 0, 1, 2]
    assert Barssince(flat_ctx(5)).collect(conditions[:3]) == [1, 2, 0, 1, 2]  # past the list: na


@pytest.mark.parametrize(
    "pairs, over, under, cross",
    [
        ([(1.0, 2.0), (3.0, 2.0)], [False, True], [False, False], [False, True]),
        ([(2.0, 2.0), (3.0, 2.0)], [False, True], [False, False], [False, False]),  # equal before
        ([(3.0, 2.0), (2.0, 2.0), (1.0, 2.0)], [False, False, False], [False, False, True], [False, False, False]),
        ([(3.0, 2.0), (1.0, 2.0)], [False, False], [False, True], [False, True]),
        ([(NAN, 2.0), (3.0, 2.0), (1.0, NAN)], [None, False, None], [None, False, None], [None, False, None]),
    ],
)
def test_crossings(pairs, over, under, cross):
    for cls, expected in ((Crossover, over), (Crossunder, under), (Cross, cross)):
        ctx = flat_ctx(len(pairs))
        assert step_each(cls(ctx), ctx, pairs) == expected, cls.__name__


def test_crossing_collect_past_the_shorter_list_is_none():
    assert Crossover(flat_ctx(4)).collect([1.0, 3.0, 4.0], [2.0, 2.0]) == [False, True, None, None]
