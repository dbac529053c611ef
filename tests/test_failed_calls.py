"""A failed call changes nothing, for every class: after a call that raises, the object shows
exactly what it showed before, and given the same good calls afterwards it gives what an
untouched twin gives.

Each class has a subject: a factory, a snapshot of what its objects show, good follow-up calls
and its own failing calls. Every class also gets generic failing calls read from the class
itself: surplus positional arguments and an unknown keyword for each method, an attribute it
does not define, each attribute set to a foreign object and deleted. The thread-bound classes
get every use from another thread, refused with the "unsendable" text."""
import math
import re
from datetime import datetime, timedelta, timezone

import pytest

import _lib
import lumox_core as lx
from indicator_support import CLASSES, accepts, base_name, is_input, params_of
from lumox_core import Backtest, CtxSkip, Signal
from test_backtest import market, state as backtest_state, steps
from thread_support import run_in_thread

UTC = timezone.utc
T0 = datetime(2024, 1, 2, 10, tzinfo=UTC)
NAIVE = datetime(2024, 1, 2, 10)
FOREIGN = datetime(2024, 1, 2, 10, tzinfo=timezone(timedelta(hours=1)))


def prefix(text):
    """A message that starts with text (exact messages are plain strings)."""
    return re.compile("^" + re.escape(text))


class Broken(list):
    """A list whose iteration fails after its first item."""

    def __iter__(self):
        yield self[0]
        raise KeyError("broken")


class Reentrant(list):
    """A list whose iteration calls back into the object converting it."""

    def __init__(self, items, call):
        super().__init__(items)
        self.call = call

    def __iter__(self):
        yield self[0]
        self.call()


class CallsBack:
    """A number whose conversion calls back into the object converting it."""

    def __init__(self, call):
        self.call = call

    def __float__(self):
        self.call()
        return 1.0


class Exploding:
    """A number whose conversion fails."""

    def __float__(self):
        raise ValueError("exploded")

    __index__ = __float__


def without_bars(store, call):
    """call() while the store has no bars; they come back afterwards."""
    bars = store.bars
    store.clear()
    try:
        return call()
    finally:
        store.push_many(bars)


def elsewhere(use):
    """use(obj) run on another thread; its error is returned to be raised here."""
    return lambda o: run_in_thread(lambda: use(o))["error"]


def bars(n):
    out = []
    for i in range(n):
        close = 100.0 + 3.0 * math.sin(0.7 * i) + 0.5 * i
        out.append(lx.OhlcvBar(open_time=T0 + timedelta(minutes=i), close_time=T0 + timedelta(minutes=i + 1),
                               open=close - math.cos(i), high=close + 1.5, low=close - 2.0, close=close,
                               volume=900.0 + 37.0 * (i % 5)))
    return out


def store(n=6):
    o = lx.Ohlcv.from_bars(bars(n))
    o.timeframe = lx.Timeframe.Minutes(1)
    return o


def shown_bars(o):
    return [str(b) for b in o.bars]


class Subject:
    """One class: make() gives a fresh object, show(obj) what it shows, `good` the follow-up
    calls whose results are compared, `failing` its own (call, error, message) cases. `target`
    picks the library object out of what make() gives; `thread_path` marks a thread-bound class
    and `uses` gives the valid arguments of its methods for the calls from another thread."""

    def __init__(self, name, make, show, good, failing, target=lambda o: o, thread_path=None, uses=None):
        self.name, self.make, self.show, self.good, self.failing = name, make, show, good, failing
        self.target, self.thread_path, self.uses = target, thread_path, uses or {}
        self.cls = type(target(make()))


# ---- generic failing calls, read from the class

def members(cls):
    return {name: attr for name, attr in vars(cls).items() if not name.startswith("__")}


def is_attribute(attr):
    return type(attr).__name__ == "getset_descriptor"


def parameters(fn):
    """(all parameter names, how many are required) from a text signature."""
    params = [p for p in fn.__text_signature__[1:-1].split(", ") if p and p != "$self"]
    return [p.split("=")[0] for p in params], sum("=" not in p for p in params)


def writable(subject, name):
    """An attribute without a setter refuses every value with AttributeError."""
    try:
        setattr(subject.target(subject.make()), name, object())
    except AttributeError:
        return False
    except TypeError:
        return True
    raise AssertionError(f"{subject.name}.{name} took an object()")


def generic_failing_calls(subject):
    cls, t = subject.cls, subject.target
    full = f"builtins.{cls.__name__}"
    out = [(lambda o: setattr(t(o), "no_such_attribute", 1), AttributeError,
            f"'{full}' object has no attribute 'no_such_attribute'")]
    for name, attr in members(cls).items():
        if is_attribute(attr):
            if writable(subject, name):
                out.append((lambda o, n=name: setattr(t(o), n, object()), TypeError, prefix(f"argument '{name}': ")))
                out.append((lambda o, n=name: delattr(t(o), n), AttributeError, "can't delete attribute"))
            else:
                read_only = f"attribute '{name}' of '{full}' objects is not writable"
                out.append((lambda o, n=name: setattr(t(o), n, object()), AttributeError, read_only))
                out.append((lambda o, n=name: delattr(t(o), n), AttributeError, read_only))
        elif callable(getattr(cls, name)):
            names, required = parameters(getattr(cls, name))
            given = len(names) + 1
            takes = f"{len(names)}" if required == len(names) else f"from {required} to {len(names)}"
            out.append((lambda o, n=name, k=given: getattr(t(o), n)(*[None] * k), TypeError,
                        f"{cls.__name__}.{name}() takes {takes} positional arguments but {given} "
                        f"{'was' if given == 1 else 'were'} given"))
            out.append((lambda o, n=name: getattr(t(o), n)(no_such=1), TypeError,
                        f"{cls.__name__}.{name}() got an unexpected keyword argument 'no_such'"))
    return out


def thread_failing_calls(subject):
    """Every use of a thread-bound object from another thread: each attribute read, each method
    called with valid arguments, len, iter and next where the class has them."""
    cls, t = subject.cls, subject.target
    uses = []
    for name, attr in members(cls).items():
        if is_attribute(attr):
            uses.append(lambda o, n=name: getattr(o, n))
        else:
            uses.append(lambda o, n=name: getattr(o, n)(*subject.uses.get(n, ())))
    uses += [slot for dunder, slot in (("__len__", len), ("__iter__", iter), ("__next__", next))
             if hasattr(cls, dunder)]
    message = f"{subject.thread_path} is unsendable, but sent to another thread"
    return [(elsewhere(lambda o, u=use: u(t(o))), RuntimeError, message) for use in uses]


# ---- values

def one_bar():
    return lx.OhlcvBar(open_time=T0, close_time=T0 + timedelta(minutes=1), open=1.0, high=3.0, low=0.5, close=2.0,
                       volume=10.0)


def set_and_show(name, value):
    return lambda o: (setattr(o, name, value), str(o))[1]


BAR = Subject(
    "OhlcvBar", one_bar, lambda b: repr((str(b), b.to_dict())),
    good=[set_and_show("close", 2.5), lambda b: str(b.merge(lx.OhlcvBar(close=9.0, volume=1.0))), lambda b: b.to_dict()],
    failing=[
        (lambda b: b.merge(1), TypeError, "argument 'other': 'int' object cannot be converted to 'OhlcvBar'"),
        (lambda b: b.merge(b), RuntimeError, "Already mutably borrowed"),
        (lambda b: setattr(b, "open_time", NAIVE), TypeError,
         "argument 'open_time': expected a datetime with non-None tzinfo"),
        (lambda b: setattr(b, "close_time", FOREIGN), ValueError, "expected datetime.timezone.utc"),
        (lambda b: setattr(b, "close", 10 ** 400), OverflowError, "int too large to convert to float"),
        (lambda b: setattr(b, "volume", Exploding()), ValueError, "exploded"),
    ])


def eth():
    s = lx.Sym.ETH_USD()
    s.metadata = "kept"
    return s


SYM = Subject(
    "Sym", eth, lambda s: repr((str(s), s.to_dict())),
    good=[set_and_show("min_tick", 0.5), set_and_show("id", None), lambda s: s.to_dict()],
    failing=[
        (lambda s: setattr(s, "kind", "Crypto"), TypeError, "argument 'kind': 'str' object cannot be converted to 'SymKind'"),
        (lambda s: setattr(s, "id", b"id"), TypeError, "argument 'id': 'bytes' object cannot be converted to 'str'"),
        (lambda s: setattr(s, "min_qty", 10 ** 400), OverflowError, "int too large to convert to float"),
        (lambda s: setattr(s, "ticker", "\ud800"), UnicodeEncodeError, None),
    ])

KIND = Subject("SymKind", lambda: lx.SymKind.Other("dark pool"), str, good=[str], failing=[])

TIMEFRAME = Subject(
    "Timeframe", lambda: lx.Timeframe.Ticks(5), repr, good=[repr, lambda tf: tf.ticks],
    failing=[(lambda tf: tf.duration, ValueError, "Invalid timeframe")])


def landing(skip):
    """Where a context over six bars, on bar 1, lands when it skips to the target."""
    ctx = lx.Ctx(store())
    ctx.next(), ctx.next()
    ctx.skip(skip)
    return ctx.bar_index


SKIP = Subject("CtxSkip", lambda: CtxSkip.bars(3), landing, good=[landing], failing=[])


def signal():
    s = Signal.Size(2.5)
    s.id = "entry"
    return s


def signal_effect(s):
    bt = Backtest(market(steps(3)))
    bt.signal_list([s, None])
    return repr((s.id, s.comment, [t.to_dict() for t in bt.trades]))


SIGNAL = Subject(
    "Signal", signal, signal_effect, good=[lambda s: (setattr(s, "comment", "why"), signal_effect(s))[1]],
    failing=[(lambda s: setattr(s, "comment", 5), TypeError,
              "argument 'comment': 'int' object cannot be converted to 'str'")])


def closed_trade():
    bt = Backtest(market(steps(4)))
    bt.signal_list([Signal.Long(), Signal.Close_all(), None])
    return bt.closed_trades[0]


TRADE = Subject("Trade", closed_trade, lambda t: repr(t.to_dict()), good=[lambda t: t.to_dict(), lambda t: t.pnl],
                failing=[])
EVENT = Subject("TradeEvent", lambda: closed_trade().exit, lambda e: repr(e.to_dict()), good=[lambda e: e.price],
                failing=[])
DIRECTION = Subject(
    "TradeDirection", lambda: closed_trade().direction, lambda d: repr((str(d), int(d))),
    good=[int, str, lambda d: d == lx.TradeDirection.Long],
    failing=[(lambda d: d < lx.TradeDirection.Short, TypeError,
              "'<' not supported between instances of 'builtins.TradeDirection' and 'builtins.TradeDirection'")])


# ---- the store

def store_show(o):
    return repr((len(o), shown_bars(o), repr(o.timeframe)))


STORE = Subject(
    "Ohlcv", store, store_show,
    good=[
        lambda o: o.push(lx.OhlcvBar(open_time=T0 - timedelta(minutes=5), close=1.0)), lambda o: str(o.pop()),
        lambda o: str(o.shift()), lambda o: o.sort(False), lambda o: shown_bars(o.slice(slice(1, 3))),
        lambda o: shown_bars(o.resample(lx.Timeframe.Minutes(2), False)), lambda o: o.sanity_check(),
    ],
    failing=[
        (lambda o: o.push(1), TypeError, "argument 'bar': 'int' object cannot be converted to 'OhlcvBar'"),
        (lambda o: o.push(o), TypeError, "argument 'bar': 'Ohlcv' object cannot be converted to 'OhlcvBar'"),
        (lambda o: o.push_many([one_bar(), 1]), TypeError,
         "argument 'bars': 'int' object cannot be converted to 'OhlcvBar'"),
        (lambda o: o.push_many("ab"), TypeError, "argument 'bars': a str cannot be taken as a sequence of values"),
        (lambda o: o.push_many({0: one_bar()}), TypeError,
         "argument 'bars': 'dict' object cannot be converted to 'Sequence'"),
        (lambda o: o.push_many(Broken([one_bar(), one_bar()])), KeyError, "'broken'"),
        (lambda o: o.push_many(Reentrant([one_bar()], lambda: len(o))), RuntimeError, "Already mutably borrowed"),
        (lambda o: o.extend(1), TypeError, "argument 'other': 'int' object cannot be converted to 'Ohlcv'"),
        (lambda o: o.extend(o), RuntimeError, "Already mutably borrowed"),
        (lambda o: o.sort("yes"), TypeError, "argument 'ascending': 'str' object cannot be converted to 'bool'"),
        (lambda o: o.slice(1), TypeError, "argument 'slice': 'int' object cannot be converted to 'slice'"),
        (lambda o: o.slice(slice(None, None, -1)), RuntimeError, "Negative step is not supported"),
        (lambda o: o.slice(slice(0, 2, 0)), RuntimeError, "slice step cannot be zero"),
        (lambda o: o.slice(slice(4, 1)), RuntimeError, "slice start 4 is after its end 1"),
        (lambda o: o.head(-1), OverflowError, "can't convert negative int to unsigned"),
        (lambda o: o.head(10), RuntimeError, "slice end 10 is out of range for 6 bars"),
        (lambda o: o.tail("2"), TypeError, "argument 'count': 'str' object cannot be interpreted as an integer"),
        (lambda o: o["x"], TypeError, "argument 'index': 'str' object cannot be interpreted as an integer"),
        (lambda o: o[2 ** 31], OverflowError, "Python int too large to convert to C int"),
        (lambda o: o.resample(1, False), TypeError,
         "argument 'timeframe': 'int' object cannot be converted to 'Timeframe'"),
        (lambda o: o.resample(lx.Timeframe.Minutes(5), 1), TypeError,
         "argument 'align_utc': 'int' object cannot be converted to 'bool'"),
        (lambda o: o.resample(lx.Timeframe.Unknown(), False), RuntimeError, "Unknown timeframe"),
    ])


# ---- the context

def context():
    ctx = lx.Ctx(store(), lx.Sym.BTC_USD())
    ctx.next(), ctx.next(), ctx.next()
    return ctx


def ctx_show(c):
    return repr((c.bar_index, c.is_initialized, len(c), str(c.bar), str(c.sym), shown_bars(c.ohlcv)))


def call_and_show(method, *args):
    return lambda c: (getattr(c, method)(*args), ctx_show(c))[1]


CTX_PATH = "lumox_core::ctx_py::PyCtx"
CTX = Subject(
    "Ctx", context, ctx_show,
    good=[call_and_show("next"), call_and_show("skip", CtxSkip.bars(1)), lambda c: list(c), call_and_show("reset"),
          call_and_show("next")],
    failing=[
        (lambda c: c.skip(5), TypeError, "argument 'skip': 'int' object cannot be converted to 'CtxSkip'"),
        (lambda c: c.skip(None), TypeError, "argument 'skip': 'NoneType' object cannot be converted to 'CtxSkip'"),
        (lambda c: without_bars(c.ohlcv, lambda: c.bar), RuntimeError,
         "No bar at the cursor: bar index 2 is out of range"),
    ] + [(elsewhere(make), RuntimeError, f"{CTX_PATH} is unsendable, but sent to another thread")
         for make in [Backtest] + [getattr(_lib, name) for name in CLASSES]],
    thread_path=CTX_PATH, uses={"skip": (CtxSkip.end(),)})


# ---- the backtest: a trade and an order still queued when the failing call comes

def backtest(on_close):
    def make():
        bt = Backtest(market(steps(8), lx.Sym.ETH_USD()), process_orders_on_close=on_close)
        bt.signal_list([Signal.Long(), None, Signal.Size(-0.5)])
        next(bt)
        bt.signal(Signal.Short())
        return bt
    return make


def step_and_show(step):
    return lambda bt: (step(bt), backtest_state(bt))[1]


BACKTEST_FAILING = [
    (lambda bt: bt.signal(1), TypeError, "argument 'signal': 'int' object cannot be converted to 'Signal'"),
    (lambda bt: bt.signal(None), TypeError, "argument 'signal': 'NoneType' object cannot be converted to 'Signal'"),
    (lambda bt: bt.signal(Signal.Size(1), 2), TypeError, "Backtest.signal() takes 1 positional arguments but 2 were given"),
    (lambda bt: bt.signal(), TypeError, "Backtest.signal() missing 1 required positional argument: 'signal'"),
    (lambda bt: bt.signal(sig=Signal.Size(1)), TypeError, "Backtest.signal() got an unexpected keyword argument 'sig'"),
    (lambda bt: bt.signal_list([Signal.Size(1), None, 1]), TypeError,
     "argument 'signals': 'int' object cannot be converted to 'Signal'"),
    (lambda bt: bt.signal_list("ab"), TypeError, "argument 'signals': a str cannot be taken as a sequence of values"),
    (lambda bt: bt.signal_list({0: Signal.Size(1)}), TypeError,
     "argument 'signals': 'dict' object cannot be converted to 'Sequence'"),
    (lambda bt: bt.signal_list(Broken([Signal.Size(1), None])), KeyError, "'broken'"),
    (lambda bt: bt.signal_list(Reentrant([Signal.Size(1)], lambda: bt.equity)), RuntimeError,
     "Already mutably borrowed"),
    (lambda bt: bt.signal_list([Signal.Size(1)], 1), TypeError,
     "Backtest.signal_list() takes 1 positional arguments but 2 were given"),
    (lambda bt: bt.signal_dict([Signal.Size(1)]), TypeError,
     "argument 'signals': 'list' object cannot be converted to 'dict'"),
    (lambda bt: bt.signal_dict({0: Signal.Size(1), "x": Signal.Hold()}), TypeError,
     "argument 'signals': 'str' object cannot be interpreted as an integer"),
    (lambda bt: bt.signal_dict({0: Signal.Size(1), -1: Signal.Hold()}), OverflowError,
     "can't convert negative int to unsigned"),
    (lambda bt: bt.signal_dict({0: Signal.Size(1), 2 ** 64: Signal.Hold()}), OverflowError, None),
    (lambda bt: bt.signal_dict({0: Signal.Size(1), 1: None}), TypeError,
     "argument 'signals': 'NoneType' object cannot be converted to 'Signal'"),
    (lambda bt: bt.skip(5), TypeError, "argument 'skip': 'int' object cannot be converted to 'CtxSkip'"),
    (lambda bt: bt.skip(CtxSkip.end(), 1), TypeError, "Backtest.skip() takes 1 positional arguments but 2 were given"),
    (lambda bt: bt.on_bar_open(1), TypeError, "Backtest.on_bar_open() takes 0 positional arguments but 1 was given"),
    (lambda bt: bt.on_bar_close(x=1), TypeError, "Backtest.on_bar_close() got an unexpected keyword argument 'x'"),
    (lambda bt: Backtest.signal(bt.ctx, Signal.Size(1)), TypeError, None),  # the interpreter's descriptor check
    (lambda bt: Signal.Size("nan"), TypeError, "argument 'size': must be real number, not str"),
    (lambda bt: bt.sharpe_ratio("0"), TypeError, "argument 'rfr': must be real number, not str"),
    (lambda bt: without_bars(bt.ctx.ohlcv, bt.on_bar_open), RuntimeError,
     "No bar at the cursor: bar index 3 is out of range"),
    (lambda bt: without_bars(bt.ctx.ohlcv, bt.on_bar_close), RuntimeError,
     "No bar at the cursor: bar index 3 is out of range"),
]


def backtest_subject(on_close):
    return Subject(
        f"Backtest-{'on-close' if on_close else 'on-open'}", backtest(on_close), backtest_state,
        good=[step_and_show(lambda bt: bt.on_bar_close()),
              step_and_show(lambda bt: bt.signal_dict({0: Signal.Size(0.25), 2: Signal.Close_all()})),
              lambda bt: len(bt.closed_trades)],
        failing=BACKTEST_FAILING,
        thread_path="lumox_core::backtest_py::PyBacktest",
        uses={"signal": (Signal.Hold(),), "signal_list": ([],), "signal_dict": ({},), "skip": (CtxSkip.end(),),
              "sharpe_ratio": (0.0,), "sortino_ratio": (0.0,)})


# ---- the indicators, every class of _lib from its parameters

class Stepper:
    """An indicator with its context and a handle to its store, three bars in."""

    def __init__(self, cls, arguments):
        self.store = store(12)
        self.ctx = lx.Ctx(self.store)
        self.ind = cls(self.ctx)
        for k in range(3):
            self.ctx.next()
            self.ind.next(**arguments(k))


def indicator_subject(name):
    """Inputs that differ from step to step and settings of 4 (or True), so that a history
    entry too many or too few shows in the results."""
    cls = getattr(_lib, name)
    params = params_of(cls)
    inputs = [p for p in params if is_input(p)]
    settings = {p: v for p in params if p not in inputs for v in [next((v for v in (4, True) if accepts(cls, p, v)), None)]
                if v is not None}

    def condition(p):
        return base_name(p) == "condition"

    def value(p, k):
        j = inputs.index(p)
        return [True, False, None][(k + j) % 3] if condition(p) else 100.0 + 3.5 * ((7 * k + 3 * j) % 5) - j

    def arguments(k, **given):
        return {**{p: value(p, k) for p in inputs}, **settings, **given}

    column = {p: [value(p, k) for k in range(20, 30)] for p in inputs}
    column.update(settings)

    def show(s):
        return repr((s.ctx.bar_index, s.ctx.is_initialized, shown_bars(s.store)))

    def bar_and_next(s):
        s.ctx.next()
        return s.ind.next(**arguments(11))

    failing = []
    for p in params:
        failing.append((lambda s, p=p: s.ind.next(**arguments(9, **{p: "x"})), TypeError, prefix(f"argument '{p}': ")))
        failing.append((lambda s, p=p: s.ind.collect(**{**column, p: "x"}), TypeError, prefix(f"argument '{p}': ")))
    for p in inputs:
        bad = [True, None, "x"] if condition(p) else [1.0, 2.0, "x"]
        failing += [
            (lambda s, p=p, bad=bad: s.ind.collect(**{**column, p: bad}), TypeError, prefix(f"argument '{p}': ")),
            (lambda s, p=p: s.ind.collect(**{**column, p: "ab"}), TypeError,
             f"argument '{p}': a str cannot be taken as a sequence of values"),
            (lambda s, p=p: s.ind.collect(**{**column, p: Broken(column[p])}), KeyError, "'broken'"),
            (lambda s, p=p: s.ind.collect(**{**column, p: Reentrant(column[p], s.ind.next)}), RuntimeError,
             "Already borrowed"),
        ]
        if not condition(p):
            failing.append((lambda s, p=p: s.ind.next(**arguments(9, **{p: CallsBack(s.ind.next)})), RuntimeError,
                            "Already borrowed"))
    # No case without a bar at the cursor: a step appends its inputs to its own histories before
    # it reads the bar, and a failed read keeps them (test_lib_frame pins that).
    return Subject(
        name, lambda: Stepper(cls, arguments), show,
        good=[lambda s: s.ind.next(**arguments(10)), bar_and_next, lambda s: s.ind.collect(**column), show],
        failing=failing, target=lambda s: s.ind, thread_path=f"lumox::lib::{name}")


SUBJECTS = [BAR, SYM, KIND, TIMEFRAME, SKIP, SIGNAL, TRADE, EVENT, DIRECTION, STORE, CTX,
            backtest_subject(False), backtest_subject(True)] + [indicator_subject(n) for n in CLASSES]


def cases():
    for subject in SUBJECTS:
        calls = subject.failing + generic_failing_calls(subject)
        if subject.thread_path:
            calls += thread_failing_calls(subject)
        for i, (call, error, message) in enumerate(calls):
            yield pytest.param(subject, call, error, message, id=f"{subject.name}-{i}")


def raise_it(call, obj):
    result = call(obj)
    if isinstance(result, BaseException):
        raise result


@pytest.mark.parametrize("subject, call, error, message", list(cases()))
def test_failed_call_changes_nothing(subject, call, error, message):
    failing, twin = subject.make(), subject.make()
    before = subject.show(failing)
    assert before == subject.show(twin)
    match = message if message is None or isinstance(message, re.Pattern) else "^" + re.escape(message) + "$"
    with pytest.raises(error, match=match):
        raise_it(call, failing)
    assert subject.show(failing) == before
    for good in subject.good:
        assert repr(good(failing)) == repr(good(twin))
    assert subject.show(failing) == subject.show(twin)


def test_the_backtest_follow_up_closes_trades():
    bt = backtest(False)()
    for good in backtest_subject(False).good:
        good(bt)
    assert len(bt.closed_trades) >= 2


def test_every_class_has_a_subject():
    classes = {getattr(lx, n) for n in lx.__all__ if isinstance(getattr(lx, n), type)}
    classes |= {getattr(_lib, n) for n in CLASSES}
    assert {s.cls for s in SUBJECTS} == classes
