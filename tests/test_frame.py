"""The lumox_core module and the class frame every core class shares."""
import ctypes
import importlib.machinery
import importlib.util
import re
import sys

import pytest

import lumox_core
from child import run_child
from lumox_core import Backtest, OhlcvBar, Signal, Sym, SymKind, Timeframe, Trade, TradeDirection, TradeEvent

REGISTRATION_ORDER = [
    "Timeframe", "Sym", "SymKind", "Ohlcv", "Ctx", "Trade", "TradeEvent", "TradeDirection",
    "Backtest", "Signal", "OhlcvBar", "CtxSkip", "_get_core_version",
    "expectancy", "expectancy_score", "pnl", "profit_factor", "long_net_profit_ratio", "win_rate",
    "avg_trade", "avg_winning_trade", "avg_losing_trade", "avg_win_loss_ratio", "sharpe_ratio",
    "sortino_ratio", "omega_ratio", "net_profit_pct", "gross_profit_pct", "gross_loss_pct",
    "long_net_profit_pct", "short_net_profit_pct", "accuracy", "precision", "recall", "f1",
]
CLASSES = [Timeframe, Sym, SymKind, OhlcvBar, Trade, TradeEvent, TradeDirection, Backtest, Signal]


def exact(message):
    return "^" + re.escape(message) + "$"


run_isolated = run_child


def test_all_keeps_registration_order():
    names = lumox_core.__all__
    assert isinstance(names, list)
    assert len(set(names)) == len(names)
    assert all(hasattr(lumox_core, n) for n in names)
    assert names == REGISTRATION_ORDER


def test_core_version():
    assert lumox_core._get_core_version() == "0.0.1-dev.29"
    assert lumox_core._get_core_version.__text_signature__ == "()"
    with pytest.raises(TypeError):
        lumox_core._get_core_version(1)


def test_reimport_returns_the_same_module():
    path = lumox_core.__file__
    loader = importlib.machinery.ExtensionFileLoader("lumox_core", path)
    spec = importlib.util.spec_from_file_location("lumox_core", path, loader=loader)
    assert importlib.util.module_from_spec(spec) is lumox_core

    init = ctypes.PyDLL(path).PyInit_lumox_core
    init.restype = ctypes.py_object
    assert init() is lumox_core

    del sys.modules["lumox_core"]
    try:
        assert importlib.util.module_from_spec(spec) is lumox_core
    finally:
        sys.modules["lumox_core"] = lumox_core


@pytest.mark.parametrize("module", ["lumox_core", "_lib"])
def test_second_interpreter_is_refused(module):
    result = run_isolated(f"""
        import _testcapi
        import {module}
        _testcapi.run_in_subinterp('''
        try:
            import {module}
            print("imported")
        except ImportError as e:
            print("ImportError", e)
        ''')
        print({module}.__all__[0])
    """)
    if "No module named '_testcapi'" in result.stderr:
        pytest.skip("the interpreter has no _testcapi")
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert lines[0].startswith("ImportError") and "sub-interpreters" in lines[0]
    assert lines[1] in ("Timeframe", "get_core_version")


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_class_names_and_finality(cls):
    assert cls.__module__ == "builtins"
    assert cls.__qualname__ == cls.__name__
    assert cls.__bases__ == (object,)
    with pytest.raises(TypeError):
        type("Derived", (cls,), {})


@pytest.mark.parametrize("cls", [Timeframe, SymKind, Trade, TradeEvent, TradeDirection, Signal],
                         ids=lambda c: c.__name__)
def test_classes_without_constructor(cls):
    assert cls.__text_signature__ is None
    assert cls.__doc__ is None
    with pytest.raises(TypeError, match=exact("No constructor defined for " + cls.__name__)):
        cls()


def test_class_text_signatures():
    assert Sym.__text_signature__ == "()"
    assert not Sym.__doc__
    assert OhlcvBar.__text_signature__ == (
        "(open_time=None, close_time=None, open=None, high=None, low=None, close=None, volume=None)")
    assert not OhlcvBar.__doc__


@pytest.mark.parametrize("member, signature", [
    (Timeframe.from_str, "(timeframe)"),
    (Timeframe.Years, "(value)"),
    (Timeframe.Ranges, "(value)"),
    (Timeframe.Unknown, "()"),
    (Timeframe.from_duration, "(duration)"),
    (Sym.to_dict, "($self)"),
    (Sym.from_dict, "(dict)"),
    (Sym.DOGE_USD, "()"),
    (SymKind.from_str, "(kind)"),
    (SymKind.Other, "(kind)"),
    (SymKind.Crypto, "()"),
    (OhlcvBar.merge, "($self, other)"),
    (OhlcvBar.to_dict, "($self)"),
    (OhlcvBar.from_dict, "(obj)"),
])
def test_member_text_signatures(member, signature):
    assert member.__text_signature__ == signature


def test_getters_carry_no_doc():
    assert Sym.id.__doc__ is None
    assert OhlcvBar.open_time.__doc__ is None
    assert Timeframe.days.__doc__ is None


@pytest.mark.parametrize("make, attr", [
    (Sym, "id"), (Sym, "kind"), (Sym, "min_tick"), (Sym, "metadata"),
    (OhlcvBar, "open_time"), (OhlcvBar, "volume"),
])
def test_deleting_an_attribute_is_refused(make, attr):
    obj = make()
    before = repr(obj)
    with pytest.raises(AttributeError, match=exact("can't delete attribute")):
        delattr(obj, attr)
    assert repr(obj) == before


@pytest.mark.parametrize("make", [Sym, OhlcvBar, Timeframe.Unknown, SymKind.Stock])
def test_no_instance_attributes(make):
    obj = make()
    with pytest.raises(AttributeError):
        obj.foo = 1
    with pytest.raises(AttributeError):
        obj.foo


@pytest.mark.parametrize("call, message", [
    (lambda: Timeframe.Years(), "Timeframe.Years() missing 1 required positional argument: 'value'"),
    (lambda: Timeframe.Years(1, 2), "Timeframe.Years() takes 1 positional arguments but 2 were given"),
    (lambda: Timeframe.Years(1, value=2), "Timeframe.Years() got multiple values for argument 'value'"),
    (lambda: Timeframe.Years(count=2), "Timeframe.Years() got an unexpected keyword argument 'count'"),
    (lambda: Timeframe.Unknown(1), "Timeframe.Unknown() takes 0 positional arguments but 1 was given"),
    (lambda: Sym(1), "Sym.__new__() takes 0 positional arguments but 1 was given"),
    (lambda: Sym(id="x"), "Sym.__new__() got an unexpected keyword argument 'id'"),
    (lambda: Sym().to_dict(1, 2), "Sym.to_dict() takes 0 positional arguments but 2 were given"),
    (lambda: OhlcvBar(*range(8)), "OhlcvBar.__new__() takes from 0 to 7 positional arguments but 8 were given"),
    (lambda: OhlcvBar(None, open_time=None), "OhlcvBar.__new__() got multiple values for argument 'open_time'"),
    (lambda: OhlcvBar().merge(), "OhlcvBar.merge() missing 1 required positional argument: 'other'"),
    (lambda: OhlcvBar().merge(other=OhlcvBar(), x=1), "OhlcvBar.merge() got an unexpected keyword argument 'x'"),
])
def test_argument_errors(call, message):
    with pytest.raises(TypeError, match=exact(message)):
        call()


def test_keyword_arguments_are_accepted():
    assert repr(Timeframe.Years(value=3)) == "Years(3)"
    assert str(OhlcvBar(volume=2, open=1)).endswith("open: 1.0, high: NaN, low: NaN, close: NaN, volume: 2.0 }")


def test_conversion_type_error_is_wrapped_with_its_cause():
    with pytest.raises(TypeError) as info:
        Timeframe.Years("5")
    assert str(info.value) == "argument 'value': 'str' object cannot be interpreted as an integer"
    cause = info.value.__cause__
    assert type(cause) is TypeError
    assert str(cause) == "'str' object cannot be interpreted as an integer"


def test_other_conversion_errors_pass_unchanged():
    with pytest.raises(OverflowError) as info:
        Timeframe.Years(-1)
    assert not str(info.value).startswith("argument")
    assert info.value.__cause__ is None


def test_objects_compare_and_hash_by_identity():
    a, b = Sym(), Sym()
    assert a == a and a != b
    assert len({a, b}) == 2
    assert Timeframe.Days(1) != Timeframe.Days(1)


def test_layouts_are_not_interchangeable():
    bar = OhlcvBar()
    with pytest.raises(TypeError):
        bar.__class__ = Sym
    with pytest.raises(TypeError):
        Sym.to_dict(bar)
    with pytest.raises(TypeError):
        object.__new__(Sym)


def test_replaced_new_cannot_make_objects_without_payload():
    result = run_isolated("""
        import lumox_core
        for cls in (lumox_core.Sym, lumox_core.OhlcvBar, lumox_core.Timeframe):
            cls.__new__ = lambda c: object.__new__(c)
            try:
                cls()
            except TypeError as e:
                print(e)
    """)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == [
        "cannot create 'Sym' instances", "cannot create 'OhlcvBar' instances",
        "cannot create 'Timeframe' instances",
    ]
