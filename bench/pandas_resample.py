"""pandas import and export of 1,000,000 rows and resampling of 1,000,000 minute bars to
aligned 1-hour bars, each in ns per bar beside a floor measured in the same run (medians of
interleaved runs)."""
from datetime import datetime, timedelta, timezone

import os

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")  # idle BLAS workers spinning beside the timed loops skew them

import numpy as np
import pandas as pd

import lumox_core as lx
from timing import medians

N = 1_000_000
COLUMNS = ("open_time", "close_time", "open", "high", "low", "close", "volume")


def minute_frame(n):
    start = pd.Timestamp(datetime(2024, 1, 1, tzinfo=timezone.utc))
    open_time = pd.date_range(start, periods=n, freq="min")
    i = np.arange(n, dtype=np.float64)
    close = 100.0 + np.sin(i / 50.0)
    return pd.DataFrame({"open_time": open_time, "close_time": open_time + pd.Timedelta(minutes=1),
                         "open": close - 0.1, "high": close + 0.5, "low": close - 0.5, "close": close,
                         "volume": 1000.0 + i % 13})


def iterate_columns(df):
    for name in COLUMNS:
        for _ in getattr(df, name):
            pass


def resample_floor(ohlcv):
    """One Python pass that reads each bar's open time once: a loop the resampler replaces."""
    for t in ohlcv.open_time:
        pass


def main():
    df = minute_frame(N)
    ohlcv = lx.Ohlcv.from_pandas(df)
    columns = {name: getattr(ohlcv, name) for name in COLUMNS}  # the dict to_pandas hands over
    hour = lx.Timeframe.Hours(1)

    t = medians({
        "from_pandas": lambda: lx.Ohlcv.from_pandas(df),
        "iterate": lambda: iterate_columns(df),
        "to_pandas": ohlcv.to_pandas,
        "dataframe": lambda: pd.DataFrame(columns),
        "resample": lambda: ohlcv.resample(hour, True),
        "resample_floor": lambda: resample_floor(ohlcv),
    }, N)
    rows = [
        ("Ohlcv.from_pandas(df)", "from_pandas", "iterating the 7 columns in Python", "iterate"),
        ("ohlcv.to_pandas()", "to_pandas", "pandas.DataFrame(same dict of lists)", "dataframe"),
        ("ohlcv.resample(Hours(1), True)", "resample", "for t in ohlcv.open_time", "resample_floor"),
    ]
    print(f"datetime64[{df.open_time.dtype.unit}, UTC] and float64 columns")
    for name, key, floor_name, floor_key in rows:
        ns, floor = t[key], t[floor_key]
        print(f"{name:32s} {ns:8.1f} ns/bar | floor {floor_name:38s} {floor:8.1f} ns/bar | {ns / floor:5.2f} x")


if __name__ == "__main__":
    main()
