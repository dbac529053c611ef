"""Leak loops: the main objects created, used and destroyed over and over in a child process,
and calls that fail. After a warm-up, resident memory may grow by less than 1 MiB over a loop,
and the reference counts of the arguments passed in on every round (and of their items) come
back to where they started.

Under the sanitizers (LUMOX_SANITIZE) the loops run a fifth of their rounds and resident memory
is not judged: that allocator holds freed memory in quarantine."""
import gc
import json
import os
import sys
from datetime import datetime, timedelta, timezone
from types import SimpleNamespace

import numpy as np
import pytest

import _lib
import lumox_core as lx
from child import run_child
from indicator_support import CLASSES, accepts, base_name, is_input, params_of
from thread_support import run_in_thread

SANITIZE = bool(os.environ.get("LUMOX_SANITIZE"))
MIB = 1 << 20
UTC = timezone.utc
T0 = datetime(2024, 1, 2, 10, tzinfo=UTC)

# group -> [(name, rounds, setup)]; setup() gives (body, args) and a round is body(*args)
LOOPS = {}


def loop(group, rounds):
    def register(setup):
        LOOPS.setdefault(group, []).append((setup.__name__, rounds, setup))
        return setup
    return register


def resident():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def refuses(call, *args, **kwargs):
    """Calls and swallows the expected failure; a call that succeeds is an error."""
    try:
        call(*args, **kwargs)
    except (TypeError, ValueError, OverflowError, RuntimeError, AttributeError, KeyError):
        return
    raise AssertionError(f"{call!r} did not fail")


def minute_bars(n, price):
    return [lx.OhlcvBar(open_time=T0 + timedelta(minutes=i), close_time=T0 + timedelta(minutes=i + 1),
                        open=price + i, high=price + i + 2, low=price + i - 2, close=price + i + 1, volume=price)
            for i in range(n)]


# ---- values

@loop("values", 100_000)
def bars():
    t, t2, x = T0, T0 + timedelta(minutes=1), float("101.5")
    other = lx.OhlcvBar(open_time=t2, close=x, volume=x)

    def body(t, t2, x, other):
        b = lx.OhlcvBar(open_time=t, close_time=t2, open=x, high=x, low=x, close=x, volume=x)
        b.open_time, b.close_time, b.volume
        b.high = x
        b.close_time = t2
        b.merge(other).to_dict()
        str(lx.OhlcvBar.from_dict(b))
    return body, (t, t2, x, other)


@loop("values", 100_000)
def syms():
    text, x, kind = "".join(["BINANCE", ":BTCUSDT"]), float("0.01"), lx.SymKind.Crypto()

    def body(text, x, kind):
        s = lx.Sym()
        s.id = text
        s.ticker = text
        s.kind = kind
        s.min_tick = x
        s.id, s.kind, s.min_tick, s.currency
        s.to_dict()
        str(lx.Sym.from_dict(s))
        lx.Sym.ETH_USD()
        str(lx.SymKind.from_str(text)), lx.SymKind.Other(text), lx.SymKind.Stock()
    return body, (text, x, kind)


@loop("values", 100_000)
def timeframes_skips_signals():
    text, n, delta, t, x = "".join(["15", "m"]), 10 ** 6 + 7, timedelta(hours=4), T0, float("0.5")

    def body(text, n, delta, t, x):
        tf = lx.Timeframe.from_str(text)
        tf.minutes, tf.hours, tf.unknown, tf.duration, str(tf), repr(tf)
        lx.Timeframe.Days(n).days, lx.Timeframe.from_duration(delta), lx.Timeframe.Unknown()
        lx.CtxSkip.bars(n), lx.CtxSkip.open_time_geq(t), lx.CtxSkip.end()
        s = lx.Signal.Size(x)
        s.id = text
        s.comment = text
        s.id, s.comment, lx.Signal.Long(), lx.Signal.Equity_pct(x)
    return body, (text, n, delta, t, x)


METRICS = lx.__all__[lx.__all__.index("_get_core_version") + 1:]


@loop("values", 100_000)
def metric_functions():
    pnls, n = [float(i) - 2.5 for i in range(6)], 10 ** 6 + 7
    calls = [(getattr(lx, name), len(getattr(lx, name).__text_signature__[1:-1].split(", "))) for name in METRICS]

    def body(pnls, n):
        for fn, arity in calls:
            fn(pnls) if fn is lx.expectancy else fn(*(n,) * arity)
    return body, (pnls, n)


@loop("values", 20_000)
def failing_value_calls():
    text, naive, foreign = "".join(["x", "y"]), datetime(2024, 1, 1), datetime(2024, 1, 1, tzinfo=timezone(timedelta(hours=1)))
    s = lx.Sym()

    def body(text, naive, foreign, s):
        refuses(lx.OhlcvBar, open=text)  # a wrapped conversion error with its cause
        refuses(lx.OhlcvBar, open_time=naive)
        refuses(lx.CtxSkip.open_time_eq, foreign)
        refuses(lx.Timeframe.from_duration, text)
        refuses(lx.Timeframe.from_duration, timedelta(milliseconds=500))
        refuses(getattr, lx.Timeframe.Ticks(5), "duration")
        refuses(setattr, s, "min_tick", text)
        refuses(setattr, s, text, 1.0)
        refuses(delattr, s, "id")
        refuses(lx.Timeframe)
        refuses(lx.Sym, text)
        refuses(lx.Sym.from_dict, text)
        refuses(lx.OhlcvBar.from_dict, text)
        refuses(lx.CtxSkip.bars, -1)
        refuses(lx.Signal.Size, text)
        refuses(lx.expectancy, text)
        refuses(lx.expectancy, [1.0, text])
        refuses(lx.win_rate, -1, 2)
        refuses(lambda: lx.TradeDirection.Long < lx.TradeDirection.Short)
    return body, (text, naive, foreign, s)


# ---- stores

@loop("stores", 100_000)
def store_lifecycle():
    bars, bar, cut = minute_bars(8, 100.0), lx.OhlcvBar(close=float("7.5")), slice(2, 6)

    def body(bars, bar, cut):
        o = lx.Ohlcv.from_bars(bars)
        len(o), o[0], o[-1], o[99], o.slice(cut), o.head(3), o.tail(3)
        o.push(bar)
        o.pop(), o.shift()
        o.ref().push_many(bars)
    return body, (bars, bar, cut)


@loop("stores", 50_000)
def store_sorting_resampling_columns():
    bars, tf, tf_ticks = minute_bars(12, 100.0), lx.Timeframe.Minutes(5), lx.Timeframe.Ticks(3)
    other, yes = lx.Ohlcv.from_bars(minute_bars(3, 50.0)), np.bool_(True)

    def body(bars, tf, tf_ticks, other, yes):
        o = lx.Ohlcv.from_bars(bars)
        o.sort(False)
        o.reverse()
        o.sort(yes)
        o.resample(tf, False).bars, o.resample(tf, yes).close, o.resample(tf_ticks, False).volume
        o.timeframe = tf
        o.timeframe, o.open_time, o.close_time, o.open, o.high, o.low, o.close, o.volume, o.bars
        o.sanity_check()
        o.extend(other)
        o.extend(o.copy())
        list(o)
        o.clear()
    return body, (bars, tf, tf_ticks, other, yes)


@loop("stores", 20_000)
def store_from_columns():
    closes = [float(i) for i in range(10)]
    table = SimpleNamespace(open=closes, high=closes, low=closes, close=closes, volume=closes,
                            time=[T0 + timedelta(minutes=i) for i in range(10)], close_time=None)

    def body(table, closes):
        o = lx.Ohlcv.from_pandas(table)
        o.close
    return body, (table, closes)


@loop("stores", 3_000)
def store_through_pandas():
    o = lx.Ohlcv.from_bars(minute_bars(10, 100.0))

    def body(o):
        lx.Ohlcv.from_pandas(o.to_pandas()).close
    return body, (o,)


@loop("stores", 20_000)
def failing_store_calls():
    o, text, huge = lx.Ohlcv.from_bars(minute_bars(4, 10.0)), "".join(["a", "b"]), 2 ** 70

    class Refusing(list):
        def __iter__(self):
            yield self[0]
            raise KeyError("refused")
    partly = Refusing([lx.OhlcvBar(close=1.0), 2])

    def body(o, text, huge, partly):
        refuses(o.push, text)
        refuses(o.push_many, [o[0], text])
        refuses(o.push_many, text)
        refuses(o.push_many, partly)
        refuses(o.slice, slice(None, None, -1))
        refuses(o.slice, slice(0, 2, 0))  # the interpreter's ValueError as the cause
        refuses(o.slice, text)
        refuses(o.__getitem__, text)
        refuses(o.__getitem__, huge)
        refuses(o.head, -1)
        refuses(o.resample, text, False)
        refuses(o.sort, text)
        refuses(o.extend, o)  # a changing method given its own store
        refuses(setattr, o, "timeframe", text)
        refuses(lx.Ohlcv.from_bars, [o[0], None])
        refuses(lx.Ohlcv.from_pandas, SimpleNamespace(open=text))
    return body, (o, text, huge, partly)


# ---- contexts

@loop("contexts", 100_000)
def context_lifecycle():
    store, sym, skip = lx.Ohlcv.from_bars(minute_bars(4, 100.0)), lx.Sym.BTC_USD(), lx.CtxSkip.bars(2)

    def body(store, sym, skip):
        c = lx.Ctx(store, sym)
        for _ in c:
            c.bar, c.bar_index
        c.reset()
        c.next()
        c.skip(skip)
        c.copy().next(), c.ref().bar_index, c.is_initialized, c.sym, c.ohlcv, len(c)
        refuses(lambda: lx.Ctx().bar)
        refuses(c.skip, sym)
        refuses(lx.Ctx, sym)
        refuses(lx.Backtest, c, sym)
    return body, (store, sym, skip)


# ---- indicators: next and collect of every class, settings given where they take a value

def indicator_arguments(cls):
    """The keyword arguments of one `next`, of one `collect` over four bars given lists, and of
    one given float arrays."""
    step, column, arrays = {}, {}, {}
    for p in params_of(cls):
        if is_input(p):
            cond = base_name(p) == "condition"
            step[p] = True if cond else float("101.25")
            column[p] = [True, None, False, True] if cond else [101.0, float("nan"), 102.5, 99.0]
            arrays[p] = column[p] if cond else np.array(column[p])
        else:
            value = next((v for v in (2, True) if accepts(cls, p, v)), None)
            if value is not None:
                step[p] = column[p] = arrays[p] = value
    return step, column, arrays


def indicator_loop(cls):
    def setup():
        store = lx.Ohlcv.from_bars(minute_bars(6, 100.0))
        step, column, arrays = indicator_arguments(cls)

        def body(store, step, column, arrays):
            ctx = lx.Ctx(store)
            ind = cls(ctx)
            ctx.next()
            ind.next(**step)
            ctx.next()
            ind.next(**step)
            ind.collect(**column)
            ctx.reset()
            ind.collect(**arrays)
            refuses(ind.next, **{k: "x" for k in step}) if step else refuses(ind.next, 1)
            refuses(cls, store)
        return body, (store, step, column, arrays)
    setup.__name__ = cls.__name__
    return setup


for _name in CLASSES:
    loop("indicators", 5_000)(indicator_loop(getattr(_lib, _name)))


# ---- backtests with trades, metrics, the summary and the export

def run_backtest(ctx, signals, capital, rfr):
    bt = lx.Backtest(ctx, initial_capital=capital, process_orders_on_close=True)
    bt.signal_list(signals)
    for t in bt.trades:
        t.to_dict(), t.entry.to_dict(), t.exit and t.exit.price, t.direction == lx.TradeDirection.Long
        int(t.direction), str(t.direction), t.direction == signals, t.is_active, t.pnl
    bt.equity_list, bt.net_equity_list, bt.pnl_list, bt.returns_list, bt.position_size, bt.open_trades
    bt.net_profit_pct, bt.gross_profit_pct, bt.gross_loss_pct, bt.win_rate, bt.profit_factor, bt.avg_trade
    bt.avg_winning_trade, bt.avg_losing_trade, bt.avg_win_loss_ratio, bt.sharpe_ratio(rfr), bt.sortino_ratio(rfr)
    return bt


SIGNALS = [lx.Signal.Long(), None, lx.Signal.Short(), lx.Signal.Size(2.0), None, lx.Signal.Close_all(),
           lx.Signal.Equity_pct(0.5), None, lx.Signal.Hold(), lx.Signal.Size(-1.0)]


@loop("backtests", 50_000)
def backtest_lifecycle():
    store, sym, capital, rfr = lx.Ohlcv.from_bars(minute_bars(12, 100.0)), lx.Sym.ETH_USD(), float("5000"), float("0.01")
    signals, offsets = list(SIGNALS), {0: lx.Signal.Long(), 3: lx.Signal.Close_all()}

    def body(store, sym, capital, rfr, signals, offsets):
        bt = run_backtest(lx.Ctx(store, sym), signals, capital, rfr)
        bt.signal_dict(offsets)
        bt.skip(lx.CtxSkip.end())
        bt.ctx.bar_index, len(bt)
        refuses(bt.signal, sym)
        refuses(bt.signal_list, [signals[0], sym])
        refuses(bt.signal_dict, {0: sym})
        refuses(bt.sharpe_ratio, sym)
    return body, (store, sym, capital, rfr, signals, offsets)


@loop("backtests", 5_000)
def backtest_summary_and_export():
    store, sym, capital, rfr = lx.Ohlcv.from_bars(minute_bars(12, 100.0)), lx.Sym.ETH_USD(), float("5000"), float("0.01")
    signals = list(SIGNALS)

    def body(store, sym, capital, rfr, signals):
        bt = run_backtest(lx.Ctx(store, sym), signals, capital, rfr)
        bt.display()  # onto /dev/null
        bt.to_pine()
    return body, (store, sym, capital, rfr, signals)


# ---- uses refused on another thread: the loop runs on a thread of its own

@loop("threads", 20_000)
def foreign_thread_calls():
    ctx = lx.Ctx(lx.Ohlcv.from_bars(minute_bars(3, 10.0)))
    bt, sma, x = lx.Backtest(ctx), _lib.Incr_fn_sma_f78799(ctx), float("2.5")

    def body(ctx, bt, sma, x):
        refuses(ctx.next)
        refuses(lambda: ctx.bar)
        refuses(bt.sharpe_ratio, x)
        refuses(sma.next, x)
        refuses(sma.collect, [x])
        refuses(lx.Backtest, ctx, x)
    return body, (ctx, bt, sma, x)


ON_THREAD = {"threads"}


# ---- the child's side

def watched(args):
    """The arguments and the items of those that are lists, tuples or dicts, less the
    interpreter's shared singletons (None, the bools, small ints), whose counts move with
    everything else."""
    out = []
    for a in args:
        out.append(a)
        if isinstance(a, (list, tuple)):
            out += [a[i] for i in range(len(a))]  # by index: some refuse iteration
        elif isinstance(a, dict):
            out += a.values()
    return [a for a in out if not (a is None or isinstance(a, bool) or (type(a) is int and -5 <= a <= 256))]


def on_a_thread(fn):
    def run(*args):
        error = run_in_thread(lambda: fn(*args)).get("error")
        if error:
            raise error
    return run


def main(group):
    """Runs the loops of a group and prints what each measured, as JSON."""
    report = os.fdopen(os.dup(1), "w")
    os.dup2(os.open(os.devnull, os.O_WRONLY), 1)  # the summary's output
    primer = np.array([1.0])
    for _ in range(200_000):  # numpy takes about 1 MiB once, after some 100,000 reads of this
        primer.__array_interface__
    results = []
    for name, rounds, setup in LOOPS[group]:
        body, args = setup()
        rounds = max(rounds // 5, 1) if SANITIZE else rounds

        def run(n):
            for _ in range(n):
                body(*args)
        if group in ON_THREAD:
            run = on_a_thread(run)
        run(min(rounds, max(rounds // 10, 1000)))  # fills the caches of the interpreter and of pandas
        gc.collect()
        refs = [sys.getrefcount(a) for a in watched(args)]
        start = resident()
        run(rounds)
        gc.collect()
        grown = resident() - start
        results.append({"name": name, "rounds": rounds, "grown": grown,
                        "refs": refs, "refs_after": [sys.getrefcount(a) for a in watched(args)]})
    json.dump(results, report)
    report.close()


@pytest.mark.parametrize("group", list(LOOPS))
def test_loop_keeps_memory_and_references(group):
    r = run_child(f"import test_leaks\ntest_leaks.main({group!r})", timeout=600)
    assert r.returncode == 0, r.stderr[-3000:]
    problems = []
    for res in json.loads(r.stdout):
        if res["refs_after"] != res["refs"]:
            problems.append(f"{res['name']}: argument references {res['refs']} -> {res['refs_after']}")
        if not SANITIZE and res["grown"] >= MIB:
            problems.append(f"{res['name']}: resident memory grew by {res['grown']} bytes in {res['rounds']} rounds")
    assert not problems, "\n".join(problems)
