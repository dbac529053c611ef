"""highest, lowest, highestbars, lowestbars, dev, stdev, tr and atr as classes: defaults,
settings and results; the window rules themselves are in test_cores."""
import numpy as np
import pytest

import _lib
from indicator_support import NAN, flat_ctx, hlc_ctx, run, same

Highest = _lib.Incr_fn_highest_953656
Lowest = _lib.Incr_fn_lowest_9785f8
Highestbars = _lib.Incr_fn_highestbars_d660d5
Lowestbars = _lib.Incr_fn_lowestbars_84f625
Dev = _lib.Incr_fn_dev_1b117e
Stdev = _lib.Incr_fn_stdev_27d3f0
Tr = _lib.Incr_fn_tr_ae4a49
Atr = _lib.Incr_fn_atr_3f40d3


@pytest.mark.parametrize(
    "cls, values, length, expected",
    [
        (Highest, [5.0, 7.0, 7.0], 3, [NAN, NAN, 7.0]),
        (Highest, [9.0, 7.0, 8.0], 3, [NAN, NAN, 9.0]),
        (Highest, [5.0, 7.0, NAN], 3, [NAN, NAN, NAN]),
        (Lowest, [3.0, NAN, 5.0, 4.0], 3, [NAN, NAN, 3.0, 4.0]),
        (Highest, [5.0, NAN, 3.0], 1, [5.0, NAN, 3.0]),
        (Lowest, [5.0, NAN, 3.0], 1, [5.0, NAN, 3.0]),
    ],
)
def test_highest_and_lowest_values(cls, values, length, expected):
    assert same(run(cls, values, length), expected)


@pytest.mark.parametrize("cls", [Highest, Lowest, Highestbars, Lowestbars, Dev])
def test_length_defaults_to_14(cls):
    values = [float((i * 7) % 11) for i in range(30)]
    assert same(run(cls, values), run(cls, values, 14))
    assert same(run(cls, values, None), run(cls, values, 14))


def test_offsets_are_ints_or_none():
    result = run(Lowestbars, [5.0, 3.0, 4.0], 2)
    assert result == [None, 0, -1] and type(result[2]) is int


def test_stdev_settings():
    values = [1.0, 3.0, 2.0]
    assert same(run(Stdev, values), [NAN] * 3)  # no default length
    biased = run(Stdev, values, 2)
    assert same(run(Stdev, values, 2, None), biased)
    assert same(run(Stdev, values, 2, np.True_), biased)
    assert same(run(Stdev, values, 2, np.False_), [NAN, 2.0**0.5, 0.5**0.5])
    with pytest.raises(TypeError, match="^argument '_25645_biased': "):
        Stdev(flat_ctx(1)).next(1.0, 2, 1)


def test_stdev_collect_past_the_list_is_na():
    assert same(Stdev(flat_ctx(4)).collect([1.0, 3.0, 5.0], 2), [NAN, 1.0, 1.0, NAN])


def test_tr_and_atr_settings():
    rows = [(10.0, 8.0, 9.0), (12.0, 9.0, 11.0), (11.0, 10.0, 10.0)]
    assert Tr(hlc_ctx(rows)).collect(None) == [2.0, 3.0, 1.0]
    assert same(Tr(hlc_ctx(rows)).collect(np.False_), [NAN, 3.0, 1.0])
    assert same(Atr(hlc_ctx(rows)).collect(), Atr(hlc_ctx(rows)).collect(14))
    # The default length 14: the plain average of the first 14 true ranges, then Wilder steps.
    seed = (2.0 + 3.0 + 1.0) * 4 / 14 + (2.0 + 3.0) / 14
    atr = Atr(hlc_ctx(rows * 5)).collect()
    assert same(atr[12], NAN)
    assert atr[13] == pytest.approx(seed, rel=1e-15)
    assert atr[14] == pytest.approx(atr[13] * (1.0 - 1.0 / 14) + 1.0 / 14 * 1.0, rel=1e-15)
