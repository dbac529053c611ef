"""The trading values: Signal, Trade, TradeEvent and TradeDirection."""
import re

import pytest

import lumox_core as lx
from lumox_core import Signal, Trade, TradeDirection, TradeEvent

VALUE_CLASSES = [Trade, TradeEvent, TradeDirection, Signal]


def exact(message):
    return "^" + re.escape(message) + "$"


def closed_and_open_trade():
    """A backtest over four bars that leaves one closed and one open trade."""
    bars = [lx.OhlcvBar(open=o, close=c) for o, c in [(10.0, 10.0), (12.0, 13.0), (14.0, 15.0), (16.0, 17.0)]]
    sym = lx.Sym()
    sym.min_qty, sym.price_scale = 1e-6, 1e6  # a zero remainder opens nothing
    bt = lx.Backtest(lx.Ctx(lx.Ohlcv.from_bars(bars), sym))
    bt.signal_list([Signal.Equity_pct(0.5), Signal.Size(-2.0), None, None])
    return bt


@pytest.mark.parametrize("cls", VALUE_CLASSES, ids=lambda c: c.__name__)
def test_class_frame(cls):
    assert cls.__module__ == "builtins" and cls.__bases__ == (object,)
    assert cls.__text_signature__ is None and cls.__doc__ is None
    with pytest.raises(TypeError, match=exact("No constructor defined for " + cls.__name__)):
        cls()
    with pytest.raises(TypeError):
        type("Derived", (cls,), {})


@pytest.mark.parametrize("member, signature", [
    (Signal.Hold, "()"), (Signal.Size, "(size)"), (Signal.Equity_pct, "(equity_pct)"),
    (Signal.Close_all, "()"), (Signal.Long, "()"), (Signal.Short, "()"),
    (Trade.to_dict, "($self)"), (TradeEvent.to_dict, "($self)"),
])
def test_text_signatures(member, signature):
    assert member.__text_signature__ == signature


# ---- Signal

class Floaty:
    def __float__(self):
        return 2.5


class Indexy:
    def __index__(self):
        return 3


@pytest.mark.parametrize("value", [1.5, 2, True, float("nan"), float("inf"), -0.0, Floaty(), Indexy()],
                         ids=repr)
def test_size_and_equity_pct_take_anything_that_converts_to_float(value):
    for make in (Signal.Size, Signal.Equity_pct):
        s = make(value)
        assert type(s) is Signal and s.id is None and s.comment is None


@pytest.mark.parametrize("call, error, message", [
    (lambda: Signal.Size("1"), TypeError, "argument 'size': must be real number, not str"),
    (lambda: Signal.Equity_pct(None), TypeError, "argument 'equity_pct': must be real number, not NoneType"),
    (lambda: Signal.Size(10 ** 400), OverflowError, "int too large to convert to float"),
    (lambda: Signal.Hold(1), TypeError, "Signal.Hold() takes 0 positional arguments but 1 was given"),
    (lambda: Signal.Size(), TypeError, "Signal.Size() missing 1 required positional argument: 'size'"),
    (lambda: Signal.Size(1, size=2), TypeError, "Signal.Size() got multiple values for argument 'size'"),
    (lambda: Signal.Long(pct=1), TypeError, "Signal.Long() got an unexpected keyword argument 'pct'"),
])
def test_signal_constructor_errors(call, error, message):
    with pytest.raises(error, match=exact(message)):
        call()


def test_keyword_arguments():
    assert type(Signal.Size(size=1)) is Signal and type(Signal.Equity_pct(equity_pct=0.5)) is Signal


@pytest.mark.parametrize("attr", ["id", "comment"])
def test_signal_annotations(attr):
    s = Signal.Long()
    assert getattr(s, attr) is None
    setattr(s, attr, "entry")
    assert getattr(s, attr) == "entry"
    with pytest.raises(TypeError, match=exact(f"argument '{attr}': 'int' object cannot be converted to 'str'")):
        setattr(s, attr, 5)
    assert getattr(s, attr) == "entry"
    with pytest.raises(UnicodeEncodeError):
        setattr(s, attr, "\ud800")
    assert getattr(s, attr) == "entry"
    with pytest.raises(AttributeError, match=exact("can't delete attribute")):
        delattr(s, attr)
    setattr(s, attr, None)
    assert getattr(s, attr) is None


def test_signal_hides_its_kind_and_compares_by_identity():
    s = Signal.Size(1)
    assert not hasattr(s, "size") and not hasattr(s, "kind")
    with pytest.raises(AttributeError):
        s.other = 1
    assert s == s and Signal.Size(1) != Signal.Size(1) and len({s, Signal.Size(1)}) == 2


# ---- TradeDirection

def test_direction_class_attributes_are_made_once():
    assert TradeDirection.Long is TradeDirection.Long and TradeDirection.Short is TradeDirection.Short
    assert type(TradeDirection.Long) is TradeDirection


@pytest.mark.parametrize("direction, text, value", [
    (TradeDirection.Long, "TradeDirection.Long", 1), (TradeDirection.Short, "TradeDirection.Short", -1),
])
def test_direction_text_and_int(direction, text, value):
    assert repr(direction) == str(direction) == text
    assert int(direction) == value


@pytest.mark.parametrize("left, right, equal", [
    (TradeDirection.Long, TradeDirection.Long, True),
    (TradeDirection.Long, TradeDirection.Short, False),
    (TradeDirection.Short, -1, True),
    (TradeDirection.Long, 1, True),
    (TradeDirection.Long, True, True),
    (TradeDirection.Short, False, False),
    (TradeDirection.Long, Indexy(), False),
    (TradeDirection.Long, 1.0, False),
    (TradeDirection.Long, "1", False),
    (TradeDirection.Long, 2 ** 70, False),
    (TradeDirection.Long, None, False),
])
def test_direction_equality(left, right, equal):
    assert (left == right) is equal
    assert (left != right) is (not equal)
    assert (right == left) is equal


def test_direction_has_no_ordering_and_no_hash():
    with pytest.raises(TypeError):
        TradeDirection.Long < TradeDirection.Short
    with pytest.raises(TypeError):
        TradeDirection.Long >= 1
    with pytest.raises(TypeError):
        hash(TradeDirection.Long)
    with pytest.raises(TypeError):
        {TradeDirection.Short}


# ---- Trade and TradeEvent

def test_trade_and_event_members():
    bt = closed_and_open_trade()
    closed, = bt.closed_trades
    opened, = bt.open_trades
    # Equity_pct(0.5) at bar 0: 0.5 * 1000 / 10 units, filled at bar 1's open (12); Size(-2) at
    # bar 1 closes 2 of them at bar 2's open (14).
    assert closed.size == 2.0 and opened.size == 48.0
    assert closed.pnl == (14.0 - 12.0) * 2.0 and opened.pnl == (17.0 - 12.0) * 48.0
    assert (closed.is_active, closed.is_closed, opened.is_active, opened.is_closed) == (False, True, True, False)
    assert closed.direction == opened.direction == TradeDirection.Long
    assert opened.direction is not TradeDirection.Long and opened.direction is not opened.direction
    assert opened.exit is None
    entry = opened.entry
    assert type(entry) is TradeEvent and entry is not opened.entry
    assert (entry.id, entry.order_bar_index, entry.fill_bar_index, entry.price, entry.comment) == ("0", 0, 1, 12.0, None)
    ex = closed.exit
    assert (ex.id, ex.order_bar_index, ex.fill_bar_index, ex.price, ex.comment) == (None, 1, 2, 14.0, None)


def test_dict_forms_keep_their_key_order():
    bt = closed_and_open_trade()
    closed, = bt.closed_trades
    opened, = bt.open_trades
    assert list(closed.to_dict()) == ["size", "pnl", "entry", "exit"]
    assert closed.to_dict() == {
        "size": 2.0, "pnl": 4.0,
        "entry": {"id": "0", "order_bar_index": 0, "fill_bar_index": 1, "price": 12.0, "comment": None},
        "exit": {"id": None, "order_bar_index": 1, "fill_bar_index": 2, "price": 14.0, "comment": None},
    }
    assert list(closed.exit.to_dict()) == ["id", "order_bar_index", "fill_bar_index", "price", "comment"]
    assert opened.to_dict()["exit"] is None


def test_trade_before_its_first_marking_has_nan_pnl():
    # The second order fails the processing, so the trade the first one opened is never marked.
    bars = [lx.OhlcvBar(open=10.0, close=11.0)] * 2
    bt = lx.Backtest(lx.Ctx(lx.Ohlcv.from_bars(bars)))
    bt.signal(Signal.Size(1))
    bt.signal(Signal.Size(float("nan")))
    with pytest.raises(RuntimeError, match=r": InvalidTradeSize\(NaN\)$"):
        next(bt)
    trade, = bt.open_trades
    d = trade.to_dict()
    assert d["exit"] is None and d["pnl"] != d["pnl"] and trade.pnl != trade.pnl


@pytest.mark.parametrize("signal, size, direction", [
    (Signal.Size(1.0), 1.0, TradeDirection.Long), (Signal.Size(-1.0), -1.0, TradeDirection.Short),
    (Signal.Size(0.0), 0.0, TradeDirection.Long),
    (Signal.Close_all(), -0.0, TradeDirection.Long),  # the negative of a flat position
    (Signal.Size(float("inf")), float("inf"), TradeDirection.Long),
], ids=["long", "short", "zero", "negative-zero", "inf"])
def test_direction_follows_the_sign_of_the_size(signal, size, direction):
    # With the default Sym nothing is rounded and every size opens a trade.
    bars = [lx.OhlcvBar(open=10.0, close=10.0)] * 2
    bt = lx.Backtest(lx.Ctx(lx.Ohlcv.from_bars(bars)))
    bt.signal_list([signal, None])
    trade, = bt.open_trades
    assert repr(trade.size) == repr(size)
    assert trade.direction == direction


def test_size_doc():
    assert Trade.size.__doc__ == (
        "the direction and the number of contracts traded in the closed trade. If the value is > 0, the market "
        "position was long. If the value is < 0, the market position was short.")
    assert Trade.pnl.__doc__ is None and TradeEvent.price.__doc__ is None


def test_values_are_copies():
    bt = closed_and_open_trade()
    trade = bt.closed_trades[0]
    with pytest.raises(AttributeError):
        trade.size = 5.0
    assert bt.closed_trades[0] is not trade
    assert bt.closed_trades[0].size == 2.0
