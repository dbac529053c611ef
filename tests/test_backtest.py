"""The backtest: construction, fill timing, netting, roundings, equity-percent sizing, the bar
loop and its drivers, skip, the state getters, errors and thread binding."""
import math
import re
from datetime import datetime, timedelta, timezone

import numpy as np
import pytest

import lumox_core as lx
from lumox_core import Backtest, CtxSkip, Signal
from thread_support import run_in_thread

NAN = float("nan")
T0 = datetime(2024, 1, 2, 10, tzinfo=timezone.utc)


def exact(message):
    return "^" + re.escape(message) + "$"


def market(prices, sym=None):
    """A context over bars given as (open, close) pairs, one minute apart."""
    bars = [lx.OhlcvBar(open_time=T0 + timedelta(minutes=i), open=o, close=c) for i, (o, c) in enumerate(prices)]
    return lx.Ctx(lx.Ohlcv.from_bars(bars), sym)


def steps(n, start=100.0):
    """n bars opening at start + 10 i and closing 5 above."""
    return [(start + 10.0 * i, start + 10.0 * i + 5.0) for i in range(n)]


def sym(min_tick=NAN, min_qty=NAN, price_scale=NAN):
    s = lx.Sym()
    s.min_tick, s.min_qty, s.price_scale = min_tick, min_qty, price_scale
    return s


def events(trades):
    """(size, entry price, entry order bar, entry fill bar, exit price or None) per trade."""
    out = []
    for t in trades:
        e, x = t.entry, t.exit
        out.append((t.size, e.price, e.order_bar_index, e.fill_bar_index, x and x.price))
    return out


def state(bt):
    """Everything a backtest shows, as text (NaN-safe)."""
    ctx = bt.ctx
    return repr((
        [t.to_dict() for t in bt.trades], bt.equity_list, bt.net_equity_list, bt.pnl_list, bt.position_size,
        bt.open_profit, bt.net_profit, bt.equity, bt.net_equity, ctx.bar_index, ctx.is_initialized,
    ))



# ---- construction

def test_class_frame():
    assert Backtest.__text_signature__ == "(ctx, initial_capital=1000.0, process_orders_on_close=False, debug=False)"
    assert not Backtest.__doc__
    assert Backtest.__module__ == "builtins"
    assert Backtest.net_equity.__doc__ == "`initial_capital + net_profit`"
    assert Backtest.equity.__doc__ is None
    with pytest.raises(TypeError):
        type("Derived", (Backtest,), {})


@pytest.mark.parametrize("member, signature", [
    (Backtest.on_bar_open, "($self)"), (Backtest.on_bar_close, "($self)"), (Backtest.signal, "($self, signal)"),
    (Backtest.signal_list, "($self, signals)"), (Backtest.signal_dict, "($self, signals)"),
    (Backtest.skip, "($self, skip)"),
])
def test_method_text_signatures(member, signature):
    assert member.__text_signature__ == signature


def test_fresh_backtest():
    bt = Backtest(market(steps(3)))
    assert (bt.initial_capital, bt.process_orders_on_close) == (1000.0, False)
    assert (bt.equity, bt.net_equity, bt.open_profit, bt.net_profit, bt.position_size) == (1000.0, 1000.0, 0.0, 0.0, 0.0)
    assert bt.equity_list == bt.net_equity_list == bt.pnl_list == [] and bt.trades == []
    assert len(bt) == 3


@pytest.mark.parametrize("kwargs, capital, on_close", [
    ({"initial_capital": 50}, 50.0, False),
    ({"initial_capital": -5.0, "process_orders_on_close": True}, -5.0, True),
    ({"process_orders_on_close": np.bool_(True), "debug": np.True_}, 1000.0, True),
    ({"initial_capital": 0.0, "debug": False}, 0.0, False),
])
def test_constructor_arguments(kwargs, capital, on_close):
    bt = Backtest(ctx=market(steps(2)), **kwargs)
    assert (bt.initial_capital, bt.process_orders_on_close, bt.equity) == (capital, on_close, capital)


def test_positional_arguments():
    bt = Backtest(market(steps(2)), 5, True, False)
    assert (bt.initial_capital, bt.process_orders_on_close) == (5.0, True)


def test_nan_initial_capital_is_accepted():
    assert math.isnan(Backtest(market(steps(1)), NAN).equity)


@pytest.mark.parametrize("call, error, message", [
    (lambda c: Backtest(), TypeError, "Backtest.__new__() missing 1 required positional argument: 'ctx'"),
    (lambda c: Backtest(c.ohlcv), TypeError, "argument 'ctx': 'Ohlcv' object cannot be converted to 'Ctx'"),
    (lambda c: Backtest(None), TypeError, "argument 'ctx': 'NoneType' object cannot be converted to 'Ctx'"),
    (lambda c: Backtest(c, "1"), TypeError, "argument 'initial_capital': must be real number, not str"),
    (lambda c: Backtest(c, 10 ** 400), OverflowError, "int too large to convert to float"),
    (lambda c: Backtest(c, process_orders_on_close=1), TypeError,
     "argument 'process_orders_on_close': 'int' object cannot be converted to 'bool'"),
    (lambda c: Backtest(c, debug="yes"), TypeError, "argument 'debug': 'str' object cannot be converted to 'bool'"),
    (lambda c: Backtest(c, 1.0, False, False, 1), TypeError,
     "Backtest.__new__() takes from 1 to 4 positional arguments but 5 were given"),
    (lambda c: Backtest(c, ctx=c), TypeError, "Backtest.__new__() got multiple values for argument 'ctx'"),
    (lambda c: Backtest(c, capital=1.0), TypeError, "Backtest.__new__() got an unexpected keyword argument 'capital'"),
])
def test_constructor_errors(call, error, message):
    ctx = market(steps(2))
    with pytest.raises(error, match=exact(message)):
        call(ctx)
    assert (ctx.bar_index, ctx.is_initialized) == (0, False)


def test_quantity_gate():
    s = sym(min_qty=1.0, price_scale=1e6)
    ctx = market(steps(3), s)
    s.min_qty = NAN  # the context holds its own copy
    bt = Backtest(ctx)
    bt.signal_list([Signal.Size(0.4), Signal.Size(0.6), None])
    assert events(bt.trades) == []  # below a min_qty of 1: dropped
    bt2 = Backtest(market(steps(3), sym(min_qty=0.1, price_scale=1e6)))
    bt2.signal_list([Signal.Size(0.4), Signal.Size(0.6), None])
    assert [t.size for t in bt2.trades] == [0.4, 0.6]


# ---- fill timing

@pytest.mark.parametrize("on_close, fill", [(False, (1.0, 150.0, 4, 5, None)), (True, (1.0, 145.0, 4, 4, None))])
def test_fill_timing(on_close, fill):
    bt = Backtest(market(steps(6)), process_orders_on_close=on_close)
    bt.signal_list([None] * 4 + [Signal.Size(1)])
    if not on_close:
        assert bt.trades == []  # still queued after bar 4
        next(bt)
    assert events(bt.trades) == [fill]


def test_order_left_after_the_last_bar_never_fills():
    bt = Backtest(market(steps(2)))
    bt.signal_list([None, Signal.Size(1)])
    assert bt.trades == [] and list(bt) == []


def test_order_before_the_first_bar_fills_at_its_open_with_order_bar_zero():
    bt = Backtest(market(steps(3)))
    bt.signal(Signal.Size(2))
    assert next(bt) == 0
    assert events(bt.trades) == [(2.0, 100.0, 0, 0, None)]
    bt.signal(Signal.Size(-2))
    next(bt)
    closed, = bt.closed_trades
    e, x = closed.entry, closed.exit
    assert (e.order_bar_index, e.fill_bar_index, x.order_bar_index, x.fill_bar_index) == (0, 0, 0, 1)


def test_equity_follows_each_bar():
    bt = Backtest(market([(10, 11), (12, 13), (14, 12), (11, 10), (10, 10)]), 1000.0)
    bt.signal_list([Signal.Size(2), None, Signal.Size(-2), None, None])
    assert bt.equity_list == [1000.0, 1002.0, 1000.0, 998.0, 998.0]
    assert bt.net_equity_list == [1000.0, 1000.0, 1000.0, 998.0, 998.0]
    assert bt.pnl_list == [-2.0]
    assert (bt.net_profit, bt.open_profit, bt.equity, bt.net_equity) == (-2.0, 0.0, 998.0, 998.0)
    # The default Sym rounds nothing, so the exact reversal to flat opens a trade of size 0.
    assert [t.size for t in bt.open_trades] == [0.0]


def test_equity_is_nan_until_the_bar_is_processed_on_close():
    bt = Backtest(market(steps(2)), process_orders_on_close=True)
    next(bt)
    assert math.isnan(bt.equity) and math.isnan(bt.net_equity)
    bt.on_bar_close()
    assert bt.equity == bt.net_equity == 1000.0


def test_entries_follow_equity_base_net_profit_and_open_profit():
    prices = [(100 + 7 * math.sin(i), 100 + 7 * math.sin(i + 0.5)) for i in range(40)]
    bt = Backtest(market(prices, lx.Sym.ETH_USD()), 5000.0)
    signals = [Signal.Long() if i % 7 == 0 else Signal.Short() if i % 7 == 3 else None for i in range(40)]
    signals[20] = Signal.Size(0.25)
    bt.signal_list(signals)
    assert len(bt.closed_trades) > 5
    assert bt.equity == 5000.0 + bt.net_profit + bt.open_profit
    assert bt.net_equity == 5000.0 + bt.net_profit
    assert bt.open_profit == sum(t.pnl for t in bt.open_trades)
    assert bt.net_profit == pytest.approx(sum(bt.pnl_list))


# ---- netting

@pytest.mark.parametrize("orders, closed, opened, position", [
    ([1, -3], [(1.0, 110.0, 0, 1, 120.0)], [(-2.0, 120.0, 1, 2, None)], -2.0),
    ([2, -0.5], [(0.5, 110.0, 0, 1, 120.0)], [(1.5, 110.0, 0, 1, None)], 1.5),
    ([1, 1], [], [(1.0, 110.0, 0, 1, None), (1.0, 120.0, 1, 2, None)], 2.0),
    ([1, 2, -2.5], [(1.0, 110.0, 0, 1, 130.0), (1.5, 120.0, 1, 2, 130.0)], [(0.5, 120.0, 1, 2, None)], 0.5),
    ([-1, -1, 3], [(-1.0, 110.0, 0, 1, 130.0), (-1.0, 120.0, 1, 2, 130.0)], [(1.0, 130.0, 2, 3, None)], 1.0),
    ([1, -1], [(1.0, 110.0, 0, 1, 120.0)], [], 0.0),
], ids=["reverse", "partial", "same-side", "fifo-whole-then-part", "short-reversal", "flat"])
def test_netting(orders, closed, opened, position):
    # min_qty set: a zero remainder opens nothing.
    bt = Backtest(market(steps(len(orders) + 2), sym(min_qty=1e-6, price_scale=1e6)))
    bt.signal_list([Signal.Size(o) for o in orders] + [None])
    assert events(bt.closed_trades) == closed
    assert events(bt.open_trades) == opened
    assert bt.position_size == position
    assert events(bt.trades) == opened + closed


def test_partial_close_keeps_the_entry_and_side():
    bt = Backtest(market(steps(3)))
    bt.signal_list([Signal.Size(-4), Signal.Size(1), None])
    part, = bt.closed_trades
    rest, zero = bt.open_trades  # the default Sym lets the zero remainder open a trade
    assert (part.size, rest.size, zero.size) == (-1.0, -3.0, 0.0)
    assert part.entry.to_dict() == rest.entry.to_dict()
    assert part.pnl == (120.0 - 110.0) * -1.0
    assert zero.entry.price == 120.0 and zero.entry.fill_bar_index == 2


def test_close_all_uses_the_position_before_queued_orders():
    bt2 = Backtest(market(steps(4), sym(min_qty=1e-6, price_scale=1e6)))
    next(bt2)
    bt2.signal(Signal.Size(2))
    bt2.signal(Signal.Close_all())  # sized from the position before the Size(2) fills: 0
    bt2.on_bar_close()
    next(bt2)
    assert [t.size for t in bt2.open_trades] == [2.0] and bt2.position_size == 2.0
    bt2.signal(Signal.Close_all())
    bt2.on_bar_close()
    next(bt2)
    assert bt2.open_trades == [] and bt2.position_size == 0.0 and bt2.pnl_list == [20.0]


def test_zero_size_trade_with_the_default_sym_closes_as_a_loss():
    bt = Backtest(market(steps(4)))
    bt.signal_list([Signal.Close_all(), Signal.Size(1), None])
    zero, = bt.closed_trades
    assert repr(zero.size) == "-0.0" and zero.pnl == 0.0
    assert [t.size for t in bt.open_trades] == [1.0]
    assert bt.pnl_list == [0.0] and bt.net_profit == 0.0


# ---- roundings

@pytest.mark.parametrize("s, open_, close, fill, mark", [
    (sym(min_tick=0.5), 100.25, 100.75, 100.5, 101.0),    # halves away from zero
    (sym(min_tick=1.0), 101.5, 102.5, 102.0, 103.0),
    (sym(min_tick=1.0), 101.49, 102.51, 101.0, 103.0),
    (lx.Sym.ETH_USD(), 1234.56, 1234.54, 12346 * 0.1, 12345 * 0.1),  # a division, then a multiplication
    (lx.Sym(), 100.123, 100.456, 100.123, 100.456),       # no tick: unchanged
    (sym(min_tick=0.0), 100.0, 100.0, NAN, NAN),          # tick 0: NaN
    (sym(min_tick=1.0), NAN, NAN, 0.0, 0.0),              # NaN prices: 0
], ids=["half-tick", "half-up", "near", "eth", "no-tick", "zero-tick", "nan-price"])
def test_prices_round_to_the_tick(s, open_, close, fill, mark):
    bt = Backtest(market([(open_, close)] * 3, s))
    bt.signal_list([Signal.Size(1), None])
    trade, = bt.trades
    assert repr(trade.entry.price) == repr(fill)
    assert repr(trade.pnl) == repr((mark - fill) * 1.0)
    on_close = Backtest(market([(open_, close)] * 3, s), process_orders_on_close=True)
    on_close.signal_list([Signal.Size(1)])
    assert repr(on_close.trades[0].entry.price) == repr(mark)


@pytest.mark.parametrize("s, size, trade_size, position", [
    (lx.Sym.BTC_USD(), 0.5, 0.5, 1.0),              # positions to whole units, halves away from zero
    (lx.Sym.BTC_USD(), -0.5, -0.5, -0.0),           # the epsilon is added whatever the sign
    (lx.Sym.BTC_USD(), 1.2345674, 1.234567, 1.0),   # orders to six decimals
    (lx.Sym.BTC_USD(), 5e-7, 1e-6, 0.0),            # 0.5e-6 rounds up to the quantity gate
    (lx.Sym.ETH_USD(), 0.123456, 0.123456, 0.1),    # positions to a tenth
    (lx.Sym.DOGE_USD(), 2.0000004, 2.0, 2.0),
    (lx.Sym(), 0.1234567891, 0.1234567891, 0.1234567891),  # no min_qty: nothing rounds
], ids=["btc-half", "btc-negative-half", "btc-six-decimals", "btc-gate", "eth", "doge", "default"])
def test_quantities_round_with_both_scales(s, size, trade_size, position):
    bt = Backtest(market(steps(3), s))
    bt.signal_list([Signal.Size(size), None])
    trade, = bt.trades
    assert trade.size == trade_size
    assert repr(bt.position_size) == repr(position)


def test_order_below_the_quantity_gate_is_dropped():
    bt = Backtest(market(steps(3), lx.Sym.BTC_USD()))
    bt.signal_list([Signal.Size(-5e-7), Signal.Size(4e-7), None])  # round to -0.0 and 0
    assert bt.trades == [] and bt.position_size == 0.0


# ---- equity-percent sizing

def test_long_sizes_on_equity_over_the_close_and_tags_the_order():
    bt = Backtest(market([(100.0, 100.0), (110.0, 120.0), (130.0, 125.0), (120.0, 120.0)]), 1000.0)
    bt.signal_list([Signal.Long(), Signal.Short(), None, None])
    closed, = bt.closed_trades
    opened, = bt.open_trades
    assert (closed.size, closed.entry.id, closed.entry.price, closed.exit.id) == (10.0, "0", 110.0, "1")
    # Short at bar 1: -(equity marked at bar 1's open / bar 1's close) - the position of 10.
    equity = 1000.0 + (120.0 - 110.0) * 10.0
    assert opened.size == -(equity / 120.0) - 10.0 + 10.0
    assert opened.entry.id == "1" and opened.entry.price == 130.0


@pytest.mark.parametrize("signals, tags, position", [
    ([Signal.Long(), Signal.Long()], ["0"], 10.0),                                   # once per change
    ([Signal.Long(), Signal.Close_all(), Signal.Long()], ["0"], 0.0),                # the fraction did not change
    ([Signal.Equity_pct(0.5), Signal.Equity_pct(0.50001)], ["0"], 5.0),  # 0.50001 - 0.5 is just below 1e-5
    ([Signal.Equity_pct(0.5), Signal.Equity_pct(0.500011)], ["0", "1"], 5.0 + (0.500011 * 1000.0 / 100.0 - 5.0)),
    ([Signal.Equity_pct(0.0), Signal.Equity_pct(-0.0)], [], 0.0),                    # 0 is the starting fraction
    ([Signal.Equity_pct(0.25), Signal.Equity_pct(0.0)], ["0", "1"], 0.0),
    ([Signal.Short(), Signal.Equity_pct(-1.0)], ["0"], -10.0),
], ids=["long-twice", "long-close-long", "below-1e-5", "above-1e-5", "zero-first", "to-flat", "short"])
def test_equity_pct_orders_on_a_change_of_fraction(signals, tags, position):
    # Flat prices of 100 and an equity of 1000: a fraction p orders 10 p units less the position.
    bt = Backtest(market([(100.0, 100.0)] * (len(signals) + 2)), 1000.0)
    bt.signal_list(signals + [None])
    made = {e.id for t in bt.trades for e in (t.entry, t.exit) if e is not None and e.id is not None}
    assert sorted(made) == tags
    assert bt.position_size == position


def test_fraction_is_taken_up_even_when_the_size_rounds_to_zero():
    # BTC_USD positions are whole units: 1000 / 30000 rounds to 0, yet the fraction is recorded.
    bt = Backtest(market([(30000.0, 30000.0), (500.0, 500.0), (500.0, 500.0), (500.0, 500.0)], lx.Sym.BTC_USD()))
    bt.signal_list([Signal.Long(), Signal.Long(), Signal.Equity_pct(0.5), None])
    assert [(t.size, t.entry.id) for t in bt.trades] == [(1.0, "2")]


@pytest.mark.parametrize("capital", [0.0, -100.0, NAN])
def test_equity_pct_needs_positive_equity(capital):
    bt = Backtest(market(steps(3)), capital)
    bt.signal_list([Signal.Long(), Signal.Short(), None])
    assert bt.trades == []


def test_equity_pct_on_close_sizes_on_the_last_processed_equity():
    prices = [(100.0, 100.0), (110.0, 120.0), (120.0, 80.0)]
    bt = Backtest(market(prices), 1000.0, process_orders_on_close=True)
    bt.signal_list([Signal.Long(), Signal.Short(), None])
    first, = bt.closed_trades
    second, = bt.open_trades
    assert (first.size, first.entry.price, first.entry.fill_bar_index, first.exit.price) == (10.0, 100.0, 0, 120.0)
    # Short at bar 1: the equity processed at bar 0's close (1000), over bar 1's close.
    assert second.size == -(1000.0 / 120.0) - 10.0 + 10.0
    assert second.entry.order_bar_index == second.entry.fill_bar_index == 1


def test_equity_pct_before_the_first_bar_fails_its_processing():
    bt = Backtest(market(steps(3)))
    bt.signal(Signal.Long())  # no mark price yet: a NaN size
    with pytest.raises(RuntimeError, match=r"^Failed to process orders: InvalidTradeSize\(NaN\)$"):
        next(bt)


def test_nan_fraction_orders_nothing_behind_a_quantity_gate():
    bt = Backtest(market(steps(3), lx.Sym.BTC_USD()))
    bt.signal_list([Signal.Equity_pct(NAN), Signal.Equity_pct(NAN), None])
    assert bt.trades == []


def test_nan_close_gives_an_infinite_size():
    bt = Backtest(market([(100.0, NAN), (100.0, 100.0), (100.0, 100.0)]))
    bt.signal_list([Signal.Long(), None])
    trade, = bt.trades
    assert trade.size == math.inf


# ---- processing failures

def test_invalid_trade_size_keeps_what_came_before():
    bt = Backtest(market(steps(4)))
    next(bt)
    bt.signal(Signal.Size(1))
    bt.signal(Signal.Size(NAN))
    bt.signal(Signal.Size(2))
    with pytest.raises(RuntimeError, match=r": InvalidTradeSize\(NaN\)$"):
        next(bt)
    assert bt.ctx.bar_index == 1 and math.isnan(bt.equity_list[1])
    assert [t.size for t in bt.open_trades] == [1.0]  # opened before the failing order
    next(bt)  # the failing order left the queue; the later one is still queued
    assert [t.size for t in bt.open_trades] == [1.0, 2.0] and not math.isnan(bt.equity)


def test_failure_in_a_batch_leaves_the_cursor_on_the_failing_bar():
    bt = Backtest(market(steps(5)))
    with pytest.raises(RuntimeError, match=r"InvalidTradeSize\(NaN\)$"):
        bt.signal_list([Signal.Size(NAN), None, None, None])
    assert bt.ctx.bar_index == 1 and len(bt.equity_list) == 2


def test_no_bar_at_the_cursor():
    bt = Backtest(lx.Ctx())
    for step in (bt.on_bar_open, bt.on_bar_close):
        with pytest.raises(RuntimeError, match="^No bar at the cursor"):
            step()
    assert list(bt) == [] and len(bt) == 0 and bt.equity_list == []


# ---- iteration and drivers

def test_iteration_opens_each_bar_once():
    bt = Backtest(market(steps(3)))
    assert iter(bt) is bt
    assert list(bt) == [0, 1, 2]
    assert len(bt.equity_list) == 3
    assert list(bt) == []
    with pytest.raises(StopIteration, match="^No more items$"):
        next(bt)
    assert len(bt.equity_list) == 3 and bt.ctx.bar_index == 2


def test_bar_by_bar_matches_the_batch_driver():
    prices = [(100 + 5 * math.sin(i / 3), 100 + 5 * math.sin(i / 3 + 0.4)) for i in range(30)]
    signals = [Signal.Long() if i % 6 == 0 else Signal.Short() if i % 6 == 3 else None for i in range(30)]
    for on_close in (False, True):
        loop = Backtest(market(prices, lx.Sym.SOL_USD()), process_orders_on_close=on_close)
        for i in loop:
            if signals[i]:
                loop.signal(signals[i])
            loop.on_bar_close()
        batch = Backtest(market(prices, lx.Sym.SOL_USD()), process_orders_on_close=on_close)
        batch.signal_list(signals)
        assert state(loop) == state(batch)
        assert len(batch.closed_trades) >= 8


def test_signal_list_runs_one_bar_per_element():
    bt = Backtest(market(steps(5)))
    bt.signal_list([None, Signal.Size(1), None])
    assert bt.ctx.bar_index == 2 and len(bt.equity_list) == 3
    assert events(bt.trades) == [(1.0, 120.0, 1, 2, None)]
    bt.signal_list((None, Signal.Hold()) + (None,) * 10)  # a tuple; the surplus is dropped
    assert bt.ctx.bar_index == 4 and len(bt.equity_list) == 5


def test_signal_dict_keys_count_bars_advanced_from_the_cursor():
    bt = Backtest(market(steps(5)))
    bt.signal_dict({1: Signal.Size(1), 7: Signal.Size(5)})
    assert len(bt.equity_list) == 5
    assert events(bt.trades) == [(1.0, 120.0, 1, 2, None)]
    bt2 = Backtest(market(steps(5)))
    next(bt2)
    bt2.signal_dict({1: Signal.Size(1), True: Signal.Size(3)})  # True and 1 are one key
    assert events(bt2.trades) == [(3.0, 130.0, 2, 3, None)]


def test_each_call_reads_the_store_as_it_is_then():
    ctx = market(steps(2))
    bt = Backtest(ctx)
    bt.signal_list([None, Signal.Size(1), None])  # the surplus element finds no bar
    ctx.ohlcv.push(lx.OhlcvBar(open=777.0, close=778.0))
    assert len(bt) == 3
    bt.signal_list([None])
    assert events(bt.trades) == [(1.0, 777.0, 1, 2, None)] and bt.open_profit == 1.0
    ctx.ohlcv.pop()
    ctx.ohlcv.pop()  # the store shrinks below the cursor
    with pytest.raises(RuntimeError, match="^No bar at the cursor"):
        bt.on_bar_close()
    assert bt.signal_list([None]) is None and len(bt.equity_list) == 3


def test_backtest_on_a_context_at_its_end_runs_nothing():
    ctx = market(steps(3))
    for _ in ctx:
        pass
    bt = Backtest(ctx)
    bt.signal_list([Signal.Size(1)] * 3)
    bt.signal_dict({0: Signal.Size(1)})
    assert list(bt) == [] and bt.equity_list == [] and bt.trades == []
    ctx.reset()
    assert list(bt) == [0, 1, 2]


def test_the_cursor_is_shared():
    ctx = market(steps(4))
    bt = Backtest(ctx)
    assert bt.ctx is not bt.ctx
    next(bt)
    assert ctx.bar_index == bt.ctx.bar_index == 0
    ctx.next()
    view = bt.ctx
    view.next()
    assert next(bt) == 3 and ctx.bar_index == 3 and view.bar_index == 3
    assert len(bt.equity_list) == 2


@pytest.mark.parametrize("skip, start, replayed, after", [
    (CtxSkip.bar_index(5), None, list(range(0, 6)), 6),
    (CtxSkip.end(), None, list(range(0, 10)), None),
    (CtxSkip.bar_index(2), 5, [], 6),
    (CtxSkip.bars(3), 4, [5, 6, 7], 8),
    (CtxSkip.bars(2 ** 64 - 1), 4, list(range(5, 10)), None),
    (CtxSkip.bar_index(100), 0, list(range(1, 10)), None),
    (CtxSkip.open_time_eq(T0 + timedelta(minutes=3)), None, [0, 1, 2, 3], 4),
    (CtxSkip.open_time_eq(T0 + timedelta(seconds=30)), None, list(range(10)), None),
    (CtxSkip.open_time_geq(T0 + timedelta(minutes=2, seconds=30)), None, [0, 1, 2, 3], 4),
    (CtxSkip.open_time_geq(T0 + timedelta(days=1)), None, list(range(10)), None),
], ids=["index", "end", "behind", "bars", "bars-saturate", "past-end", "eq", "eq-missing", "geq", "geq-missing"])
def test_skip_replays_bars_up_to_the_target(skip, start, replayed, after):
    bt = Backtest(market(steps(10)))
    if start is not None:
        bt.skip(CtxSkip.bar_index(start))
    before = len(bt.equity_list)
    bt.skip(skip)
    assert len(bt.equity_list) - before == len(replayed)
    if replayed:
        assert bt.ctx.bar_index == replayed[-1]
    assert next(bt, None) == after


def test_skip_processes_queued_orders_in_both_modes():
    for on_close, fill in ((False, 2), (True, 2)):  # on close: bar 1 was closed by the first skip
        bt = Backtest(market(steps(6)), process_orders_on_close=on_close)
        bt.skip(CtxSkip.bar_index(1))
        bt.signal(Signal.Size(1))
        bt.skip(CtxSkip.bar_index(3))
        assert [t.entry.fill_bar_index for t in bt.trades] == [fill]


def test_skip_from_a_cursor_set_before_the_first_bar_starts_at_bar_zero():
    ctx = market(steps(6))
    ctx.skip(CtxSkip.bar_index(3))  # set, not initialized
    bt = Backtest(ctx)
    bt.skip(CtxSkip.bar_index(2))
    assert len(bt.equity_list) == 3 and ctx.bar_index == 2


def test_skip_on_an_empty_store_changes_nothing():
    bt = Backtest(lx.Ctx())
    for target in (CtxSkip.end(), CtxSkip.bars(3), CtxSkip.bar_index(5)):
        bt.skip(target)
    assert (bt.ctx.bar_index, bt.ctx.is_initialized, bt.equity_list) == (0, False, [])


# ---- getters

def test_trade_lists():
    bt = Backtest(market(steps(8), sym(min_qty=1e-6, price_scale=1e6)))
    bt.signal_list([Signal.Size(1), Signal.Size(2), Signal.Size(3), Signal.Size(-4), None, Signal.Size(-1), None])
    # FIFO: -4 closes the 1 and the 2 whole and 1 of the 3; -1 then closes another 1 of the 3.
    assert [t.size for t in bt.closed_trades] == [1.0, 2.0, 1.0, 1.0]
    assert [t.size for t in bt.open_trades] == [1.0]
    assert [t.size for t in bt.trades] == [1.0, 1.0, 2.0, 1.0, 1.0]
    assert bt.pnl_list == [t.pnl for t in bt.closed_trades] == [30.0, 40.0, 10.0, 30.0]
    assert bt.position_size == 1.0
    assert all(t.is_closed for t in bt.closed_trades) and all(t.is_active for t in bt.open_trades)


def test_getters_return_fresh_copies():
    bt = Backtest(market(steps(3)))
    bt.signal_list([Signal.Size(1), None, None])
    lst = bt.equity_list
    lst.append(5.0)
    assert len(bt.equity_list) == 3
    assert bt.trades[0] is not bt.trades[0]


def test_debug_writes_nothing(capfd):
    results = []
    for debug in (False, True):
        bt = Backtest(market(steps(6)), debug=debug)
        bt.signal_list([Signal.Long(), Signal.Size(-3), Signal.Close_all(), None, Signal.Short(), None])
        results.append(state(bt))
    assert results[0] == results[1]
    assert capfd.readouterr() == ("", "")


# ---- threads

UNSENDABLE = "^lumox_core::backtest_py::PyBacktest is unsendable, but sent to another thread$"


@pytest.mark.parametrize("use", [
    lambda b: next(b), lambda b: iter(b), lambda b: len(b), lambda b: b.equity, lambda b: b.ctx, lambda b: b.trades,
    lambda b: b.on_bar_open(), lambda b: b.skip(CtxSkip.end()), lambda b: b.signal_dict({}),
])
def test_use_from_another_thread_is_refused(use):
    bt = Backtest(market(steps(4)))
    next(bt)
    before = state(bt)
    out = run_in_thread(lambda: use(bt))
    with pytest.raises(RuntimeError, match=UNSENDABLE):
        raise out["error"]
    assert state(bt) == before


def test_a_context_of_another_thread_is_refused():
    ctx = market(steps(2))
    out = run_in_thread(lambda: Backtest(ctx))
    with pytest.raises(RuntimeError, match="^lumox_core::ctx_py::PyCtx is unsendable, but sent to another thread$"):
        raise out["error"]


def test_drop_on_another_thread_is_reported(monkeypatch):
    reports = []
    monkeypatch.setattr("sys.unraisablehook", lambda u: reports.append(str(u.exc_value)))
    ctx = market(steps(3))
    holder = [Backtest(ctx)]
    run_in_thread(holder.clear)
    assert reports == ["lumox_core::backtest_py::PyBacktest is unsendable, but is being dropped on another thread"]
    assert ctx.next() == 0  # the context lives on
