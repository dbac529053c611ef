"""The indicator class frame: module, class shape, construction, argument handling, the
cursor protocol of next and collect, borrows and thread binding."""
import math
import struct

import numpy as np
import pandas as pd
import pytest

import _lib
import lumox_core as lx
from indicator_support import NAN, bar, flat_ctx, hlc_ctx, same
from thread_support import run_in_thread

ALL_CLASSES = """
accdist_d0b7b3 cum_5677a1 change_c62a7d barssince_1b2a9a roc_3d2038 crossover_637e55 crossunder_636918
cross_4edfa0 highestbars_d660d5 lowestbars_84f625 highest_953656 lowest_9785f8 swma_fb6db9 sma_f78799
ema_feadf2 rma_146870 wma_cbf637 lwma_eb0cde hma_e66cb4 vwma_1b4ac4 dev_1b117e tr_ae4a49 atr_3f40d3
rsi_f8ce43 cci_b18c60 stdev_27d3f0 aroon_21b94f supertrend_71d3a4 awesome_oscillator_b82f25
balance_of_power_a98252 bollinger_bands_pct_b_3524c8 bollinger_bands_width_20abf5 bollinger_bands_aca737
chaikin_money_flow_b2a309 chande_kroll_stop_078a9c choppiness_index_1f07b6 coppock_curve_91058b
donchian_channel_0ff796 macd_11279d price_oscillator_a632fc relative_vigor_index_9af6c4
relative_volatility_index_768041 ultimate_oscillator_6be8db volume_oscillator_a8d339
vortex_indicator_b16c68 williams_pct_r_87021a
""".split()
ALL_CLASSES = ["Incr_fn_" + n for n in ALL_CLASSES]
SERIES_CLASSES = [n for n in ALL_CLASSES[:26] if "rsi" not in n and "cci" not in n]

Sma = _lib.Incr_fn_sma_f78799
Highest = _lib.Incr_fn_highest_953656
Tr = _lib.Incr_fn_tr_ae4a49
Change = _lib.Incr_fn_change_c62a7d
Barssince = _lib.Incr_fn_barssince_1b2a9a


def test_module_registers_version_then_classes_in_table_order():
    assert set(SERIES_CLASSES) <= set(_lib.__all__)
    assert _lib.__all__ == ["get_core_version"] + [n for n in ALL_CLASSES if hasattr(_lib, n)]
    assert _lib.get_core_version() == "0.0.1-dev.29"
    with pytest.raises(TypeError):
        _lib.get_core_version(1)


def test_class_shape():
    assert (Sma.__module__, Sma.__name__, Sma.__qualname__) == ("builtins", "Incr_fn_sma_f78799", "Incr_fn_sma_f78799")
    assert Sma.__text_signature__ == "(ctx)"
    assert not Sma.__doc__
    with pytest.raises(TypeError):
        type("Derived", (Sma,), {})
    with pytest.raises(AttributeError):
        Sma(flat_ctx(1)).foo = 1


@pytest.mark.parametrize(
    "cls, next_sig, collect_sig",
    [
        (Sma, "($self, _25609_src=..., _25610_length=None)", "($self, _25609_src=..., _25610_length=None)"),
        (Barssince, "($self, _25581_condition=None)", "($self, _25581_condition=...)"),
        (_lib.Incr_fn_stdev_27d3f0, "($self, _25643_src=..., _25644_length=None, _25645_biased=None)", None),
        (Tr, "($self, _25633_handle_na=None)", None),
        (_lib.Incr_fn_accdist_d0b7b3, "($self)", None),
        (_lib.Incr_fn_crossover_637e55, "($self, _25586_source1=..., _25587_source2=...)", None),
    ],
)
def test_text_signatures(cls, next_sig, collect_sig):
    assert cls.next.__text_signature__ == next_sig
    assert cls.collect.__text_signature__ == (collect_sig or next_sig)


def test_new_takes_one_ctx():
    ctx = flat_ctx(1)
    assert Sma(ctx=ctx).next(1.0, 1) == 1.0
    with pytest.raises(TypeError, match=r"^argument 'ctx': 'int' object cannot be converted to 'Ctx'$"):
        Sma(5)
    with pytest.raises(TypeError, match=r"^Incr_fn_sma_f78799\.__new__\(\) missing 1 required positional argument: 'ctx'$"):
        Sma()
    with pytest.raises(TypeError, match=r"__new__\(\) takes 1 positional arguments but 2 were given"):
        Sma(ctx, ctx)


@pytest.mark.parametrize(
    "args, kwargs, error, text",
    [
        ((1.0, 2, 3), {}, TypeError, r"^Incr_fn_sma_f78799\.next\(\) takes from 0 to 2 positional arguments but 3 were given$"),
        ((), {"length": 3}, TypeError, r"^Incr_fn_sma_f78799\.next\(\) got an unexpected keyword argument 'length'$"),
        ((1.0,), {"_25609_src": 1.0}, TypeError, r"^Incr_fn_sma_f78799\.next\(\) got multiple values for argument '_25609_src'$"),
        ((None,), {}, TypeError, r"^argument '_25609_src': "),
        (("1.0",), {}, TypeError, r"^argument '_25609_src': "),
        ((1.0, 14.0), {}, TypeError, r"^argument '_25610_length': "),
        ((1.0, 2**70), {}, OverflowError, r"^(?!argument)"),
    ],
)
def test_next_argument_errors(args, kwargs, error, text):
    ctx = flat_ctx(1)
    ind = Sma(ctx)
    with pytest.raises(error, match=text):
        ind.next(*args, **kwargs)
    # A failed conversion changes nothing: the first real step still warms up from scratch.
    assert ind.next(4.0, 1) == 4.0


@pytest.mark.parametrize("name", [n for n in _lib.__all__ if n != "get_core_version"])
def test_every_parameter_is_optional_and_only_inputs_refuse_none(name):
    cls = getattr(_lib, name)
    params = cls.next.__text_signature__[1:-1].split(", ")[1:]
    cls(flat_ctx(1)).next()
    if not params:
        return
    first, shown = params[0].split("=")
    if shown == "...":
        with pytest.raises(TypeError, match=f"^argument '{first}': "):
            cls(flat_ctx(1)).next(None)
    else:
        assert same(cls(flat_ctx(1)).next(None), cls(flat_ctx(1)).next())


def test_next_accepts_what_converts():
    class Floaty:
        def __float__(self):
            return 2.5

    ctx = flat_ctx(1)
    assert Highest(ctx).next(Floaty(), 1) == 2.5
    assert Highest(ctx).next(3, True) == 3.0  # an int source, True as length 1
    assert Highest(ctx).next(np.float64(4.0), np.int64(1)) == 4.0
    assert math.isnan(Highest(ctx).next())  # every parameter is optional


def test_bool_parameters():
    ctx = flat_ctx(1)
    assert Barssince(ctx).next(np.True_) == 0
    assert Barssince(ctx).next(None) == 1
    with pytest.raises(TypeError, match=r"^argument '_25581_condition': 'int' object cannot be converted to 'bool'$"):
        Barssince(ctx).next(1)
    with pytest.raises(TypeError, match=r"^argument '_25633_handle_na': "):
        Tr(ctx).next(0)


@pytest.mark.parametrize(
    "value, text",
    [
        ("abc", r"^argument '_25609_src': a str cannot be taken as a sequence of values$"),
        ((x for x in [1.0]), r"^argument '_25609_src': 'generator' object cannot be converted to 'Sequence'$"),
        (None, r"^argument '_25609_src': 'NoneType' object cannot be converted to 'Sequence'$"),
        (1.0, r"^argument '_25609_src': 'float' object cannot be converted to 'Sequence'$"),
        ([1.0, "a"], r"^argument '_25609_src': "),
    ],
)
def test_collect_refuses_non_sequences(value, text):
    ctx = flat_ctx(3)
    with pytest.raises(TypeError, match=text):
        Sma(ctx).collect(value)
    assert (ctx.bar_index, ctx.is_initialized) == (0, False)


@pytest.mark.parametrize("src", [(1.0, 2.0, 3.0), np.array([1.0, 2.0, 3.0]), [1, 2, 3]])
def test_collect_accepts_sequences(src):
    assert Highest(flat_ctx(3)).collect(src, 1) == [1.0, 2.0, 3.0]


def test_collect_conditions():
    ctx = flat_ctx(4)
    assert Barssince(ctx).collect([True, None, np.False_]) == [0, 1, 2, 3]
    with pytest.raises(TypeError, match=r"^argument '_25581_condition': 'NoneType' object cannot be converted to 'Sequence'$"):
        Barssince(flat_ctx(1)).collect(None)


def test_next_steps_the_bar_under_the_cursor_without_moving_it():
    # tr on a fresh object is high - low of the bar it reads.
    ctx = hlc_ctx([(3.0, 2.0, 2.5), (15.0, 10.0, 12.0), (30.0, 20.0, 25.0)])
    assert Tr(ctx).next() == 1.0  # never advanced: bar 0
    ctx.next()
    assert Tr(ctx).next() == 1.0  # cursor on bar 0
    ctx.next()
    assert Tr(ctx).next() == 5.0
    assert (ctx.bar_index, ctx.is_initialized) == (1, True)


def test_next_twice_on_one_bar_counts_two_steps():
    ctx = flat_ctx(1)
    ind = Sma(ctx)
    assert math.isnan(ind.next(1.0, 2))
    assert ind.next(3.0, 2) == 2.0


def test_collect_walks_from_the_bar_after_the_cursor():
    ctx = flat_ctx(3)
    ind = Highest(ctx)
    assert same(ind.collect([1.0, 2.0], 1), [1.0, 2.0, NAN])  # past the list: NaN
    assert (ctx.bar_index, ctx.is_initialized) == (2, True)
    assert ind.collect([1.0, 2.0, 3.0], 1) == []

    ctx = flat_ctx(10)
    for _ in range(5):
        ctx.next()
    assert Highest(ctx).collect([float(i) for i in range(10)], 1) == [5.0, 6.0, 7.0, 8.0, 9.0]

    ctx.reset()  # the state continues: the cursor starts again at bar 0
    assert Highest(ctx).collect([7.0], 1)[0] == 7.0


def test_collect_without_bars_does_nothing():
    ctx = lx.Ctx()
    assert Sma(ctx).collect([1.0]) == []
    assert ctx.is_initialized is False


def test_indicators_on_one_ctx_share_the_cursor():
    ctx = hlc_ctx([(2.0, 1.0, 1.5), (12.0, 10.0, 11.0)])
    Sma(ctx).collect()
    assert Tr(ctx).next() == 2.0  # the last bar


def test_failed_step_keeps_what_it_appended_before_the_bar_read():
    ctx = lx.Ctx()
    ind = Change(ctx)
    with pytest.raises(RuntimeError):
        ind.next(5.0)
    ctx.ohlcv.push(bar())
    assert ind.next(7.0) == 2.0  # the failed step's source is one bar back


def test_conversion_calling_back_into_the_object_is_refused():
    ctx = flat_ctx(2)
    ind = Sma(ctx)

    class Reentrant:
        def __float__(self):
            ind.next(1.0)
            return 1.0

    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        ind.next(Reentrant())
    assert math.isnan(ind.next(1.0))  # free again afterwards



def test_objects_are_bound_to_their_thread():
    ctx = flat_ctx(1)
    ind = Sma(ctx)
    err = run_in_thread(lambda: ind.next(1.0))["error"]
    assert isinstance(err, RuntimeError)
    assert str(err) == "lumox::lib::Incr_fn_sma_f78799 is unsendable, but sent to another thread"
    err = run_in_thread(lambda: Sma(ctx))["error"]
    assert isinstance(err, RuntimeError) and "unsendable, but sent to another thread" in str(err)
    assert math.isnan(ind.next(1.0))  # untouched by the refused call


def test_release_on_another_thread_reports_and_keeps_the_state(monkeypatch):
    seen = []
    monkeypatch.setattr("sys.unraisablehook", lambda u: seen.append(u.exc_value))
    holder = [Sma(flat_ctx(1))]
    run_in_thread(holder.clear)
    assert len(seen) == 1 and isinstance(seen[0], RuntimeError)
    assert str(seen[0]) == "lumox::lib::Incr_fn_sma_f78799 is unsendable, but is being dropped on another thread"


def test_wrapped_conversion_error_keeps_the_conversions_cause():
    with pytest.raises(TypeError, match="^argument '_25609_src': ") as info:
        Sma(flat_ctx(1)).next("1.0")
    assert info.value.__cause__ is None


def float_bits(v):
    """Results with every float as its bit pattern, through tuples and lists."""
    if isinstance(v, (list, tuple)):
        return type(v)(float_bits(x) for x in v)
    return struct.pack("<d", v) if isinstance(v, float) else v


def varied_ctx(n):
    return hlc_ctx([(10.0 + (i * 7) % 5 + 0.5, 9.0 + (i * 3) % 4, 9.5 + (i * 5) % 6 * 0.5) for i in range(n)])


FLOAT_INPUT_CLASSES = [n for n in ALL_CLASSES
                       if any(p in getattr(_lib, n).collect.__text_signature__ for p in ("_src=", "_source1="))]


@pytest.mark.parametrize("name", FLOAT_INPUT_CLASSES)
@pytest.mark.parametrize("shape", ["contiguous", "strided", "reversed", "series", "float32"])
def test_collect_reads_float_arrays_as_their_items(name, shape):
    cls = getattr(_lib, name)
    base = np.array([1.5, -0.0, 3.25, NAN, 2.0, 1e30, -7.5, 4.0, 4.0, 0.1] * 6)
    arr = {"contiguous": base, "strided": base[::2], "reversed": base[::-1], "series": pd.Series(base),
           "float32": base.astype(np.float32)}[shape]
    n_inputs = cls.collect.__text_signature__.count("_source") or 1
    got = cls(varied_ctx(len(base))).collect(*[arr] * n_inputs)
    expected = cls(varied_ctx(len(base))).collect(*[list(arr)] * n_inputs)  # the items one by one
    assert float_bits(got) == float_bits(expected)


def test_array_is_read_as_it_was_when_converted():
    arr = np.array([1.0, 2.0, 3.0, 4.0])

    class Length:  # converting it changes the array read before it
        def __index__(self):
            arr[:] = 100.0
            return 1

    assert Highest(flat_ctx(4)).collect(arr, Length()) == [1.0, 2.0, 3.0, 4.0]
    assert Highest(flat_ctx(4)).collect(arr, 1) == [100.0] * 4


@pytest.mark.parametrize("change", ["append", "truncate"])
def test_a_list_changed_while_converted_is_read_as_its_iterator_reads_it(change):
    class Derived(list):  # iterated by its iterator, not by index
        pass

    def values(kind):
        items = kind([1.0, 2.0])

        class Changing:
            def __float__(self):
                if change == "append":
                    items.append(4.0)
                else:
                    del items[3:]
                return 3.0

        items.extend([Changing(), 5.0, 6.0])
        return items

    got = Highest(flat_ctx(6)).collect(values(list), 1)
    assert same(got, Highest(flat_ctx(6)).collect(values(Derived), 1))
    assert same(got, [1.0, 2.0, 3.0, 5.0, 6.0, 4.0] if change == "append" else [1.0, 2.0, 3.0, NAN, NAN, NAN])
