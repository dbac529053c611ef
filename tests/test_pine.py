"""The chart-script export of a backtest: the text line by line, float and time forms, and the
failures for a missing bar or open time."""
import re
from datetime import datetime, timedelta, timezone

import pytest

import lumox_core as lx
from lumox_core import Backtest, Signal

DAY0 = datetime(2024, 1, 1, tzinfo=timezone.utc)
DAY0_MS = 1704067200000
DAY_MS = 86_400_000
GENERATED = re.compile(r"// Generated at \d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{3}|\.\d{6}|\.\d{9})?Z")

TEMPLATE = """\
//@version=5
strategy("Strategy export", overlay=true, initial_capital={capital}, default_qty_type = strategy.percent_of_equity, default_qty_value = 100)
<generated>
type Trade
    string id
    int entry_open_time_ms
    int exit_open_time_ms
    float size
        
trades = array.from<Trade>({entries})
open_time_ms = time

for i = 0 to array.size(trades) - 1
    item = array.get(trades, i)
    qty = math.abs(item.size)

    if item.entry_open_time_ms == open_time_ms
        _dir = item.size > 0 ? strategy.long : strategy.short
        strategy.order(id=item.id, direction=_dir, qty=qty)

    if item.exit_open_time_ms == open_time_ms
        _dir = item.size > 0 ? strategy.short : strategy.long
        strategy.order(id=item.id, direction=_dir, qty=qty)
    """


def daily(n, **kwargs):
    """A backtest over n daily bars from 2024-01-01, opening at 100 + i and closing 0.5 above."""
    bars = [lx.OhlcvBar(open_time=DAY0 + timedelta(days=i), open=100.0 + i, close=100.5 + i) for i in range(n)]
    ctx = lx.Ctx(lx.Ohlcv.from_bars(bars))
    return Backtest(ctx, **kwargs), ctx


def entry(i, entry_ms, exit_ms, size):
    return f'Trade.new(id="{i}", entry_open_time_ms={entry_ms}, exit_open_time_ms={exit_ms}, size={size})'


def lines_of(text):
    lines = text.split("\n")
    assert GENERATED.fullmatch(lines[2]), lines[2]
    lines[2] = "<generated>"
    return lines


def expected(capital, entries):
    return TEMPLATE.replace("{capital}", capital).replace("{entries}", ",".join(entries)).split("\n")


def test_export_line_by_line():
    bt, _ = daily(4, initial_capital=2500.5)
    bt.signal_list([Signal.Size(0.5), Signal.Size(-2.5), None])  # at bar 2: closes 0.5, opens -2
    text = bt.to_pine()
    assert type(text) is str and "\r" not in text and not text.endswith("\n")
    got = lines_of(text)
    want = expected("2500.5", [entry(0, DAY0_MS + DAY_MS, "na", -2),  # open trades first
                               entry(1, DAY0_MS, DAY0_MS + DAY_MS, 0.5)])
    assert got == want
    assert got[8] == " " * 8 and got[-1] == " " * 4


def test_export_without_trades():
    bt, _ = daily(3)
    bt.signal_list([None, None, None])
    assert lines_of(bt.to_pine()) == expected("1000", [])


@pytest.mark.parametrize("capital, text", [
    (1000.0, "1000"), (2500.5, "2500.5"), (-2.0, "-2"), (0.1, "0.1"), (1e-7, "0.0000001"),
    (1e22, "10000000000000000000000"), (123456789.125, "123456789.125"), (2.0 ** -20, "0.00000095367431640625"),
    (float("nan"), "NaN"), (float("inf"), "inf"), (float("-inf"), "-inf"),
])
def test_capital_in_shortest_form(capital, text):
    bt, _ = daily(1, initial_capital=capital)
    assert bt.to_pine().split("\n")[1] == (
        f'strategy("Strategy export", overlay=true, initial_capital={text}, '
        "default_qty_type = strategy.percent_of_equity, default_qty_value = 100)")


@pytest.mark.parametrize("size, text", [(-2.0, "-2"), (-0.25, "-0.25"), (1e-7, "0.0000001"), (3.0, "3")])
def test_sizes_in_shortest_form(size, text):
    bt, _ = daily(2)
    bt.signal_list([Signal.Size(size), None])
    assert f"size={text})" in bt.to_pine().split("\n")[9]


def trades_line(bt):
    return bt.to_pine().split("\n")[9]


def test_order_bar_of_a_fill_at_the_open_of_bar_0():
    bt, _ = daily(2)
    bt.signal(Signal.Size(1.0))  # before the first bar: fills at bar 0's open
    next(bt)
    assert trades_line(bt) == f"trades = array.from<Trade>({entry(0, DAY0_MS, 'na', 1)})"


def test_order_bar_on_close_is_the_fill_bar():
    bt, _ = daily(3, process_orders_on_close=True)
    bt.signal_list([None, Signal.Size(1.0), Signal.Size(-1.0)])
    assert f"entry_open_time_ms={DAY0_MS + DAY_MS}, exit_open_time_ms={DAY0_MS + 2 * DAY_MS}," in trades_line(bt)


@pytest.mark.parametrize("open_time, ms", [
    (datetime(2024, 1, 1, 0, 0, 1, 999999, tzinfo=timezone.utc), DAY0_MS + 1999),  # truncated, not rounded
    (datetime(1969, 12, 31, 23, 59, 59, 500000, tzinfo=timezone.utc), -500),
    (datetime(1, 1, 1, tzinfo=timezone.utc), -62135596800000),
])
def test_open_times_in_epoch_milliseconds(open_time, ms):
    bars = [lx.OhlcvBar(open_time=open_time, open=1.0, close=1.0), lx.OhlcvBar(open=1.0, close=1.0)]
    bt = Backtest(lx.Ctx(lx.Ohlcv.from_bars(bars)))
    bt.signal_list([Signal.Size(1.0), None])
    assert f"entry_open_time_ms={ms}, exit_open_time_ms=na," in trades_line(bt)


def test_a_missing_bar_fails_the_export():
    bt, ctx = daily(3)
    bt.signal_list([Signal.Size(1.0), None, None])
    ctx.ohlcv.clear()  # through another handle to the store
    with pytest.raises(RuntimeError):
        bt.to_pine()
    empty, ctx = daily(2)
    ctx.ohlcv.clear()
    assert lines_of(empty.to_pine()) == expected("1000", [])


@pytest.mark.parametrize("which", ["entry", "exit"])
def test_a_bar_without_open_time_fails_the_export(which):
    bars = [lx.OhlcvBar(open_time=DAY0 + timedelta(days=i), open=1.0, close=1.0) for i in range(3)]
    bars[0 if which == "entry" else 1] = lx.OhlcvBar(open=1.0, close=1.0)
    bt = Backtest(lx.Ctx(lx.Ohlcv.from_bars(bars)))
    bt.signal_list([Signal.Size(1.0), Signal.Size(-1.0), None])
    with pytest.raises(RuntimeError, match="open time"):
        bt.to_pine()


def test_frame():
    assert Backtest.to_pine.__text_signature__ == "($self)"
    bt, _ = daily(1)
    with pytest.raises(TypeError, match=re.escape("Backtest.to_pine() takes 0 positional arguments but 1 was given")):
        bt.to_pine(1)
