"""The shared computations, through the indicators built on them."""
import math

import pytest

import _lib
from indicator_support import NAN, flat_ctx, hlc_ctx, run, same, step_each

Sma = _lib.Incr_fn_sma_f78799
Ema = _lib.Incr_fn_ema_feadf2
Rma = _lib.Incr_fn_rma_146870
Stdev = _lib.Incr_fn_stdev_27d3f0
Dev = _lib.Incr_fn_dev_1b117e
Highestbars = _lib.Incr_fn_highestbars_d660d5
Lowestbars = _lib.Incr_fn_lowestbars_84f625
Highest = _lib.Incr_fn_highest_953656
Wma = _lib.Incr_fn_wma_cbf637
Hma = _lib.Incr_fn_hma_e66cb4
Tr = _lib.Incr_fn_tr_ae4a49
Atr = _lib.Incr_fn_atr_3f40d3

ATR_BARS = [(10.0, 8.0, 9.0), (12.0, 9.0, 11.0), (11.0, 10.0, 10.0)]  # true ranges 2, 3, 1


@pytest.mark.parametrize(
    "cls, values, settings, expected",
    [
        # running-sum average: na counts as 0, warm-up counts non-na values
        (Sma, [1.0, 2.0, 3.0], (0,), [NAN, NAN, NAN]),
        (Sma, [1.0, NAN, 3.0], (2,), [NAN, NAN, 1.5]),
        # exponential average seeded by the running-sum average
        (Ema, [1.0, 2.0, 3.0, 4.0, 5.0], (3,), [NAN, NAN, 2.0, 3.0, 4.0]),
        (Ema, [1.0, 2.0, 3.0, 4.0, 5.0, NAN, 7.0], (3,), [NAN, NAN, 2.0, 3.0, 4.0, NAN, 3.0]),
        (Ema, [NAN, 1.0, 2.0, 3.0], (3,), [NAN, NAN, NAN, 2.0]),
        (Rma, [2.0, 4.0, 8.0], (2,), [NAN, 3.0, 5.5]),
        # standard deviation
        (Stdev, [2.0, 2.0, 2.0], (3,), [NAN, NAN, 0.0]),
        (Stdev, [1.0, 3.0], (2,), [NAN, 1.0]),
        (Stdev, [1.0, 3.0], (2, False), [NAN, math.sqrt(2.0)]),
        (Stdev, [1.0, NAN, 3.0, 4.0], (2,), [NAN, NAN, NAN, 0.5]),
        (Stdev, [1.0, 3.0], (0,), [NAN, NAN]),
        (Stdev, [1.0, 3.0], (1, False), [NAN, NAN]),  # 0 / 0
        # mean absolute deviation
        (Dev, [1.0, 2.0, 6.0], (3,), [NAN, NAN, 2.0]),
        (Dev, [1.0, NAN, 6.0, 7.0], (2,), [NAN, NAN, NAN, 0.5]),
        (Dev, [1.0, 2.0], (-1,), [NAN, NAN]),
    ],
)
def test_average_and_deviation_cores(cls, values, settings, expected):
    assert same(run(cls, values, *settings), expected)


def test_stdev_counts_only_rounding_noise_as_zero():
    # Deviations of about 5e-5 are real and kept.
    assert run(Stdev, [1.0, 1.0001], 2)[1] == pytest.approx(5e-5, rel=1e-9)
    # 0.1 + 0.2 and 0.3 differ by one ulp: the deviation is noise, the result exactly 0.
    assert run(Stdev, [0.3, 0.1 + 0.2], 2)[1] == 0.0


@pytest.mark.parametrize(
    "cls, values, length, expected",
    [
        (Highestbars, [5.0, 7.0, 7.0], 3, [None, None, -1]),  # ties go to the older bar
        (Highestbars, [9.0, 7.0, 8.0], 3, [None, None, -2]),
        (Highestbars, [5.0, 7.0, NAN], 3, [None, None, 0]),  # newest na
        (Highestbars, [9.0, NAN, 7.0], 3, [None, None, -2]),  # older na skipped
        (Highestbars, [5.0, 3.0, 4.0, 4.0], 1, [0, 0, 0, 0]),
        (Highestbars, [5.0, 3.0, 4.0, 4.0, NAN, 2.0], 0, [0, -1, 0, 0, 0, 0]),
        (Highestbars, [5.0, 3.0], -4, [0, -1]),
        (Lowestbars, [5.0, 3.0, 4.0, 4.0, NAN, 2.0], 0, [0, 0, -1, 0, 0, 0]),
        (Lowestbars, [3.0, 5.0, 4.0], 3, [None, None, -2]),
    ],
)
def test_offset_cores(cls, values, length, expected):
    assert run(cls, values, length) == expected


def test_offset_warm_up_counts_steps():
    assert run(Highestbars, [1.0] * 14, None) == [None] * 13 + [-13]


def test_length_may_change_between_steps():
    # The running sum drops the value the new length back: (6 + 4) - 2, not a fresh window.
    ctx = flat_ctx(4)
    assert same(step_each(Sma(ctx), ctx, [(1.0, 3), (2.0, 3), (3.0, 3), (4.0, 2)]), [NAN, NAN, 2.0, 4.0])
    ctx = flat_ctx(2)
    assert step_each(Highestbars(ctx), ctx, [(5.0, 3), (7.0, 2)]) == [None, 0]  # warm-up under the new length


def test_true_range_falls_back_without_a_previous_bar():
    assert Tr(hlc_ctx(ATR_BARS)).collect() == [2.0, 3.0, 1.0]
    assert same(Tr(hlc_ctx(ATR_BARS)).collect(False), [NAN, 3.0, 1.0])
    ctx = hlc_ctx([(10.0, 8.0, NAN), (12.0, 9.0, 11.0), (NAN, 9.0, 11.0)])
    assert same(Tr(ctx).collect(), [2.0, 3.0, NAN])  # na close one bar back: high - low


def test_average_true_range():
    assert same(Atr(hlc_ctx(ATR_BARS)).collect(2), [NAN, 2.5, 1.75])


@pytest.mark.parametrize("cls", [Stdev, Dev, Highest, Highestbars, Wma, Hma, Sma, Ema])
def test_a_huge_length_costs_what_the_history_costs(cls):
    # Windows stop at the oldest value; 2**62 steps would never finish.
    result = run(cls, [1.0, 2.0, 3.0], 2**62)
    assert all(r is None or math.isnan(r) for r in result)
