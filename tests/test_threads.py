"""Threads on one store: several threads push, pop, read, slice, sort, resample and walk it, each
through its own handle, in a child process with a time limit. No bar may be lost, duplicated or
torn, and no thread may hang. A store changed while a call runs Python code, and the release
of every thread-bound object on another thread. (Their use from another thread is refused as a
failing call in test_failed_calls.)"""
import sys
import threading
from datetime import datetime, timedelta, timezone

import pytest

import _lib
import lumox_core as lx
from child import run_child
from indicator_support import CLASSES
from thread_support import run_in_thread

T0 = datetime(2024, 1, 2, tzinfo=timezone.utc)
FIRST = 200       # bars in the store before the threads start
PUSHERS = 3
PER_PUSHER = 600  # bars each pusher adds
ROUNDS = 300      # rounds of the other threads


def bar(k):
    """Bar k: every field follows from k, so a bar put together from two is seen at once."""
    t = T0 + timedelta(seconds=k)
    return lx.OhlcvBar(open_time=t, close_time=t + timedelta(seconds=1), open=float(k), high=k + 0.5, low=k - 0.5,
                       close=k + 0.25, volume=k + 1.0)


def key(b):
    """The k of an intact bar k; AssertionError for any other bar."""
    k = int(b.open)
    t = T0 + timedelta(seconds=k)
    fields = (b.open_time, b.close_time, b.open, b.high, b.low, b.close, b.volume)
    assert fields == (t, t + timedelta(seconds=1), float(k), k + 0.5, k - 0.5, k + 0.25, k + 1.0), f"torn: {b}"
    return k


def distinct_keys(bars):
    keys = [key(b) for b in bars]
    assert len(keys) == len(set(keys)), "a bar twice in one read"
    return keys


def pusher(h, n):
    keys = range(FIRST + n * PER_PUSHER, FIRST + (n + 1) * PER_PUSHER)
    for i in range(0, PER_PUSHER, 6):
        batch = keys[i:i + 6]
        h.push(bar(batch[0]))
        h.push_many([bar(k) for k in batch[1:3]])
        h.extend(lx.Ohlcv.from_bars([bar(k) for k in batch[3:]]))


def popper(h, popped):
    for i in range(ROUNDS):
        b = h.pop() if i % 2 else h.shift()
        if b is not None:
            popped.append(key(b))


def reader(h):
    for i in range(ROUNDS):
        n = len(h)
        for b in (h[0], h[-1], h[n // 2], h[-(n // 3) - 1]):
            if b is not None:
                key(b)
        distinct_keys(h.slice(slice(n // 2, n // 2 + 20)).bars)
        distinct_keys(h.tail(5).bars)
        if i % 20 == 0:  # whole reads
            distinct_keys(h.bars)
            assert len(h.close) == len(set(h.close))
            distinct_keys(list(h))


def sorter(h):
    for i in range(ROUNDS):
        h.sort(i % 3 != 0)
        if i % 5 == 0:
            h.reverse()
        distinct_keys(h.head(min(len(h), 4)).bars)


def resampler(h):
    for i in range(ROUNDS):
        h.resample(lx.Timeframe.Ticks(3), False)
        h.resample(lx.Timeframe.Minutes(1), True)
        if i % 20 == 0:
            distinct_keys(h.resample(lx.Timeframe.Ticks(1), False).bars)
            assert all(b.high >= b.low for b in h.resample(lx.Timeframe.Ticks(3), False).bars)


def walker(h):
    """A context, an indicator and a backtest of this thread over the shared store."""
    for _ in range(ROUNDS // 10):
        ctx = lx.Ctx(h)
        sma = _lib.Incr_fn_sma_f78799(lx.Ctx(h))
        for _ in ctx:
            try:
                key(ctx.bar)
            except RuntimeError as e:  # the store shrank after the cursor moved
                assert str(e).startswith("No bar at the cursor"), e
        sma.collect(h.close, 3)
        lx.Backtest(lx.Ctx(h)).signal_list([lx.Signal.Long(), None, lx.Signal.Close_all()])


def scenario():
    store = lx.Ohlcv.from_bars([bar(k) for k in range(FIRST)])
    popped, errors = [], []
    jobs = [(pusher, n) for n in range(PUSHERS)] + [(popper, popped)] * 2 + [(reader,)] * 2
    jobs += [(sorter,), (resampler,), (walker,), (walker,)]
    start = threading.Barrier(len(jobs))

    def run(fn, *args, handle):
        start.wait()
        try:
            fn(handle, *args)
        except BaseException as e:
            errors.append(f"{fn.__name__}: {e!r}")

    sys.setswitchinterval(1e-5)
    threads = [threading.Thread(target=run, args=job, kwargs={"handle": store.ref()}) for job in jobs]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors, errors
    left = distinct_keys(store.bars)
    assert len(popped) == len(set(popped)), "a bar popped twice"
    assert sorted(left + popped) == list(range(FIRST + PUSHERS * PER_PUSHER)), "a bar lost or duplicated"
    print(len(left), len(popped))


def test_threads_share_one_store_through_their_handles():
    r = run_child("import faulthandler, test_threads\nfaulthandler.dump_traceback_later(100, exit=True)\n"
                  "test_threads.scenario()", timeout=120)
    assert r.returncode == 0, r.stderr[-4000:]
    left, popped = map(int, r.stdout.split())
    assert popped > 0 and left > 0


class Popping:
    """A slice bound whose __index__ pops a bar, as another thread may while Python code runs."""

    def __init__(self, handle, value):
        self.handle, self.value = handle, value

    def __index__(self):
        self.handle.pop()
        return self.value


def test_a_slice_reads_the_bar_count_after_its_bounds():
    store = lx.Ohlcv.from_bars([bar(k) for k in range(6)])
    cut = store.slice(slice(1, Popping(store.ref(), 100)))
    assert [key(b) for b in cut.bars] == [1, 2, 3, 4]
    cut = store.slice(slice(Popping(store.ref(), -2), None))
    assert [key(b) for b in cut.bars] == [2, 3]


THREAD_BOUND = [("lumox_core::ctx_py::PyCtx", lambda ctx: ctx.ref()),
                ("lumox_core::backtest_py::PyBacktest", lx.Backtest)]
THREAD_BOUND += [(f"lumox::lib::{name}", getattr(_lib, name)) for name in CLASSES]


@pytest.mark.parametrize("path, make", THREAD_BOUND, ids=[p.rsplit("::", 1)[1] for p, _ in THREAD_BOUND])
def test_release_on_another_thread_is_reported_and_keeps_the_context(path, make, monkeypatch):
    reports = []
    monkeypatch.setattr("sys.unraisablehook", lambda u: reports.append((type(u.exc_value), str(u.exc_value))))
    ctx = lx.Ctx(lx.Ohlcv.from_bars([bar(k) for k in range(3)]))
    holder = [make(ctx)]
    run_in_thread(holder.clear)
    assert reports == [(RuntimeError, f"{path} is unsendable, but is being dropped on another thread")]
    assert ctx.next() == 0 and key(ctx.bar) == 0
