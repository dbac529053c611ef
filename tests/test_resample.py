"""Resampling: groups of n bars, fixed-length buckets from a bar's own open time, and buckets
aligned to the UTC calendar grid."""
import math
from datetime import datetime, timedelta, timezone

import numpy as np
import pytest

import lumox_core as lx

UTC = timezone.utc
TF = lx.Timeframe


def dt(*args):
    return datetime(*args, tzinfo=UTC)


def at(h, m=0):
    return dt(2024, 1, 2, h, m)


def bars_at(times, length=timedelta(minutes=1)):
    """One bar per open time; bar i has open i, close i + 0.5, high i + 1, low i - 1, volume 1."""
    return lx.Ohlcv.from_bars([lx.OhlcvBar(open_time=t, close_time=t + length, open=float(i), high=i + 1.0,
                                           low=i - 1.0, close=i + 0.5, volume=1.0) for i, t in enumerate(times)])


def minutes(first, last, h=10):
    return bars_at([at(h, m) for m in range(first, last + 1)])


@pytest.mark.parametrize("tf", [TF.Ticks(0), TF.Ranges(0)])
def test_count_zero_copies_every_bar(tf):
    src = lx.Ohlcv.from_bars([lx.OhlcvBar(close=1.0), lx.OhlcvBar(close=2.0)])  # no times needed
    out = src.resample(tf, False)
    assert out.close == [1.0, 2.0] and repr(out.timeframe) == repr(tf)


def test_ticks_groups_of_n():
    out = minutes(0, 6).resample(TF.Ticks(3), True)
    assert out.open_time == [at(10, 0), at(10, 3), at(10, 6)]
    assert out.open == [0.0, 3.0, 6.0] and out.close == [2.5, 5.5, 6.5]
    assert out.high == [3.0, 6.0, 7.0] and out.low == [-1.0, 2.0, 5.0] and out.volume == [3.0, 3.0, 1.0]
    assert out.close_time == [at(10, 3), at(10, 6), at(10, 7)]


@pytest.mark.parametrize("first, opens", [(0, [at(10, 0), at(10, 5)]), (2, [at(10, 2), at(10, 7)])])
def test_fixed_length_buckets_start_at_a_bar(first, opens):
    out = minutes(first, first + 9).resample(TF.Minutes(5), False)
    assert out.open_time == opens
    assert out.volume == [5.0, 5.0] and out.close_time == [o + timedelta(minutes=5) for o in opens]


def test_fixed_length_folds_an_earlier_bar_into_the_bucket():
    out = bars_at([at(10, 0), at(9, 58), at(10, 5)]).resample(TF.Minutes(5), False)
    assert out.open_time == [at(9, 58), at(10, 5)]
    assert out.open == [1.0, 2.0]  # the open travels with the earlier open time


def test_minutes_zero_without_alignment_keeps_each_bar():
    out = minutes(0, 3).resample(TF.Minutes(0), False)
    assert out.open_time == [at(10, m) for m in range(4)]


def test_aligned_minutes():
    out = minutes(2, 11).resample(TF.Minutes(5), True)
    assert out.open_time == [at(10, 0), at(10, 5), at(10, 10)]
    assert out.open == [0.0, 3.0, 8.0]  # the first bar's open, under the key
    assert out.close_time == [at(10, 5), at(10, 10), at(10, 12)]  # merged, not the grid


@pytest.mark.parametrize("tf, open_time, key, close_time", [
    (TF.Hours(4), dt(2024, 1, 2, 13, 30), dt(2024, 1, 2, 12), dt(2024, 1, 2, 16)),
    (TF.Hours(1), dt(2024, 1, 2, 13, 59, 59), dt(2024, 1, 2, 13), dt(2024, 1, 2, 14)),
    (TF.Hours(48), dt(2024, 1, 2, 13), dt(2024, 1, 2), dt(2024, 1, 4)),
    (TF.Minutes(15), dt(2024, 1, 2, 13, 31), dt(2024, 1, 2, 13, 30), dt(2024, 1, 2, 14, 31)),
    (TF.Minutes(90), dt(2024, 1, 2, 13, 31), dt(2024, 1, 2, 13), dt(2024, 1, 2, 14, 31)),
    (TF.Seconds(10), dt(2024, 1, 2, 13, 31, 17, 5), dt(2024, 1, 2, 13, 31, 10), dt(2024, 1, 2, 14, 31, 17, 5)),
    (TF.Days(1), dt(2024, 1, 2, 13), dt(2024, 1, 2), dt(2024, 1, 3)),
    (TF.Days(2), dt(1970, 1, 4, 5), dt(1970, 1, 3), dt(1970, 1, 5)),
    (TF.Weeks(1), dt(2024, 1, 3, 13), dt(2024, 1, 1), dt(2024, 1, 3, 14)),  # Wednesday -> Monday
    (TF.Weeks(2), dt(1970, 1, 13), dt(1970, 1, 5), dt(1970, 1, 13, 1)),
    (TF.Weeks(2), dt(1970, 1, 20), dt(1970, 1, 19), dt(1970, 1, 20, 1)),
    (TF.Months(3), dt(2024, 5, 17), dt(2024, 4, 1), dt(2024, 5, 17, 1)),
    (TF.Years(10), dt(2024, 7, 1), dt(2020, 1, 1), dt(2024, 7, 1, 1)),
    (TF.Years(5), dt(1968, 7, 1), dt(1970, 1, 1), dt(1968, 7, 1, 1)),  # before the origin: toward it
    (TF.Years(5), dt(1963, 7, 1), dt(1965, 1, 1), dt(1963, 7, 1, 1)),
    (TF.Months(3), dt(1969, 12, 5), dt(1970, 1, 1), dt(1969, 12, 5, 1)),
    (TF.Weeks(2), dt(1969, 12, 31), dt(1970, 1, 5), dt(1969, 12, 31, 1)),
    (TF.Days(2), dt(1969, 12, 31, 5), dt(1970, 1, 1), dt(1970, 1, 3)),
    # n's low 32 bits: signed for Years to Days, unsigned for Hours to Seconds
    (TF.Years(2**32 - 1), dt(2024, 7, 1), dt(2024, 1, 1), dt(2024, 7, 1, 1)),
    (TF.Weeks(2**32 + 2), dt(2024, 1, 17), dt(2024, 1, 8), dt(2024, 1, 17, 1)),
    (TF.Minutes(2**32 - 1), dt(2024, 1, 2, 13, 31), dt(2024, 1, 2, 13), dt(2024, 1, 2, 14, 31)),
    (TF.Seconds(2**32 + 10), dt(2024, 1, 2, 13, 31, 17), dt(2024, 1, 2, 13, 31, 10), dt(2024, 1, 2, 14, 31, 17)),
])
def test_aligned_keys(tf, open_time, key, close_time):
    out = bars_at([open_time], timedelta(hours=1)).resample(tf, True)
    assert out.open_time == [key] and out.close_time == [close_time]
    assert out.open == [0.0] and repr(out.timeframe) == repr(tf)


def test_aligned_buckets_are_runs_of_consecutive_keys():
    out = bars_at([at(10, 5), at(11, 5), at(10, 30)]).resample(TF.Hours(1), True)
    assert out.open_time == [at(10), at(11), at(10)]


def test_unknown_timeframe():
    src = bars_at([at(10), at(10), at(11), at(10)])
    out = src.resample(TF.Unknown(), True)
    assert out.open_time == [at(10), at(11), at(10)] and out.volume == [2.0, 1.0, 1.0]
    assert out.timeframe.unknown
    with pytest.raises(RuntimeError, match="^Unknown timeframe$"):
        src.resample(TF.Unknown(), False)


def test_merge_inside_a_bucket():
    a = lx.OhlcvBar(open_time=at(10, 1), close_time=at(10, 2), open=1.0, high=3.0, low=math.nan, close=2.0,
                    volume=5.0)
    b = lx.OhlcvBar(open_time=at(10, 0), close_time=at(10, 30), open=0.5, high=math.nan, low=0.4, close=2.5,
                    volume=math.nan)
    out = lx.Ohlcv.from_bars([a, b]).resample(TF.Hours(1), False)
    (m,) = out.bars
    assert (m.open_time, m.open, m.close_time, m.close, m.high, m.low) == (at(10), 0.5, at(10, 30), 2.5, 3.0, 0.4)
    assert math.isnan(m.volume)


def test_remainder_by_zero_only_with_bars():
    assert len(lx.Ohlcv().resample(TF.Hours(0), True)) == 0
    for tf in (TF.Hours(0), TF.Days(0), TF.Years(2**32)):  # low 32 bits zero
        with pytest.raises(RuntimeError):
            minutes(0, 1).resample(tf, True)


def test_missing_open_time_fails_in_both_time_modes():
    src = lx.Ohlcv.from_bars([lx.OhlcvBar(open_time=at(10)), lx.OhlcvBar()])
    with pytest.raises(RuntimeError, match="^Bar must have an open time$"):
        src.resample(TF.Minutes(5), False)
    with pytest.raises(RuntimeError):
        src.resample(TF.Minutes(5), True)
    assert len(src.resample(TF.Ticks(2), False)) == 1


def test_out_of_range_lengths_and_times():
    with pytest.raises(RuntimeError):
        lx.Ohlcv().resample(TF.Years(2**62), False)  # the length is checked before any bar
    # the close time of Days and Hours buckets: an out-of-bounds length, then an overflowing sum
    with pytest.raises(RuntimeError, match="length in days is out of bounds"):
        bars_at([dt(2024, 1, 17)]).resample(TF.Days(2**42 + 1), True)
    with pytest.raises(RuntimeError, match="length in hours is out of bounds"):
        bars_at([dt(2024, 1, 17)]).resample(TF.Hours(2**44 + 1), True)
    with pytest.raises(RuntimeError, match="^time out of range"):
        bars_at([dt(9999, 12, 31)]).resample(TF.Days(10**8), True)
    with pytest.raises(RuntimeError):
        bars_at([dt(9999, 12, 31), dt(9999, 12, 31)]).resample(TF.Days(10**8), False)  # the bucket end does


def test_source_is_unchanged_and_arguments_are_checked():
    src = minutes(0, 9)
    src.timeframe = TF.Minutes(1)
    out = src.resample(TF.Minutes(5), np.bool_(True))
    assert len(out) == 2 and len(src) == 10 and str(src.timeframe) == "1m" and str(out.timeframe) == "5m"
    out.push(lx.OhlcvBar())
    assert len(src) == 10
    with pytest.raises(TypeError, match="^argument 'timeframe': 'str' object cannot be converted to 'Timeframe'$"):
        src.resample("5m", True)
    with pytest.raises(TypeError, match="^argument 'align_utc': 'int' object cannot be converted to 'bool'$"):
        src.resample(TF.Minutes(5), 1)
    assert lx.Ohlcv.resample.__text_signature__ == "($self, timeframe, align_utc)"
