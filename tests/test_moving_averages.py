"""sma, ema, rma, wma, lwma, hma, vwma and swma."""
import pytest

import _lib
from indicator_support import NAN, bar, ctx_of, flat_ctx, run, same

Sma = _lib.Incr_fn_sma_f78799
Ema = _lib.Incr_fn_ema_feadf2
Rma = _lib.Incr_fn_rma_146870
Wma = _lib.Incr_fn_wma_cbf637
Lwma = _lib.Incr_fn_lwma_eb0cde
Hma = _lib.Incr_fn_hma_e66cb4
Vwma = _lib.Incr_fn_vwma_1b4ac4
Swma = _lib.Incr_fn_swma_fb6db9

ONE_TO_SEVEN = [1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0]


@pytest.mark.parametrize("cls", [Sma, Ema, Rma, Wma, Lwma, Hma, Vwma])
def test_length_defaults_to_14(cls):
    values = [float(i % 5) for i in range(40)]
    assert same(run(cls, values), run(cls, values, 14))
    assert same(run(cls, values, None), run(cls, values, 14))


def test_sma():
    values = [float(i) for i in range(1, 15)]
    assert same(run(Sma, values), [NAN] * 13 + [7.5])
    assert run(Sma, [2.0, 4.0], -2) == [-1.0, -3.0]  # a negative length never drops a value


@pytest.mark.parametrize(
    "cls, values, length, expected",
    [
        (Wma, [1.0, 2.0, 3.0], 3, [NAN, NAN, 14.0 / 6.0]),  # weights 9, 6, 3
        (Lwma, [1.0, 2.0, 3.0], 3, [NAN, NAN, 14.0 / 6.0]),
        (Wma, [1.0, NAN, 3.0], 1, [1.0, NAN, 3.0]),
        (Wma, [1.0, 2.0, NAN, 4.0, 5.0], 2, [NAN, (4.0 + 1.0) / 3.0, NAN, NAN, (10.0 + 4.0) / 3.0]),
        (Lwma, [1.0, 2.0], 0, [NAN, NAN]),
        (Wma, [1.0, 2.0], -3, [NAN, NAN]),
        (Hma, ONE_TO_SEVEN, 4, [NAN, NAN, NAN, NAN, 5.0, 6.0, 7.0]),
        (Hma, [1.0, 2.0, 4.0], 2, [NAN, 4.0 - 10.0 / 6.0, 8.0 - 20.0 / 6.0]),
        (Hma, ONE_TO_SEVEN, 1, [NAN] * 7),
        (Hma, ONE_TO_SEVEN, 0, [NAN] * 7),
        (Hma, ONE_TO_SEVEN, -4, [NAN] * 7),
        (Swma, [1.0, 2.0, 3.0, 4.0, NAN, 5.0], None, [NAN, NAN, NAN, 2.5, NAN, NAN]),
    ],
)
def test_weighted_averages(cls, values, length, expected):
    got = run(cls, values) if cls is Swma else run(cls, values, length)
    assert got == pytest.approx(expected, nan_ok=True, rel=1e-15)


def test_ema_restarts_after_na():
    # The seed resumes from the sum of the last seed step: (6 + 7) - 4 = 9, over 3.
    assert same(run(Ema, ONE_TO_SEVEN[:5] + [NAN, 7.0, 9.0], 3), [NAN, NAN, 2.0, 3.0, 4.0, NAN, 3.0, 6.0])


def test_vwma():
    def volumes(*vs):
        return ctx_of(bar(volume=v) for v in vs)

    assert same(Vwma(volumes(1.0, 3.0, NAN)).collect([2.0, 4.0, 6.0], 2), [NAN, 14.0 / 4.0, 12.0 / 3.0])
    assert same(Vwma(volumes(0.0, 0.0)).collect([5.0, 5.0], 2), [NAN, NAN])  # 0 / 0


def test_step_without_source_counts_as_na():
    ctx = flat_ctx(3)
    sma, wma = Sma(ctx), Wma(ctx)
    results = []
    for src in (1.0, None, 3.0):
        ctx.next()
        if src is None:
            results.append((sma.next(_25610_length=2), wma.next(_25619_length=2)))
        else:
            results.append((sma.next(src, 2), wma.next(src, 2)))
    assert same(results, [(NAN, NAN), (NAN, NAN), (1.5, NAN)])
