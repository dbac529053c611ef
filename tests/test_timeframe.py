"""Timeframe: text forms, parsing, and conversion from and to timedelta."""
import re
from datetime import timedelta

import pytest

from lumox_core import Timeframe

U64_MAX = 2**64 - 1
UNITS = ["Years", "Months", "Weeks", "Days", "Hours", "Minutes", "Seconds", "Ticks", "Ranges"]
LETTERS = dict(zip(UNITS, "YMWDhmsTR"))
GETTERS = [u.lower() for u in UNITS]


def exact(message):
    return "^" + re.escape(message) + "$"


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


@pytest.mark.parametrize("unit", UNITS)
@pytest.mark.parametrize("count", [0, 1, 15, U64_MAX])
def test_units_forms_getters_and_round_trip(unit, count):
    tf = getattr(Timeframe, unit)(count)
    assert str(tf) == f"{count}{LETTERS[unit]}"
    assert repr(tf) == f"{unit}({count})"
    for getter in GETTERS:
        assert getattr(tf, getter) == (count if getter == unit.lower() else None)
    assert tf.unknown is False
    back = Timeframe.from_str(str(tf))
    assert repr(back) == repr(tf)


def test_unknown():
    tf = Timeframe.Unknown()
    assert str(tf) == "?"
    assert repr(tf) == "Unknown"
    assert tf.unknown is True
    assert all(getattr(tf, g) is None for g in GETTERS)


@pytest.mark.parametrize("text, expected", [
    ("15m", "Minutes(15)"),
    ("15M", "Months(15)"),
    ("4h", "Hours(4)"),
    ("1h2", "Hours(12)"),
    ("12h", "Hours(12)"),
    ("1h5", "Hours(15)"),
    ("h12", "Hours(12)"),
    ("007D", "Days(7)"),
    ("0s", "Seconds(0)"),
    ("100T", "Ticks(100)"),
    ("3R", "Ranges(3)"),
    ("2Y", "Years(2)"),
    ("1W", "Weeks(1)"),
    ("18446744073709551615s", "Seconds(18446744073709551615)"),
    ("0000000000000000000000000042s", "Seconds(42)"),
])
def test_from_str_reads(text, expected):
    assert repr(Timeframe.from_str(text)) == expected


@pytest.mark.parametrize("text", [
    "", "?", "h", "15", "1H", "15 m", "+1h", "-1h", "1hh", "4x", "1.5h", "1d",
    "18446744073709551616s", "99999999999999999999999m",
    "1é", "é1h", "\uff11h", "1\u00b5s",  # any character outside ASCII
    "1\0h",
])
def test_from_str_gives_unknown(text):
    tf = Timeframe.from_str(text)
    assert tf.unknown is True
    assert repr(tf) == "Unknown"


def test_from_str_needs_a_str():
    with pytest.raises(TypeError) as info:
        Timeframe.from_str(b"1h")
    assert re.match(r"^argument 'timeframe': 'bytes' object cannot be converted to '\w+'$", str(info.value))
    assert type(info.value.__cause__) is TypeError


def test_count_accepts_index_objects():
    assert Timeframe.Days(Index(3)).days == 3
    assert Timeframe.Hours(True).hours == 1


@pytest.mark.parametrize("value", [-1, 2**64, -(2**70), Index(-1)])
def test_count_out_of_range_overflows(value):
    with pytest.raises(OverflowError) as info:
        Timeframe.Years(value)
    assert not str(info.value).startswith("argument")


@pytest.mark.parametrize("value, type_name", [("1", "str"), (1.0, "float"), (None, "NoneType")])
def test_count_of_wrong_type(value, type_name):
    with pytest.raises(TypeError) as info:
        Timeframe.Minutes(value)
    message = f"'{type_name}' object cannot be interpreted as an integer"
    assert str(info.value) == "argument 'value': " + message
    assert str(info.value.__cause__) == message


@pytest.mark.parametrize("delta, expected", [
    (timedelta(seconds=1), "Seconds(1)"),
    (timedelta(seconds=1, microseconds=999999), "Seconds(1)"),
    (timedelta(seconds=59), "Seconds(59)"),
    (timedelta(seconds=60), "Minutes(1)"),
    (timedelta(minutes=90), "Hours(1)"),
    (timedelta(hours=36), "Days(1)"),
    (timedelta(days=7), "Weeks(1)"),
    (timedelta(days=29), "Weeks(4)"),
    (timedelta(days=30), "Months(1)"),
    (timedelta(days=364), "Months(12)"),
    (timedelta(days=365), "Years(1)"),
    (timedelta.max, f"Years({(999999999 * 86400 + 86399) // 31536000})"),
])
def test_from_duration(delta, expected):
    assert repr(Timeframe.from_duration(delta)) == expected


@pytest.mark.parametrize("delta", [
    timedelta(0), timedelta(milliseconds=500), timedelta(microseconds=999999),
    timedelta(days=-40), timedelta(microseconds=-1), timedelta.min,
])
def test_from_duration_below_one_second(delta):
    with pytest.raises(ValueError, match=exact("Invalid duration")):
        Timeframe.from_duration(delta)


@pytest.mark.parametrize("value", [60, "1m", None])
def test_from_duration_needs_a_timedelta(value):
    with pytest.raises(TypeError, match=r"^argument 'duration': '\w+' object cannot be converted to '\w+'$"):
        Timeframe.from_duration(value)


@pytest.mark.parametrize("tf, expected", [
    (Timeframe.Seconds(0), timedelta(0)),
    (Timeframe.Days(0), timedelta(0)),
    (Timeframe.Seconds(86401), timedelta(days=1, seconds=1)),
    (Timeframe.Minutes(61), timedelta(minutes=61)),
    (Timeframe.Hours(25), timedelta(hours=25)),
    (Timeframe.Days(1), timedelta(days=1)),
    (Timeframe.Weeks(2), timedelta(days=14)),
    (Timeframe.Months(1), timedelta(days=30)),
    (Timeframe.Years(2), timedelta(days=730)),
    (Timeframe.Days(999999999), timedelta(days=999999999)),
    (Timeframe.Seconds(999999999 * 86400 + 86399), timedelta.max - timedelta(microseconds=999999)),
])
def test_duration(tf, expected):
    assert tf.duration == expected


@pytest.mark.parametrize("tf", [
    Timeframe.Days(1000000000),
    Timeframe.Days(106751991167),           # the last day count within the bound
    Timeframe.Seconds(9223372036854775),    # the bound itself
    Timeframe.Years(2739727),
])
def test_duration_beyond_timedelta_overflows(tf):
    with pytest.raises(OverflowError):
        tf.duration


@pytest.mark.parametrize("tf, unit", [
    (Timeframe.Days(106751991168), "days"),
    (Timeframe.Years(U64_MAX), "days"),
    (Timeframe.Months(U64_MAX), "days"),
    (Timeframe.Weeks(U64_MAX), "weeks"),
    (Timeframe.Hours(U64_MAX), "hours"),
    (Timeframe.Minutes(153722867280913), "minutes"),
    (Timeframe.Seconds(9223372036854776), "seconds"),
])
def test_duration_out_of_bounds(tf, unit):
    with pytest.raises(RuntimeError, match=unit):
        tf.duration


@pytest.mark.parametrize("tf", [Timeframe.Ticks(5), Timeframe.Ranges(1), Timeframe.Unknown()])
def test_duration_without_fixed_length(tf):
    with pytest.raises(ValueError, match=exact("Invalid timeframe")):
        tf.duration
