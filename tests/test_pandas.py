"""pandas import and export: columns read by attribute, zipped into bars, and handed back to
pandas.DataFrame as one dict of seven lists."""
import math
import warnings
import sys
from datetime import datetime, timedelta, timezone
from types import SimpleNamespace

import numpy as np
import pandas as pd
import pytest

import lumox_core as lx

UTC = timezone.utc
COLUMNS = ["open_time", "close_time", "open", "high", "low", "close", "volume"]


def at(h, m=0, us=0):
    return datetime(2024, 1, 2, h, m, 0, us, tzinfo=UTC)


def rows(o):
    return [tuple(b.to_dict().values()) for b in o]


def sample():
    return lx.Ohlcv.from_bars([
        lx.OhlcvBar(open_time=at(10, i, 123_456 * i), close_time=at(10, i + 1), open=1.0 + i, high=2.0 + i,
                    low=0.5 + i, close=1.5 + i, volume=100.0 * i) for i in range(4)])


def test_round_trip():
    o = sample()
    df = o.to_pandas()
    assert list(df.columns) == COLUMNS and len(df) == 4
    back = lx.Ohlcv.from_pandas(df)
    assert rows(back) == rows(o)
    assert back.timeframe.unknown


def test_to_pandas_calls_dataframe_with_one_dict(monkeypatch):
    calls = []
    monkeypatch.setattr(pd, "DataFrame", lambda *args, **kwargs: calls.append((args, kwargs)) or "frame")
    o = lx.Ohlcv.from_bars([lx.OhlcvBar(close=1.0)])
    assert o.to_pandas() == "frame"
    ((args, kwargs),) = calls
    assert kwargs == {} and len(args) == 1 and list(args[0]) == COLUMNS
    columns = args[0]
    assert columns["open_time"] == [None] and columns["close_time"] == [None] and columns["close"] == [1.0]
    assert all(type(v) is list for v in columns.values()) and math.isnan(columns["volume"][0])
    calls.clear()
    lx.Ohlcv().to_pandas()
    assert calls[0][0][0] == {name: [] for name in COLUMNS}


def test_to_pandas_holds_its_borrow_while_pandas_runs(monkeypatch):
    o = sample()
    monkeypatch.setattr(pd, "DataFrame", lambda columns: o.clear())
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        o.to_pandas()
    assert len(o) == 4


def test_to_pandas_without_pandas(monkeypatch):
    monkeypatch.setitem(sys.modules, "pandas", None)
    with pytest.raises(ModuleNotFoundError):
        sample().to_pandas()
    assert lx.Ohlcv.from_pandas(SimpleNamespace(close=[1.0])).close == [1.0]  # import needs no pandas


def test_frame_with_tz_aware_columns():
    times = pd.date_range(at(9), periods=3, freq="h")
    df = pd.DataFrame({"open_time": times, "close": [1.0, 2.0, math.nan], "volume": [1, 2, 3]})
    o = lx.Ohlcv.from_pandas(df)
    assert o.open_time == [at(9), at(10), at(11)] and o.close_time == [None] * 3
    assert o.close[:2] == [1.0, 2.0] and math.isnan(o.close[2]) and o.volume == [1.0, 2.0, 3.0]
    assert math.isnan(o.open[0])


def test_absent_columns():
    o = lx.Ohlcv.from_pandas(object())
    assert len(o) == 0 and o.timeframe.unknown
    o = lx.Ohlcv.from_pandas(SimpleNamespace(close=[1.0, 2.0], volume=[3.0, 4.0]))
    assert o.close == [1.0, 2.0] and o.open_time == [None, None] and all(math.isnan(x) for x in o.high)


def test_time_column_fallback():
    o = lx.Ohlcv.from_pandas(SimpleNamespace(time=[at(1), at(2)]))
    assert o.open_time == o.close_time == [at(1), at(2)]
    o = lx.Ohlcv.from_pandas(SimpleNamespace(open_time=None, time=[at(1)]))  # present but None: no fallback
    assert o.open_time == [None] and o.close_time == [at(1)]
    o = lx.Ohlcv.from_pandas(SimpleNamespace(open_time=[at(3)], close_time=[at(4)], time=[at(1), at(2)]))
    assert o.open_time == [at(3)] and o.close_time == [at(4)]


def test_attributes_are_read_in_order_twice_each():
    seen = []

    class Frame:
        def __getattr__(self, name):
            seen.append(name)
            if name in ("open_time", "volume"):
                raise AttributeError(name)
            return [at(5)] if name.endswith("time") else [1.0]

    o = lx.Ohlcv.from_pandas(Frame())
    assert seen == ["open", "open", "high", "high", "low", "low", "close", "close", "volume",
                    "open_time", "time", "time", "close_time", "close_time"]
    assert o.open_time == [at(5)] and o.close_time == [at(5)]


def test_lookup_errors_other_than_attribute_error_are_raised():
    class Frame:
        @property
        def high(self):
            raise ValueError("broken column")

    with pytest.raises(ValueError, match="^broken column$"):
        lx.Ohlcv.from_pandas(Frame())


@pytest.mark.parametrize("columns, error, text", [
    ({"open_time": [at(1)] * 3, "close": [1.0, 2.0]}, RuntimeError, "'close'"),
    ({"open": [1.0, 2.0], "high": [1.0], "low": [1.0, 2.0, 3.0]}, RuntimeError, "'high'"),
    ({"open_time": [datetime(2024, 1, 1)]}, TypeError, "^expected a datetime with non-None tzinfo$"),
    ({"close_time": [datetime(2024, 1, 1, tzinfo=timezone(timedelta(hours=2)))]}, ValueError,
     "^expected datetime.timezone.utc$"),
    ({"open_time": [None]}, TypeError, "^'NoneType' object cannot be converted to 'datetime'$"),
    ({"close": [1.0, None]}, TypeError, "NoneType"),
    ({"close": "1.0"}, TypeError, "str"),
    ({"volume": 5.0}, TypeError, "^'float' object cannot be converted to 'Sequence'$"),
])
def test_import_failures(columns, error, text):
    with pytest.raises(error, match=text) as e:
        lx.Ohlcv.from_pandas(SimpleNamespace(**columns))
    assert not str(e.value).startswith("argument")


def element_path(df):
    """The same columns as plain lists of their elements, which the import converts one by one."""
    return SimpleNamespace(**{name: list(df[name]) for name in df.columns})


TICKS_NS = [-1, 0, 1, 999, 1_500_000_123, -10**12 - 7, 1_704_067_200_123_456_789]


def no_series_iteration(monkeypatch):
    def refuse(self):
        raise AssertionError("iterated")
    monkeypatch.setattr(pd.Series, "__iter__", refuse)


@pytest.mark.parametrize("unit", ["s", "ms", "us", "ns"])
def test_utc_time_columns_of_every_unit_read_as_their_elements(unit, monkeypatch):
    times = pd.Series(np.array(TICKS_NS, dtype="datetime64[ns]")).dt.tz_localize("UTC").dt.as_unit(unit)
    df = pd.DataFrame({"open_time": times, "close_time": times[::-1].reset_index(drop=True),
                       "close": np.arange(len(times), dtype=np.float64)})
    expected = str(lx.Ohlcv.from_pandas(element_path(df)).bars)  # bar texts show nanoseconds
    no_series_iteration(monkeypatch)  # read through the arrays
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert str(lx.Ohlcv.from_pandas(df).bars) == expected


@pytest.mark.parametrize("times, error, text", [
    (pd.Series(pd.to_datetime(["2024-01-01", None], utc=True)), TypeError, "non-None tzinfo"),  # NaT
    (pd.Series(pd.date_range("2024-01-01", periods=2, freq="h")), TypeError, "non-None tzinfo"),
    (pd.Series(pd.date_range("2024-01-01", periods=2, freq="h", tz="Europe/Paris")), ValueError,
     "^expected datetime.timezone.utc$"),
    (pd.Series([at(1), None], dtype=object), TypeError, "NoneType"),
])
def test_unusual_time_columns_fail_as_their_elements(times, error, text):
    df = pd.DataFrame({"open_time": times})
    for source in (df, element_path(df)):
        with pytest.raises(error, match=text):
            lx.Ohlcv.from_pandas(source)


def test_float_columns_read_through_arrays_as_their_elements(monkeypatch):
    grid = np.arange(12, dtype=np.float64).reshape(4, 3) * 0.1
    grid[1, 2] = np.nan
    df = pd.DataFrame(grid, columns=["open", "high", "close"])  # columns may be strided views of one block
    df["low"] = grid[::-1, 0]  # a reversed array
    expected = str(lx.Ohlcv.from_pandas(element_path(df)).bars)
    with monkeypatch.context() as m:
        no_series_iteration(m)
        assert str(lx.Ohlcv.from_pandas(df).bars) == expected
    df["volume"] = np.array([1, 2, 3, 2**53 + 1], dtype=np.int64)  # not float64: element by element
    assert str(lx.Ohlcv.from_pandas(df).bars) == str(lx.Ohlcv.from_pandas(element_path(df)).bars)
    assert lx.Ohlcv.from_pandas(SimpleNamespace(close=grid[:, 1])).close == list(grid[:, 1])
    with pytest.raises(TypeError, match="NoneType"):
        lx.Ohlcv.from_pandas(pd.DataFrame({"close": pd.Series([1.0, None], dtype=object)}))
