"""The Ohlcv store handle: construction, reading, cutting, changing, sorting and checking."""
import math
import sys
import threading
from datetime import datetime, timedelta, timezone

import numpy as np
import pytest

import lumox_core as lx

UTC = timezone.utc


def at(h, m=0):
    return datetime(2024, 1, 2, h, m, tzinfo=UTC)


def bar(i, open_time=None):
    """Bar i: close i, opening at 10:00 + i minutes unless given."""
    t = at(10, i) if open_time is None else open_time
    return lx.OhlcvBar(open_time=t, close_time=t + timedelta(minutes=1), open=i + 0.5, high=i + 1.0, low=float(i),
                       close=float(i), volume=10.0 * i)


def closes(bars):
    return [b.close for b in bars]


@pytest.fixture
def three():
    return lx.Ohlcv.from_bars([bar(0), bar(1), bar(2)])


def test_empty_store():
    o = lx.Ohlcv()
    assert len(o) == 0 and o.timeframe.unknown
    assert o[0] is None and o[-1] is None
    assert o.pop() is None and o.shift() is None
    assert list(o) == []
    assert len(o.head(0)) == 0 and len(o.tail(5)) == 0 and len(o.slice(slice(None))) == 0
    with pytest.raises(RuntimeError, match="1"):
        o.head(1)
    assert o.sanity_check() == (False, ["ohlcv is empty", "ohlcv volume is all NaN"])


def test_class_frame():
    assert lx.Ohlcv.__text_signature__ == "()"
    assert lx.Ohlcv.slice.__text_signature__ == "($self, slice)"
    assert lx.Ohlcv.from_bars.__text_signature__ == "(bars)"
    with pytest.raises(TypeError, match=r"^Ohlcv.__new__\(\) takes 0 positional arguments but 1 was given$"):
        lx.Ohlcv(1)
    with pytest.raises(TypeError):
        type("Sub", (lx.Ohlcv,), {})


@pytest.mark.parametrize("index, expected", [(0, 0.0), (2, 2.0), (-1, 2.0), (-3, 0.0), (3, None), (-4, None),
                                             (2**31 - 1, None), (-2**31, None), (np.int64(1), 1.0)])
def test_getitem(three, index, expected):
    got = three[index]
    assert (got if got is None else got.close) == expected


@pytest.mark.parametrize("key, error, text", [
    (2**31, OverflowError, None),
    (-2**31 - 1, OverflowError, None),
    (slice(0, 1), TypeError, "argument 'index': 'slice' object cannot be interpreted as an integer"),
    ("0", TypeError, "argument 'index': "),
])
def test_getitem_refuses(three, key, error, text):
    with pytest.raises(error) as e:
        three[key]
    if text:
        assert str(e.value).startswith(text)


def test_iteration_ends_after_the_last_bar():
    o = lx.Ohlcv.from_bars([bar(0), bar(1)])
    got = list(o)
    assert len(got) == 2 and all(isinstance(b, lx.OhlcvBar) for b in got)
    assert closes(got) == [0.0, 1.0]
    assert o[2] is None
    assert [b.close for b in o] == [0.0, 1.0]


def test_columns_and_bars():
    o = lx.Ohlcv.from_bars([bar(0), lx.OhlcvBar(close=5.0)])
    assert o.open_time == [at(10), None]
    assert o.close_time == [at(10, 1), None]
    assert o.open[0] == 0.5 and math.isnan(o.open[1])
    assert o.high[0] == 1.0 and o.low[0] == 0.0 and o.close == [0.0, 5.0]
    assert o.volume[0] == 0.0 and math.isnan(o.volume[1])
    assert o.open_time[0].tzinfo is UTC
    bars = o.bars
    assert [b.close for b in bars] == [0.0, 5.0]
    bars[0].close = 99.0  # a copy: the store keeps its bar
    o.close.append(1.0)
    assert o.close == [0.0, 5.0]


def test_bars_are_copied_in_and_out():
    b = bar(0)
    o = lx.Ohlcv.from_bars([b])
    b.close = 42.0
    o.push(b)
    b.close = 43.0
    o[0].close = 44.0
    assert o.close == [0.0, 42.0]


@pytest.mark.parametrize("s, expected", [
    (slice(1, None), [1.0, 2.0]),
    (slice(0, 3, 2), [0.0, 1.0, 2.0]),  # a positive step has no effect
    (slice(None), [0.0, 1.0, 2.0]),
    (slice(-2, None), [1.0, 2.0]),
    (slice(-10, 10), [0.0, 1.0, 2.0]),
    (slice(1, 1), []),
    (slice(5, 9), []),
])
def test_slice(three, s, expected):
    assert closes(three.slice(s)) == expected


def test_slice_failures(three):
    with pytest.raises(RuntimeError, match="^Negative step is not supported$"):
        three.slice(slice(None, None, -1))
    with pytest.raises(RuntimeError, match="2.*1"):
        three.slice(slice(2, 1))
    with pytest.raises(RuntimeError, match="slice step cannot be zero") as e:
        three.slice(slice(0, 3, 0))
    assert isinstance(e.value.__cause__, ValueError)
    with pytest.raises(RuntimeError) as e:
        three.slice(slice("a", 2))
    assert isinstance(e.value.__cause__, TypeError)
    with pytest.raises(TypeError, match="^argument 'slice': 'int' object cannot be converted to 'slice'$"):
        three.slice(1)


def test_head_refuses_and_tail_clamps(three):
    assert closes(three.head(2)) == [0.0, 1.0]
    assert closes(three.head(3)) == [0.0, 1.0, 2.0]
    with pytest.raises(RuntimeError, match="5.*3"):
        three.head(5)
    assert closes(three.tail(2)) == [1.0, 2.0]
    assert closes(three.tail(5)) == [0.0, 1.0, 2.0]
    assert closes(three.tail(0)) == []
    with pytest.raises(OverflowError):
        three.tail(-1)
    with pytest.raises(OverflowError):
        three.head(2**64)
    with pytest.raises(TypeError, match="^argument 'count': "):
        three.head("1")


def test_cut_stores_keep_the_timeframe_and_are_new(three):
    three.timeframe = lx.Timeframe.Minutes(5)
    for cut in (three.slice(slice(0, 2)), three.head(1), three.tail(1)):
        assert str(cut.timeframe) == "5m"
        cut.push(bar(9))
    assert len(three) == 3
    assert lx.Ohlcv.from_bars([bar(0)]).timeframe.unknown


def test_timeframe_setter(three):
    three.timeframe = lx.Timeframe.Hours(4)
    assert repr(three.timeframe) == "Hours(4)" and closes(three) == [0.0, 1.0, 2.0]
    with pytest.raises(TypeError, match="^argument 'timeframe': 'int' object cannot be converted to 'Timeframe'$"):
        three.timeframe = 1
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del three.timeframe
    assert repr(three.timeframe) == "Hours(4)"


def test_copy_and_ref_share_the_store(three):
    for other in (three.copy(), three.ref()):
        other.push(bar(7))
    assert closes(three)[-2:] == [7.0, 7.0]
    other.timeframe = lx.Timeframe.Days(1)
    assert str(three.timeframe) == "1D"


def test_extend():
    o = lx.Ohlcv.from_bars([bar(0), bar(1)])
    o.timeframe = lx.Timeframe.Minutes(1)
    o.extend(o.ref())
    assert closes(o) == [0.0, 1.0, 0.0, 1.0]
    o.extend(lx.Ohlcv.from_bars([bar(5)]))
    assert closes(o) == [0.0, 1.0, 0.0, 1.0, 5.0]
    with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
        o.extend(o)
    with pytest.raises(TypeError, match="^argument 'other': 'list' object cannot be converted to 'Ohlcv'$"):
        o.extend([bar(1)])
    assert len(o) == 5 and str(o.timeframe) == "1m"


def test_push_and_push_many():
    o = lx.Ohlcv()
    o.push(bar(0))
    o.push_many([bar(1), bar(2)])
    o.push_many((bar(3),))
    assert closes(o) == [0.0, 1.0, 2.0, 3.0]
    with pytest.raises(TypeError, match="^argument 'bar': 'int' object cannot be converted to 'OhlcvBar'$"):
        o.push(1)
    with pytest.raises(TypeError, match="^argument 'bars': 'int' object cannot be converted to 'OhlcvBar'$"):
        o.push_many([bar(4), 1])
    with pytest.raises(TypeError, match="^argument 'bars': .*str"):
        o.push_many("ab")
    with pytest.raises(TypeError, match="^argument 'bars': 'generator' object cannot be converted to 'Sequence'$"):
        o.push_many(bar(i) for i in range(2))
    assert len(o) == 4


def test_push_many_borrows_before_converting():
    o = lx.Ohlcv()

    class Peeking:
        """A sequence whose iteration reads the store it is pushed into."""
        def __len__(self):
            return 1

        def __getitem__(self, i):
            if i:
                raise IndexError
            len(o)
            return bar(0)

    assert len(lx.Ohlcv.from_bars(Peeking())) == 1  # from_bars borrows nothing
    with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
        o.push_many(Peeking())
    assert len(o) == 0


def test_pop_shift_clear_reverse():
    o = lx.Ohlcv.from_bars([bar(i) for i in range(5)])
    o.timeframe = lx.Timeframe.Seconds(1)
    assert o.pop().close == 4.0
    assert o.shift().close == 0.0
    assert closes(o) == [1.0, 2.0, 3.0]
    o.reverse()
    assert closes(o) == [3.0, 2.0, 1.0]
    o.clear()
    assert len(o) == 0 and str(o.timeframe) == "1s"


@pytest.mark.parametrize("ascending, expected", [(True, [None, at(10), at(11)]), (False, [at(11), at(10), None]),
                                                 (np.bool_(True), [None, at(10), at(11)])])
def test_sort(ascending, expected):
    o = lx.Ohlcv.from_bars([bar(1, at(11)), lx.OhlcvBar(), bar(2, at(10))])
    o.sort(ascending)
    assert o.open_time == expected


def test_sort_many_and_refuses_ints():
    o = lx.Ohlcv.from_bars([bar(0, at(10, (7 * i) % 60)) for i in range(60)])
    o.sort(True)
    assert o.open_time == sorted(o.open_time)
    with pytest.raises(TypeError, match="^argument 'ascending': 'int' object cannot be converted to 'bool'$"):
        o.sort(1)


def test_sanity_check():
    assert lx.Ohlcv.from_bars([bar(1), bar(2)]).sanity_check() == (True, [])
    assert lx.Ohlcv.from_bars([lx.OhlcvBar()]).sanity_check() == (False, [
        "ohlcv volume is all NaN",
        "bar[0 | None | None]: close_time <= open_time, open is NaN, high is NaN, low is NaN, close is NaN",
    ])
    late = bar(2, at(10, 0) + timedelta(seconds=30))
    late.volume = math.nan
    ok, texts = lx.Ohlcv.from_bars([bar(1, at(10)), late]).sanity_check()
    assert not ok
    assert texts == ["bar[1 | Some(2024-01-02T10:00:30Z) | Some(2024-01-02T10:01:30Z)]: "
                     "open_time < prev_bar.close_time, volume is NaN"]


T10, T1001 = "Some(2024-01-02T10:00:00Z)", "Some(2024-01-02T10:01:00Z)"


@pytest.mark.parametrize("bars, texts", [
    ([bar(1, at(10)), bar(2, at(10))],  # the same open time twice
     [f"bar[1 | {T10} | {T1001}]: open_time < prev_bar.close_time, close_time <= prev_bar.close_time, "
      "open_time <= prev_bar.open_time"]),
    ([lx.OhlcvBar(open_time=at(10), open=1, high=1, low=1, close=1, volume=1)],
     [f"bar[0 | {T10} | None]: close_time <= open_time"]),
    ([lx.OhlcvBar(close_time=at(10), open=1, high=1, low=1, close=1, volume=1)], []),
    ([bar(1, at(10)), lx.OhlcvBar(open_time=at(11), close_time=at(12), open=1, high=1, close=1)],
     ["bar[1 | Some(2024-01-02T11:00:00Z) | Some(2024-01-02T12:00:00Z)]: low is NaN, volume is NaN"]),
])
def test_sanity_check_problems(bars, texts):
    assert lx.Ohlcv.from_bars(bars).sanity_check() == (not texts, texts)


def test_handles_on_threads_push_and_read():
    store = lx.Ohlcv()
    threads, per_thread, errors = 6, 400, []

    def work(k, handle):
        try:
            for i in range(per_thread):
                handle.push(lx.OhlcvBar(close=float(k * per_thread + i), volume=1.0))
                last = handle[-1]
                assert last is not None and len(handle) >= 1
                if i % 50 == 0:
                    assert len(handle.close) >= i and handle.sanity_check()[0] in (True, False)
            handle.push_many([lx.OhlcvBar(close=-1.0)])
            handle.extend(lx.Ohlcv.from_bars([lx.OhlcvBar(close=-2.0)]))
        except Exception as e:  # pragma: no cover - reported below
            errors.append(e)

    old = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    try:
        workers = [threading.Thread(target=work, args=(k, store.ref())) for k in range(threads)]
        for w in workers:
            w.start()
        for w in workers:
            w.join()
    finally:
        sys.setswitchinterval(old)
    assert errors == []
    got = store.close
    assert len(got) == threads * (per_thread + 2)
    assert sorted(c for c in got if c >= 0) == [float(i) for i in range(threads * per_thread)]
    assert got.count(-1.0) == threads and got.count(-2.0) == threads
