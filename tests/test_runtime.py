"""The runtime record as indicators see it: one synchronisation per step from the bar under
the cursor, failing before any history grows when there is no bar."""
import math

import pytest

import _lib
import lumox_core as lx
from indicator_support import bar, hlc_ctx, same

Tr = _lib.Incr_fn_tr_ae4a49
Accdist = _lib.Incr_fn_accdist_d0b7b3
Vwma = _lib.Incr_fn_vwma_1b4ac4


def test_each_step_appends_one_bar_even_on_the_same_bar():
    # Without a previous bar tr(handle_na=False) is na; a second step on the same bar sees
    # that bar one step back.
    ctx = hlc_ctx([(10.0, 8.0, 9.0)])
    ind = Tr(ctx)
    assert math.isnan(ind.next(False))
    assert ind.next(False) == 2.0  # max(10 - 8, |10 - 9|, |8 - 9|)


def test_missing_bar_fails_before_any_history_grows():
    ctx = lx.Ctx()
    ind = Tr(ctx)
    with pytest.raises(RuntimeError):
        ind.next(False)
    ctx.ohlcv.push(bar(high=10.0, low=8.0, close=9.0))
    assert math.isnan(ind.next(False))  # still no previous bar


def test_store_shrunk_below_the_cursor():
    ctx = hlc_ctx([(2.0, 1.0, 1.5), (12.0, 10.0, 11.0)])
    ind = Tr(ctx)
    ctx.next()
    ctx.next()
    ctx.ohlcv.pop()
    with pytest.raises(RuntimeError):
        ind.next()
    ctx.ohlcv.push(bar(high=5.0, low=4.0, close=4.5))
    assert math.isnan(ind.next(False))  # the failed step left no previous bar behind
    assert ind.next(False) == 1.0


def test_bars_pushed_later_are_stepped_by_collect():
    ctx = hlc_ctx([(2.0, 1.0, 1.5)])
    ind = Tr(ctx)
    assert ind.collect() == [1.0]
    ctx.ohlcv.push(bar(high=4.0, low=3.5, close=4.0))
    assert ind.collect() == [2.5]  # max(0.5, |4 - 1.5|, |3.5 - 1.5|)


def test_prices_and_volume_come_from_the_bar():
    ctx = lx.Ctx(lx.Ohlcv.from_bars([bar(open=1.0, high=10.0, low=0.0, close=8.0, volume=100.0),
                                     bar(high=4.0, low=2.0, close=3.0, volume=3.0)]))
    assert Accdist(ctx).collect() == [60.0, 60.0 + ((3.0 - 2.0) - (4.0 - 3.0)) / 2.0 * 3.0]
    ctx.reset()
    assert same(Vwma(ctx).collect([2.0, 4.0], 2), [math.nan, ((2.0 * 100.0 + 4.0 * 3.0) / 2) / (103.0 / 2)])
