"""bollinger_bands, bollinger_bands_width, bollinger_bands_pct_b, donchian_channel and cci."""
import math

import pytest

import _lib
from indicator_support import NAN, flat_ctx, hlc_ctx, run, same

Bands = _lib.Incr_fn_bollinger_bands_aca737
Width = _lib.Incr_fn_bollinger_bands_width_20abf5
PctB = _lib.Incr_fn_bollinger_bands_pct_b_3524c8
Donchian = _lib.Incr_fn_donchian_channel_0ff796
Cci = _lib.Incr_fn_cci_b18c60

BOLLINGER = [Bands, Width, PctB]
WAVE = [100.0 + 5.0 * math.sin(i * 0.9) + 0.3 * i for i in range(45)]


@pytest.mark.parametrize(
    "cls, signature",
    [
        (Bands, "($self, _25678_src=..., _25679_length=None, _25680_mult=None)"),
        (Width, "($self, _25669_src=..., _25670_length=None, _25671_mult=None)"),
        (PctB, "($self, _25660_src=..., _25661_length=None, _25662_mult=None)"),
        (Donchian, "($self, _25709_src=..., _25710_length=None)"),
        (Cci, "($self, _25640_src=..., _25641_length=None)"),
    ],
)
def test_signatures(cls, signature):
    assert cls.next.__text_signature__ == signature
    assert cls.collect.__text_signature__ == signature


@pytest.mark.parametrize(
    "cls, defaults",
    [(Bands, (20, 2.0)), (Width, (20, 2.0)), (PctB, (20, 2.0)), (Cci, (14,)), (Donchian, (20,))],
)
def test_defaults(cls, defaults):
    assert same(run(cls, WAVE), run(cls, WAVE, *defaults))
    assert same(run(cls, WAVE, *[None] * len(defaults)), run(cls, WAVE, *defaults))


@pytest.mark.parametrize("cls, warm_up", [(Bands, 19), (Width, 19), (PctB, 19), (Cci, 13)])
def test_first_value_with_the_default_length(cls, warm_up):
    result = run(cls, WAVE)
    nan = (NAN, NAN) if cls is Bands else NAN
    assert same(result[:warm_up], [nan] * warm_up)
    assert not math.isnan(result[warm_up][0] if cls is Bands else result[warm_up])


@pytest.mark.parametrize(
    "cls, values, settings, expected",
    [
        # mean 2, standard deviation 1 (divided by the length), two deviations either side
        (Bands, [1.0, 3.0], (2,), [(NAN, NAN), (4.0, 0.0)]),
        (Width, [1.0, 3.0], (2,), [NAN, 200.0]),
        (PctB, [1.0, 3.0], (2,), [NAN, 0.75]),
        (PctB, [3.0, 1.0], (2, 1.0), [NAN, 0.0]),  # on the lower band
        (Bands, [1.0, 3.0], (2, 0.0), [(NAN, NAN), (2.0, 2.0)]),  # mult 0: both on the middle line
        (Bands, [1.0, 3.0], (2, -1.0), [(NAN, NAN), (1.0, 3.0)]),  # upper below lower
        (Width, [1.0, -1.0], (2,), [NAN, math.inf]),  # middle line 0
        # mean 3, mean absolute deviation 2
        (Cci, [1.0, 2.0, 6.0], (3,), [NAN, NAN, 3.0 / (0.015 * 2.0)]),
        (Cci, [6.0, 2.0, 1.0], (3,), [NAN, NAN, -2.0 / (0.015 * 2.0)]),
    ],
)
def test_values(cls, values, settings, expected):
    assert same(run(cls, values, *settings), expected)


@pytest.mark.parametrize("cls, expected", [(Bands, (100.0, 100.0)), (Width, 0.0), (PctB, NAN), (Cci, NAN)])
def test_flat_source(cls, expected):
    # The deviation is 0: the bands meet on the middle line, and %b and cci divide 0 by 0.
    assert same(run(cls, [100.0] * 6, 3)[2:], [expected] * 4)


def test_near_flat_deviation_is_used_as_it_is():
    # Deviations of 5e-5 are real: the bands lie 1e-4 either side of the middle line.
    upper, lower = run(Bands, [1.0, 1.0001], 2)[1]
    assert upper == pytest.approx(1.00015, rel=1e-12) and lower == pytest.approx(0.99995, rel=1e-12)
    assert run(PctB, [1.0, 1.0001], 2)[1] == pytest.approx(0.75, rel=1e-9)
    assert run(Width, [1.0, 1.0001], 2)[1] == pytest.approx(100.0 * 2e-4 / 1.00005, rel=1e-9)


@pytest.mark.parametrize("cls", BOLLINGER + [Cci])
def test_na_source_in_the_window(cls):
    # The na counts as 0 in the middle line's sum but not as a value; the deviation is na
    # while it lies in the window, so the first number comes one step later.
    nan = (NAN, NAN) if cls is Bands else NAN
    result = run(cls, [NAN, 1.0, 3.0, 2.0, NAN, 4.0, 5.0, 6.0], 3)
    assert same(result[:3] + result[4:7], [nan] * 6)
    assert not same(result[3], nan) and not same(result[7], nan)
    ctx = flat_ctx(1)
    assert same(cls(ctx).next(), nan)


@pytest.mark.parametrize("cls", BOLLINGER + [Cci])
@pytest.mark.parametrize("length", [0, -3])
def test_lengths_below_one_give_na(cls, length):
    nan = (NAN, NAN) if cls is Bands else NAN
    assert same(run(cls, [1.0, 2.0, 4.0], length), [nan] * 3)


def test_results_are_tuples():
    assert type(run(Bands, [1.0], 1)[0]) is tuple
    upper, lower, basis = Donchian(flat_ctx(1)).next(_25710_length=1)
    assert (upper, lower, basis) == (2.0, 1.0, 1.5)


ROWS = [(10.0, 8.0, 9.0), (12.0, 9.0, 11.0), (11.0, 7.0, 10.0), (9.0, 8.5, 9.0)]


@pytest.mark.parametrize(
    "rows, length, expected",
    [
        (ROWS, 1, [(10.0, 8.0, 9.0), (12.0, 9.0, 10.5), (11.0, 7.0, 9.0), (9.0, 8.5, 8.75)]),
        (ROWS, 3, [(NAN, NAN, NAN), (NAN, NAN, NAN), (12.0, 7.0, 9.5), (12.0, 7.0, 9.5)]),
        # na high now: upper and basis na; older na prices are skipped
        ([(10.0, 8.0, 9.0), (NAN, 9.0, 9.0), (11.0, NAN, 10.0)], 2,
         [(NAN, NAN, NAN), (NAN, 8.0, NAN), (11.0, NAN, NAN)]),
        # below 1: the current bar against the previous one
        (ROWS, 0, [(10.0, 8.0, 9.0), (12.0, 8.0, 10.0), (12.0, 7.0, 9.5), (11.0, 7.0, 9.0)]),
    ],
)
def test_donchian_channel(rows, length, expected):
    assert same(Donchian(hlc_ctx(rows)).collect(_25710_length=length), expected)


def test_donchian_channel_ignores_its_source():
    rows = ROWS * 6
    expected = Donchian(hlc_ctx(rows)).collect()
    assert same(Donchian(hlc_ctx(rows)).collect([float(i) for i in range(24)]), expected)
    assert same(expected[:19], [(NAN, NAN, NAN)] * 19) and expected[19] == (12.0, 7.0, 9.5)



@pytest.mark.parametrize("cls", BOLLINGER + [Cci, Donchian])
def test_a_huge_length_costs_what_the_history_costs(cls):
    result = run(cls, [1.0, 2.0, 3.0], 2**62)
    assert all(math.isnan(x) for r in result for x in (r if isinstance(r, tuple) else (r,)))
