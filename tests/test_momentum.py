"""rsi, macd, price_oscillator, awesome_oscillator, volume_oscillator and coppock_curve."""
import math

import pytest

import _lib
from indicator_support import NAN, bar, ctx_of, flat_ctx, run, same

Rsi = _lib.Incr_fn_rsi_f8ce43
Macd = _lib.Incr_fn_macd_11279d
PriceOscillator = _lib.Incr_fn_price_oscillator_a632fc
AwesomeOscillator = _lib.Incr_fn_awesome_oscillator_b82f25
VolumeOscillator = _lib.Incr_fn_volume_oscillator_a8d339
CoppockCurve = _lib.Incr_fn_coppock_curve_91058b

RISING = [float(i + 1) for i in range(60)]
FALLING = RISING[::-1]
CONSTANT = [5.0] * 40

DEFAULTS = {
    Rsi: (14,),
    Macd: (12, 26),
    PriceOscillator: (12, 26),
    AwesomeOscillator: (5, 34),
    CoppockCurve: (10, 14, 11),
}


def volume_ctx(volumes):
    return ctx_of(bar(volume=v) for v in volumes)


@pytest.mark.parametrize(
    "cls, signature",
    [
        (Rsi, "($self, _25637_src=..., _25638_length=None)"),
        (Macd, "($self, _25715_src=..., _25716_short_length=None, _25717_long_length=None)"),
        (PriceOscillator, "($self, _25720_src=..., _25721_short_length=None, _25722_long_length=None)"),
        (AwesomeOscillator, "($self, _25653_src=..., _25654_slow_length=None, _25655_fast_length=None)"),
        (VolumeOscillator, "($self, _25752_short_length=None, _25753_long_length=None)"),
        (
            CoppockCurve,
            "($self, _25704_src=..., _25705_wma_length=None, _25706_long_roc_length=None, _25707_short_roc_length=None)",
        ),
    ],
)
def test_signatures(cls, signature):
    assert cls.next.__text_signature__ == signature
    assert cls.collect.__text_signature__ == signature


@pytest.mark.parametrize("cls, defaults", list(DEFAULTS.items()), ids=lambda c: getattr(c, "__name__", ""))
def test_omitted_and_none_lengths_take_the_defaults(cls, defaults):
    values = [float((i * 7) % 11) + 0.25 * i for i in range(60)]
    explicit = cls(flat_ctx(60)).collect(values, *defaults)
    assert same(cls(flat_ctx(60)).collect(values), explicit)
    assert same(cls(flat_ctx(60)).collect(values, *[None] * len(defaults)), explicit)


def test_volume_oscillator_defaults_and_volume_source():
    volumes = [1000.0 + (i * 37) % 101 for i in range(30)]
    explicit = VolumeOscillator(volume_ctx(volumes)).collect(5, 10)
    assert same(VolumeOscillator(volume_ctx(volumes)).collect(), explicit)
    assert same(VolumeOscillator(volume_ctx(volumes)).collect(None, None), explicit)
    # It reads the bar volumes, not the closes.
    ctx = ctx_of(bar(close=float(i), volume=v) for i, v in enumerate(volumes))
    assert same(VolumeOscillator(ctx).collect(), explicit)


@pytest.mark.parametrize(
    "cls, first",
    [(Rsi, 15), (Macd, 26), (PriceOscillator, 26), (AwesomeOscillator, 35), (CoppockCurve, 24)],
)
def test_warm_up_with_defaults(cls, first):
    out = run(cls, RISING[:first + 2])
    assert all(math.isnan(v) for v in out[: first - 1])
    assert not any(math.isnan(v) for v in out[first - 1 :])


def test_volume_oscillator_warm_up():
    out = VolumeOscillator(volume_ctx([float(1 + i % 4) for i in range(12)])).collect()
    assert all(math.isnan(v) for v in out[:9]) and not any(math.isnan(v) for v in out[9:])


@pytest.mark.parametrize(
    "cls, values, settings, expected",
    [
        # gains NaN, 1, 2, 0 and losses NaN, 0, 0, 1 under a Wilder average of 2
        (Rsi, [1.0, 2.0, 4.0, 3.0], (2,), [NAN, NAN, 100.0, 60.0]),
        (Rsi, RISING[:20], (), [NAN] * 14 + [100.0] * 6),
        (Rsi, FALLING[:20], (), [NAN] * 14 + [0.0] * 6),
        (Rsi, CONSTANT, (), [NAN] * 40),  # 0 / 0
        # short average of 1 is the source; long average of 2: 1.5, then 1.5 / 3 + 2 / 3 * 4
        (Macd, [1.0, 2.0, 4.0], (1, 2), [NAN, 0.5, 4.0 - (0.5 + 8.0 / 3.0)]),
        (Macd, RISING[:30], (7, 7), [NAN] * 6 + [0.0] * 24),
        (PriceOscillator, [1.0, 2.0, 4.0], (1, 2), [NAN, 100.0 / 3.0, 500.0 / 19.0]),
        (PriceOscillator, RISING[:30], (7, 7), [NAN] * 6 + [0.0] * 24),
        (PriceOscillator, [0.0] * 5, (1, 2), [NAN] * 5),  # 0 / 0
        # averages of 3 minus averages of 2: 7/3 - 3, then 14/3 - 6; the change is -2/3
        (AwesomeOscillator, [1.0, 2.0, 4.0, 8.0], (2, 3), [NAN, NAN, NAN, -2.0 / 3.0]),
        (AwesomeOscillator, RISING[:40], (), [NAN] * 34 + [0.0] * 6),  # the oscillator stays at -14.5
        (AwesomeOscillator, [0.0] * 34 + [34.0], (), [NAN] * 34 + [1.0 - 6.8]),
        # roc over 2 and 1: sums NaN, NaN, 300 + 100, 200 + 50; weights 4 and 2
        (CoppockCurve, [1.0, 2.0, 4.0, 6.0], (2, 2, 1), [NAN, NAN, NAN, (4.0 * 250.0 + 2.0 * 400.0) / 6.0]),
        (CoppockCurve, [1.0, 2.0, 4.0, 6.0], (1, 2, 1), [NAN, NAN, 400.0, 250.0]),
        (CoppockCurve, RISING[:30], (0,), [NAN] * 30),
        (CoppockCurve, RISING[:30], (-2,), [NAN] * 30),
        (CoppockCurve, [1.0, 2.0, 4.0], (1, -1, 1), [NAN] * 3),  # a negative roc length never looks back
        (CoppockCurve, [0.0, 2.0, 4.0], (1, 2, 1), [NAN, NAN, math.inf]),  # x / 0
    ],
)
def test_values(cls, values, settings, expected):
    assert run(cls, values, *settings) == pytest.approx(expected, nan_ok=True, rel=1e-15)


@pytest.mark.parametrize(
    "volumes, expected",
    [
        ([1.0, 2.0, 4.0], [NAN, 100.0 / 3.0, 500.0 / 19.0]),
        ([0.0, 0.0, 0.0], [NAN] * 3),  # 0 / 0
    ],
)
def test_volume_oscillator_values(volumes, expected):
    assert VolumeOscillator(volume_ctx(volumes)).collect(1, 2) == pytest.approx(expected, nan_ok=True, rel=1e-15)


def test_rsi_na_source():
    # A NaN source makes both of its changes NaN; the gain average then restarts from its seed.
    assert same(run(Rsi, [1.0, 2.0, 4.0, NAN, 5.0, 6.0], 2), [NAN, NAN, 100.0, NAN, 100.0, 100.0])


def test_coppock_long_lengths_cost_what_the_history_costs():
    assert same(run(CoppockCurve, RISING[:5], 2**62, 2**62, 1), [NAN] * 5)
    assert same(run(CoppockCurve, RISING[:5], 2**62, 1, 1), [NAN] * 5)
