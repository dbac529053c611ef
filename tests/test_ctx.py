"""The bar context: cursor rule, iteration, skip targets, shared and copied cells, and the
binding of a context to the thread that made it."""
from datetime import datetime, timedelta, timezone

import pytest

import lumox_core as lx
from thread_support import run_in_thread

UTC = timezone.utc
CtxSkip = lx.CtxSkip


def at(h, m=0):
    return datetime(2024, 1, 2, h, m, tzinfo=UTC)


def store(n):
    return lx.Ohlcv.from_bars([lx.OhlcvBar(open_time=at(10, i), close=float(i)) for i in range(n)])


def on_bar(n, k):
    """A context over n bars advanced onto bar k."""
    ctx = lx.Ctx(store(n))
    for _ in range(k + 1):
        ctx.next()
    return ctx



def test_next_walks_then_reports_the_end():
    ctx = lx.Ctx(store(3))
    assert (ctx.bar_index, ctx.is_initialized, ctx.bar.close) == (0, False, 0.0)
    assert [ctx.next() for _ in range(4)] == [0, 1, 2, None]
    assert (ctx.bar_index, ctx.is_initialized, ctx.bar.close) == (2, True, 2.0)


def test_iteration():
    ctx = lx.Ctx(store(3))
    assert iter(ctx) is ctx
    assert list(ctx) == [0, 1, 2]
    assert list(ctx) == []
    with pytest.raises(StopIteration, match="^No more items$"):
        next(ctx)
    ctx.reset()
    assert (ctx.bar_index, ctx.is_initialized) == (0, False)
    assert list(ctx) == [0, 1, 2]


def test_empty_context_follows_its_store():
    ctx = lx.Ctx()
    assert len(ctx) == 0 and ctx.next() is None and ctx.sym.kind.__str__() == "unknown"
    with pytest.raises(RuntimeError):
        ctx.bar
    ctx.skip(CtxSkip.bar_index(5))  # no last bar: the cursor stays
    assert ctx.bar_index == 0
    ctx.ohlcv.push(lx.OhlcvBar(close=1.0))
    assert len(ctx) == 1 and ctx.next() == 0 and ctx.bar.close == 1.0


@pytest.mark.parametrize("start, skip, index, following", [
    (0, CtxSkip.end(), 4, None),
    (1, CtxSkip.bars(2), 3, 4),
    (1, CtxSkip.bars(100), 4, None),
    (1, CtxSkip.bars(2**64 - 1), 4, None),  # saturates, then clamps
    (3, CtxSkip.bar_index(0), 0, 1),  # backwards, nothing replayed
    (0, CtxSkip.bar_index(9), 4, None),
    (0, CtxSkip.open_time_eq(at(10, 2)), 2, 3),
    (0, CtxSkip.open_time_eq(at(10, 2) + timedelta(seconds=1)), 4, None),  # none: the last bar
    (0, CtxSkip.open_time_geq(at(10, 2) + timedelta(seconds=1)), 3, 4),
    (0, CtxSkip.open_time_geq(at(11)), 4, None),
])
def test_skip(start, skip, index, following):
    ctx = on_bar(5, start)
    ctx.skip(skip)
    assert (ctx.bar_index, ctx.is_initialized, ctx.bar.close) == (index, True, float(index))
    assert ctx.next() == following


def test_skip_before_the_first_bar_keeps_it_uninitialized():
    ctx = lx.Ctx(store(5))
    ctx.skip(CtxSkip.bar_index(3))
    assert (ctx.bar_index, ctx.is_initialized, ctx.bar.close) == (3, False, 3.0)
    assert ctx.next() == 0


def test_open_time_geq_takes_store_order():
    o = lx.Ohlcv.from_bars([lx.OhlcvBar(close=0.0), lx.OhlcvBar(open_time=at(10), close=1.0),
                            lx.OhlcvBar(open_time=at(9), close=2.0), lx.OhlcvBar(open_time=at(11), close=3.0)])
    ctx = lx.Ctx(o)
    ctx.skip(CtxSkip.open_time_geq(at(9, 30)))
    assert ctx.bar_index == 1
    ctx.skip(CtxSkip.open_time_eq(at(9)))
    assert ctx.bar_index == 2


def test_ref_shares_the_cursor_and_copy_does_not():
    ctx = on_bar(5, 1)
    ref, copy = ctx.ref(), ctx.copy()
    assert (copy.bar_index, copy.is_initialized) == (1, True)
    ref.next()
    assert ctx.bar_index == 2 and copy.bar_index == 1
    copy.reset()
    assert ctx.bar_index == 2
    ctx.ohlcv.push(lx.OhlcvBar(close=5.0))  # the bars are shared by all three
    assert len(copy) == len(ref) == 6


def test_ctx_shares_the_given_store():
    o = store(2)
    ctx = lx.Ctx(o)
    o.push(lx.OhlcvBar(close=2.0))
    assert len(ctx) == 3
    ctx.ohlcv.push(lx.OhlcvBar(close=3.0))
    assert o.close[-1] == 3.0


def test_sym_is_copied_in_and_out():
    sym = lx.Sym.BTC_USD()
    ctx = lx.Ctx(store(1), sym)
    sym.ticker = "CHANGED"
    got = ctx.sym
    got.ticker = "ALSO"
    assert ctx.sym.ticker == lx.Sym.BTC_USD().ticker
    assert lx.Ctx(sym=lx.Sym.ETH_USD()).sym.ticker == lx.Sym.ETH_USD().ticker


def test_store_shrunk_below_the_cursor():
    ctx = on_bar(3, 2)
    ctx.ohlcv.pop()
    with pytest.raises(RuntimeError):
        ctx.bar
    assert ctx.next() is None and ctx.bar_index == 2


def test_argument_errors():
    with pytest.raises(TypeError, match="^argument 'ohlcv': 'int' object cannot be converted to 'Ohlcv'$"):
        lx.Ctx(ohlcv=1)
    with pytest.raises(TypeError, match="^argument 'sym': 'Ohlcv' object cannot be converted to 'Sym'$"):
        lx.Ctx(lx.Ohlcv(), lx.Ohlcv())
    with pytest.raises(TypeError, match=r"^Ctx.__new__\(\) takes from 0 to 2 positional arguments but 3 were given$"):
        lx.Ctx(None, None, None)
    ctx = on_bar(3, 1)
    with pytest.raises(TypeError, match="^argument 'skip': 'int' object cannot be converted to 'CtxSkip'$"):
        ctx.skip(2)
    assert ctx.bar_index == 1
    assert lx.Ctx.__text_signature__ == "(ohlcv=None, sym=None)"
    assert lx.Ctx.skip.__text_signature__ == "($self, skip)"


def test_ctx_skip_constructors():
    with pytest.raises(TypeError, match="^No constructor defined for CtxSkip$"):
        CtxSkip()
    with pytest.raises(OverflowError):
        CtxSkip.bars(-1)
    with pytest.raises(OverflowError):
        CtxSkip.bar_index(2**64)
    with pytest.raises(TypeError, match="^argument 'open_time': expected a datetime with non-None tzinfo$"):
        CtxSkip.open_time_eq(datetime(2024, 1, 1))
    with pytest.raises(ValueError, match="^expected datetime.timezone.utc$"):
        CtxSkip.open_time_geq(datetime(2024, 1, 1, tzinfo=timezone(timedelta(hours=1))))
    with pytest.raises(TypeError, match="^argument 'open_time': 'int' object cannot be converted to "):
        CtxSkip.open_time_geq(1)
    assert CtxSkip.bars.__text_signature__ == "(bars)"


UNSENDABLE = "^lumox_core::ctx_py::PyCtx is unsendable, but sent to another thread$"


@pytest.mark.parametrize("use", [
    lambda c: c.next(), lambda c: next(c), lambda c: iter(c), lambda c: len(c), lambda c: c.reset(),
    lambda c: c.skip(CtxSkip.end()), lambda c: c.copy(), lambda c: c.ref(), lambda c: c.bar_index,
    lambda c: c.is_initialized, lambda c: c.bar, lambda c: c.sym, lambda c: c.ohlcv,
])
def test_use_from_another_thread_is_refused(use):
    ctx = on_bar(4, 1)
    out = run_in_thread(lambda: use(ctx))
    assert isinstance(out.get("error"), RuntimeError)
    with pytest.raises(RuntimeError, match=UNSENDABLE):
        raise out["error"]
    assert (ctx.bar_index, ctx.is_initialized) == (1, True)


def test_context_made_on_a_thread_belongs_to_it(monkeypatch):
    reports = []
    monkeypatch.setattr("sys.unraisablehook", lambda u: reports.append(str(u.exc_value)))
    out = run_in_thread(lambda: (lambda c: [c, c.next(), c.ref()])(lx.Ctx(store(2))))
    ctx, first, ref = out.pop("value")
    assert first == 0
    with pytest.raises(RuntimeError, match=UNSENDABLE):
        ctx.next()
    with pytest.raises(RuntimeError, match=UNSENDABLE):
        ref.bar_index
    del ctx, ref  # dropped here, off their owner thread
    assert reports == ["lumox_core::ctx_py::PyCtx is unsendable, but is being dropped on another thread"] * 2


def test_drop_on_another_thread_is_reported_and_keeps_the_cell(monkeypatch):
    reports = []
    monkeypatch.setattr("sys.unraisablehook", lambda u: reports.append(u.exc_value))
    holder = [on_bar(3, 0)]
    ref = holder[0].ref()
    run_in_thread(holder.clear)  # the last reference to that object goes on the other thread
    assert len(reports) == 1 and isinstance(reports[0], RuntimeError)
    assert str(reports[0]) == "lumox_core::ctx_py::PyCtx is unsendable, but is being dropped on another thread"
    assert ref.next() == 1 and ref.bar.close == 1.0 and len(ref.ohlcv) == 3
