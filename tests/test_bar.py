"""OhlcvBar: construction, fields, times at the boundary, merge, dict and text forms."""
import math
import re
from datetime import date, datetime, timedelta, timezone, tzinfo
from types import SimpleNamespace

import pytest

import lumox_core as lx
from lumox_core import OhlcvBar

UTC = timezone.utc
FIELDS = ["open_time", "close_time", "open", "high", "low", "close", "volume"]
TIME_FIELDS = FIELDS[:2]
NUMBER_FIELDS = FIELDS[2:]
EMPTY_TEXT = ("OhlcvBar { open_time: None, close_time: None, open: NaN, high: NaN, low: NaN, close: NaN, "
              "volume: NaN }")


def exact(message):
    return "^" + re.escape(message) + "$"


def at(hour, minute=0, second=0, microsecond=0):
    return datetime(2024, 1, 2, hour, minute, second, microsecond, tzinfo=UTC)


def values(bar):
    """The seven fields, with NaN replaced by None so that tuples compare."""
    return tuple(None if isinstance(v, float) and math.isnan(v) else v for v in (getattr(bar, f) for f in FIELDS))


class Real:
    def __float__(self):
        return 4.5


class FixedZero(tzinfo):
    """A zone with offset zero that does not compare equal to timezone.utc."""

    def utcoffset(self, dt):
        return timedelta(0)


class MyDatetime(datetime):
    pass


def test_empty_bar():
    bar = OhlcvBar()
    assert values(bar) == (None,) * 7
    assert str(bar) == repr(bar) == EMPTY_TEXT
    assert values(OhlcvBar(None, None, None, None, None, None, None)) == (None,) * 7


def test_constructor_positional_and_keyword():
    by_position = OhlcvBar(at(10), at(11), 1, 2.5, Real(), True, 10**3)
    by_keyword = OhlcvBar(volume=1000, close=1, low=4.5, high=2.5, open=1, close_time=at(11), open_time=at(10))
    assert values(by_position) == values(by_keyword) == (at(10), at(11), 1.0, 2.5, 4.5, 1.0, 1000.0)
    assert all(type(getattr(by_position, f)) is float for f in NUMBER_FIELDS)


@pytest.mark.parametrize("kwargs, param", [
    ({"open": "1"}, "open"),
    ({"volume": [1]}, "volume"),
    ({"open": "x", "high": "y"}, "open"),
    ({"open_time": datetime(2024, 1, 1), "open": "x"}, "open_time"),
    ({"close_time": "2024-01-01"}, "close_time"),
])
def test_constructor_reports_the_first_failure_by_name(kwargs, param):
    with pytest.raises(TypeError) as info:
        OhlcvBar(**kwargs)
    assert str(info.value).startswith(f"argument '{param}': ")
    assert str(info.value) == f"argument '{param}': {info.value.__cause__}"


@pytest.mark.parametrize("value, error, message", [
    (datetime(2024, 1, 1), TypeError, "argument '{}': expected a datetime with non-None tzinfo"),
    (datetime(2024, 1, 1, tzinfo=timezone(timedelta(hours=1))), ValueError, "expected datetime.timezone.utc"),
    (datetime(2024, 1, 1, tzinfo=timezone(timedelta(hours=-5))), ValueError, "expected datetime.timezone.utc"),
    (datetime(2024, 1, 1, tzinfo=FixedZero()), ValueError, "expected datetime.timezone.utc"),
])
@pytest.mark.parametrize("field", TIME_FIELDS)
def test_time_refusals(field, value, error, message):
    with pytest.raises(error, match=exact(message.format(field))):
        OhlcvBar(**{field: value})
    bar = OhlcvBar(open_time=at(1), close_time=at(2))
    before = values(bar)
    with pytest.raises(error, match=exact(message.format(field))) as info:
        setattr(bar, field, value)
    assert values(bar) == before
    if error is TypeError:
        assert str(info.value.__cause__) == "expected a datetime with non-None tzinfo"


@pytest.mark.parametrize("value, type_name", [(date(2024, 1, 1), "date"), ("2024-01-01", "str"), (0, "int")])
def test_time_must_be_a_datetime(value, type_name):
    with pytest.raises(TypeError) as info:
        OhlcvBar(open_time=value)
    assert re.match(rf"^argument 'open_time': '{type_name}' object cannot be converted to '\w+'$",
                    str(info.value))
    assert type(info.value.__cause__) is TypeError


@pytest.mark.parametrize("value", [
    datetime(2024, 1, 1, tzinfo=timezone(timedelta(0))),
    datetime(2024, 1, 1, tzinfo=timezone(timedelta(0), "Z")),
    MyDatetime(2024, 1, 1, tzinfo=UTC),
])
def test_utc_equivalents_are_accepted(value):
    got = OhlcvBar(open_time=value).open_time
    assert type(got) is datetime and got.tzinfo is UTC
    assert got == datetime(2024, 1, 1, tzinfo=UTC)


@pytest.mark.parametrize("value", [
    datetime(1, 1, 1, tzinfo=UTC),
    datetime(9999, 12, 31, 23, 59, 59, 999999, tzinfo=UTC),
    datetime(2024, 2, 29, 12, 0, 0, 1, tzinfo=UTC),
    datetime(1969, 12, 31, 23, 59, 59, 123456, tzinfo=UTC),
    datetime(2000, 1, 1, 0, 0, 0, 500000, tzinfo=UTC),
])
def test_times_are_kept_exactly(value):
    bar = OhlcvBar(value)
    bar.close_time = value
    assert bar.open_time == bar.close_time == value
    assert bar.open_time.microsecond == value.microsecond
    assert bar.to_dict()["open_time"] == value
    assert bar.open_time is not bar.open_time


def test_setters():
    bar = OhlcvBar(at(1), at(2), 1, 2, 3, 4, 5)
    bar.open_time = None
    assert bar.open_time is None
    bar.close_time = at(3)
    bar.open = 7
    bar.volume = Real()
    assert values(bar) == (None, at(3), 7.0, 2.0, 3.0, 4.0, 4.5)


@pytest.mark.parametrize("field", NUMBER_FIELDS)
@pytest.mark.parametrize("value", [None, "1", at(1)])
def test_number_setter_refusals(field, value):
    bar = OhlcvBar(at(1), at(2), 1, 2, 3, 4, 5)
    before = values(bar)
    with pytest.raises(TypeError) as info:
        setattr(bar, field, value)
    assert str(info.value) == f"argument '{field}': {info.value.__cause__}"
    assert values(bar) == before


@pytest.mark.parametrize("field", FIELDS)
def test_fields_cannot_be_deleted(field):
    bar = OhlcvBar(at(1), at(2), 1, 2, 3, 4, 5)
    with pytest.raises(AttributeError, match=exact("can't delete attribute")):
        delattr(bar, field)
    assert values(bar) == (at(1), at(2), 1.0, 2.0, 3.0, 4.0, 5.0)


def test_merge_example():
    a = OhlcvBar(at(10), at(10, 59), 1, 3, 0.5, 2, 5)
    b = OhlcvBar(at(11), at(11, 59), 2.1, math.nan, 0.4, 2.5, math.nan)
    merged = a.merge(b)
    assert values(merged) == (at(10), at(11, 59), 1.0, 3.0, 0.4, 2.5, None)
    assert values(a) == (at(10), at(10, 59), 1.0, 3.0, 0.5, 2.0, 5.0)
    assert values(b) == (at(11), at(11, 59), 2.1, None, 0.4, 2.5, None)
    assert merged is not a and merged is not b
    assert values(b.merge(other=a)) == (at(10), at(11, 59), 1.0, 3.0, 0.4, 2.5, None)


@pytest.mark.parametrize("self_times, other_times, expected", [
    # (open_time, close_time) of self and other -> the winner of each side
    ((None, None), (at(9), at(12)), ("self", "other")),
    ((at(9), at(12)), (None, None), ("other", "self")),
    ((None, at(12)), (None, at(12)), ("self", "self")),
    ((at(9), at(12)), (at(9), at(12)), ("self", "self")),
    ((at(9), at(10)), (at(8), at(11)), ("other", "other")),
    ((at(8), at(11)), (at(9), at(10)), ("self", "self")),
    ((at(9, 0, 0, 1), None), (at(9), None), ("other", "self")),
])
def test_merge_times_bring_their_prices(self_times, other_times, expected):
    a = OhlcvBar(*self_times, open=1, close=10)
    b = OhlcvBar(*other_times, open=2, close=20)
    merged = a.merge(b)
    opener = a if expected[0] == "self" else b
    closer = a if expected[1] == "self" else b
    assert (merged.open_time, merged.open) == (opener.open_time, opener.open)
    assert (merged.close_time, merged.close) == (closer.close_time, closer.close)


@pytest.mark.parametrize("a, b, high, low, volume", [
    ((1, 1, 1), (2, 0, 2), 2, 0, 3),
    ((2, 0, 1), (1, 1, 2), 2, 0, 3),
    ((math.nan, math.nan, 1), (2, 0, math.nan), 2, 0, None),
    ((2, 0, math.nan), (math.nan, math.nan, 1), 2, 0, None),
    ((math.nan, math.nan, math.nan), (math.nan, math.nan, math.nan), None, None, None),
    ((-0.0, 0.0, 0), (0.0, -0.0, 0), -0.0, 0.0, 0),
])
def test_merge_high_low_volume(a, b, high, low, volume):
    merged = OhlcvBar(high=a[0], low=a[1], volume=a[2]).merge(OhlcvBar(high=b[0], low=b[1], volume=b[2]))
    assert values(merged)[3:5] + values(merged)[6:] == (high, low, volume)
    if high == 0:
        assert math.copysign(1, merged.high) == math.copysign(1, high)
        assert math.copysign(1, merged.low) == math.copysign(1, low)


def test_merge_with_itself_is_a_borrow_conflict():
    bar = OhlcvBar(at(1), at(2), 1, 2, 3, 4, 5)
    with pytest.raises(RuntimeError, match=exact("Already mutably borrowed")):
        bar.merge(bar)
    bar.open = 9  # the borrow was released
    assert bar.open == 9.0


@pytest.mark.parametrize("other, type_name", [(1, "int"), (None, "NoneType"), ({}, "dict")])
def test_merge_needs_a_bar(other, type_name):
    with pytest.raises(TypeError, match=exact(
            f"argument 'other': '{type_name}' object cannot be converted to 'OhlcvBar'")) as info:
        OhlcvBar().merge(other)
    assert str(info.value.__cause__) == f"'{type_name}' object cannot be converted to 'OhlcvBar'"


def test_to_dict():
    d = OhlcvBar(at(1), None, 1, 2, 3, 4).to_dict()
    assert list(d) == FIELDS
    assert d["open_time"] == at(1) and d["open_time"].tzinfo is UTC
    assert d["close_time"] is None
    assert [d[f] for f in NUMBER_FIELDS[:4]] == [1.0, 2.0, 3.0, 4.0]
    assert math.isnan(d["volume"])


def test_from_dict_reads_attributes():
    bar = OhlcvBar(at(1), at(2), 1, 2, 3, 4, 5)
    copy = OhlcvBar.from_dict(bar)
    assert copy is not bar and values(copy) == values(bar)
    record = SimpleNamespace(open_time=None, close_time=at(2), open=1, high=Real(), low=3, close=4, volume=5)
    assert values(OhlcvBar.from_dict(obj=record)) == (None, at(2), 1.0, 4.5, 3.0, 4.0, 5.0)


def test_from_dict_refuses_a_dict():
    with pytest.raises(AttributeError, match="open_time"):
        OhlcvBar.from_dict(OhlcvBar().to_dict())


@pytest.mark.parametrize("change, error, message", [
    ({"open": None}, TypeError, None),
    ({"open_time": datetime(2024, 1, 1)}, TypeError, "expected a datetime with non-None tzinfo"),
    ({"close_time": at(1).astimezone(timezone(timedelta(hours=2)))}, ValueError,
     "expected datetime.timezone.utc"),
    ({"open_time": "x", "close_time": at(1).astimezone(timezone(timedelta(hours=2)))}, TypeError, None),
])
def test_from_dict_errors_are_not_wrapped(change, error, message):
    fields = dict(open_time=at(1), close_time=at(2), open=1, high=2, low=3, close=4, volume=5)
    fields.update(change)
    with pytest.raises(error) as info:
        OhlcvBar.from_dict(SimpleNamespace(**fields))
    assert not str(info.value).startswith("argument")
    if message:
        assert str(info.value) == message


def test_from_dict_missing_attribute():
    record = SimpleNamespace(open_time=None, close_time=None, open=1, high=2, low=3, close=4)
    with pytest.raises(AttributeError, match="volume"):
        OhlcvBar.from_dict(record)


@pytest.mark.parametrize("time, text", [
    (at(3, 4, 5), "2024-01-02T03:04:05Z"),
    (at(3, 4, 5, 500000), "2024-01-02T03:04:05.500Z"),
    (at(3, 4, 5, 123456), "2024-01-02T03:04:05.123456Z"),
    (at(3, 4, 5, 1000), "2024-01-02T03:04:05.001Z"),
    (at(3, 4, 5, 1), "2024-01-02T03:04:05.000001Z"),
    (datetime(1, 1, 1, tzinfo=UTC), "0001-01-01T00:00:00Z"),
    (datetime(9999, 12, 31, 23, 59, 59, 999999, tzinfo=UTC), "9999-12-31T23:59:59.999999Z"),
])
def test_text_of_times(time, text):
    bar = OhlcvBar(open_time=time)
    assert str(bar) == EMPTY_TEXT.replace("open_time: None", f"open_time: Some({text})")
    bar = OhlcvBar(close_time=time)
    assert str(bar) == EMPTY_TEXT.replace("close_time: None", f"close_time: Some({text})")


@pytest.mark.parametrize("value, text", [
    (1, "1.0"), (0.0, "0.0"), (-0.0, "-0.0"), (0.1, "0.1"), (123.456, "123.456"), (-2.5, "-2.5"),
    (1e15, "1000000000000000.0"), (9999999999999998.0, "9999999999999998.0"), (1e16, "1e16"),
    (1.2345678901234567e19, "1.2345678901234567e19"), (1e-4, "0.0001"), (9.9e-5, "9.9e-5"),
    (1.5e-7, "1.5e-7"), (-1e300, "-1e300"), (5e-324, "5e-324"), (1.7976931348623157e308, "1.7976931348623157e308"),
    (math.nan, "NaN"), (math.inf, "inf"), (-math.inf, "-inf"),
])
@pytest.mark.parametrize("field", NUMBER_FIELDS)
def test_text_of_numbers(field, value, text):
    assert str(OhlcvBar(**{field: value})) == EMPTY_TEXT.replace(f"{field}: NaN", f"{field}: {text}")


def test_text_example():
    bar = OhlcvBar(at(3, 4, 5, 500000), open=1)
    assert repr(bar) == ("OhlcvBar { open_time: Some(2024-01-02T03:04:05.500Z), close_time: None, open: 1.0, "
                         "high: NaN, low: NaN, close: NaN, volume: NaN }")


def test_a_time_beyond_the_datetime_range_gives_the_interpreters_error():
    late = lx.Ohlcv.from_bars([OhlcvBar(datetime(9999, 12, 31, 23, 30, tzinfo=UTC), close=1.0)])
    late = late.resample(lx.Timeframe.Days(1), True)  # closes at 10000-01-01
    with pytest.raises(ValueError, match="^year 10000 is out of range$"):
        late.close_time
    assert late.open_time == [datetime(9999, 12, 31, tzinfo=UTC)]
