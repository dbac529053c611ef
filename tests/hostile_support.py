"""Seeded hostile values, and the driver that calls every public callable of lumox_core and _lib
with them.

`Pool(rng, world).draw(target)` gives one value from: integers at and beyond the 64-bit bounds,
special floats, numpy scalars and arrays, lone-surrogate strings, bytes, sequences whose
`__len__`, `__iter__` or `__getitem__` raise, lie or call back into the call's objects, numbers
whose `__float__`, `__index__` or `__bool__` raise, naive and foreign-zone datetimes, the
library's own objects and the object being called.

`run_group` (meant for a child interpreter) finds the callables of one class or of one module's
functions by introspection and calls each of them with such values. After every call: no
SystemError, no MemoryError, no C++ exception text, no exception left pending after a call that
returned, no object left borrowed, no unraisable error, and a call that its text signature cannot
bind fails with TypeError. Every call is announced on stderr first, so a crash names it.
"""
import copy
import ctypes
import datetime as dt
import faulthandler
import itertools
import math
import operator
import random
import re
import sys
import warnings

UTC = dt.timezone.utc
NAN = float("nan")


class HostileError(Exception):
    """Raised on purpose by the pool's objects."""


class Hostile:
    """Base of the pool's own objects; the repr is the label that names them in a report."""

    label = "hostile"

    def __repr__(self):
        return self.label


# ---- calls back into the objects of the call under way ------------------------------------

# Zero-argument members a callback may call; display and to_pandas print or import pandas.
_QUIET = {"display", "to_pandas"}


class Reentry:
    """The objects that a callback of the pool calls into while a call is under way."""

    def __init__(self):
        self.victims = []
        self.touched = []
        self.rng = random.Random(0)
        self.active = False

    def poke(self):
        """Calls one member that needs no argument on one of the victims (never nested)."""
        if self.active or not self.victims:
            return
        self.active = True
        try:
            obj = self.rng.choice(self.victims)
            self.touched.append(obj)
            members = zero_arg_members(type(obj))
            if members:
                try:
                    self.rng.choice(members)[1](obj)
                except Exception:  # noqa: BLE001
                    pass
        finally:
            self.active = False


REENTRY = Reentry()


def is_method(attr):
    return type(attr).__name__ == "method_descriptor"


def is_getset(attr):
    return type(attr).__name__ == "getset_descriptor"


def is_slot(attr):
    return type(attr).__name__ == "wrapper_descriptor"


def text_params(fn):
    """(names, required) from a text signature such as "($self, a, b=None)"; None without one."""
    sig = getattr(fn, "__text_signature__", None)
    if sig is None:
        return None
    names, required = [], 0
    for part in sig.strip()[1:-1].split(","):
        part = part.strip()
        if not part or part.startswith("$") or part in ("/", "*"):
            continue
        names.append(part.split("=")[0])
        if "=" not in part:
            required += 1
    return names, required


_zero_arg_cache = {}


def zero_arg_members(cls):
    """(name, call(obj)) for the getters of cls, its methods that need no argument and its
    iteration step."""
    if cls not in _zero_arg_cache:
        out = []
        for name, attr in vars(cls).items():
            if is_getset(attr):
                out.append((name, lambda o, name=name: getattr(o, name)))
            elif is_method(attr) and name not in _QUIET:
                params = text_params(attr)
                if params is not None and params[1] == 0:
                    out.append((name, lambda o, name=name: getattr(o, name)()))
            elif name == "__next__":
                out.append((name, next))
        _zero_arg_cache[cls] = out
    return _zero_arg_cache[cls]


# ---- hostile objects -------------------------------------------------------------------------


def _dunder(behaviour):
    """'raise': raise HostileError; ('return', v): return v; ('reenter', v): call back into the
    call's objects, then return v, or raise when v is HostileError."""
    kind, value = behaviour if isinstance(behaviour, tuple) else (behaviour, HostileError)

    def dunder(self, *args):
        if kind == "reenter":
            REENTRY.poke()
        if kind == "raise" or value is HostileError:
            raise HostileError(self.label)
        return value

    return dunder


def hostile(label, base=Hostile, **dunders):
    """An object whose named dunders behave as given (see _dunder)."""
    attrs = {name: _dunder(b) for name, b in dunders.items()}
    attrs["label"] = label
    if base is not Hostile:
        attrs["__repr__"] = Hostile.__repr__
    return type("H", (base,) if base is Hostile else (base, Hostile), attrs)


def numbers():
    """Objects whose numeric conversions raise, lie or call back."""
    made = [
        hostile("float:raises", __float__="raise")(),
        hostile("float:returns-str", __float__=("return", "x"))(),
        hostile("float:returns-nan", __float__=("return", NAN))(),
        hostile("float:reenters", __float__=("reenter", 1.5))(),
        hostile("index:raises", __index__="raise")(),
        hostile("index:2**70", __index__=("return", 2**70))(),
        hostile("index:-1", __index__=("return", -1))(),
        hostile("index:returns-float", __index__=("return", 1.5))(),
        hostile("index:reenters", __index__=("reenter", 1))(),
        hostile("bool:raises", __bool__="raise")(),
        hostile("bool:returns-2", __bool__=("return", 2))(),
        hostile("bool:reenters", __bool__=("reenter", True))(),
        hostile("all:reenter", __float__=("reenter", 2.0), __index__=("reenter", 2), __bool__=("reenter", False))(),
        hostile("all:reenter-raise", __float__="reenter", __index__="reenter", __bool__="reenter")(),
        hostile("eq:raises", __eq__="raise", __hash__=("return", 0))(),
        hostile("eq:reenters", __eq__=("reenter", True), __ne__=("reenter", False), __hash__=("return", 1))(),
        hostile("getattr:raises", __getattr__="raise")(),
        hostile("getattr:reenters", __getattr__="reenter")(),
        hostile("float-subclass:float-raises", base=float, __float__="raise")(2.5),
        hostile("int-subclass:index-raises", base=int, __index__="raise", __int__="raise")(3),
        hostile("str-subclass:eq-raises", base=str, __eq__="raise", __hash__=("return", 0))("1h"),
    ]
    # Named like a numpy bool, so the library asks it for its truth.
    for label, truth in (("fake-numpy-bool:raises", "raise"), ("fake-numpy-bool:returns-1", ("return", 1)),
                         ("fake-numpy-bool:reenters", ("reenter", True))):
        cls = type("bool_", (Hostile,), {"__module__": "numpy", "label": label, "__bool__": _dunder(truth)})
        made.append(cls())
    return made


class GetitemSeq(Hostile):
    """A sequence over `items`, iterated through __getitem__, that claims `claim` items and may
    fail, lie or call back."""

    def __init__(self, label, items, claim=None, len_raises=False, iter_raises_at=None,
                 getitem_raises_at=None, reenter=False):
        self.label, self.items, self.claim = label, list(items), claim
        self.len_raises, self.iter_raises_at = len_raises, iter_raises_at
        self.getitem_raises_at, self.reenter = getitem_raises_at, reenter

    def __len__(self):
        if self.reenter:
            REENTRY.poke()
        if self.len_raises:
            raise HostileError(self.label)
        return len(self.items) if self.claim is None else self.claim

    def __getitem__(self, i):
        if self.reenter:
            REENTRY.poke()
        if self.getitem_raises_at is not None and i == self.getitem_raises_at:
            raise HostileError(self.label)
        return self.items[i]


class Seq(GetitemSeq):
    """GetitemSeq with its own iterator, which may fail at an item."""

    def __iter__(self):
        for i, item in enumerate(self.items):
            if self.reenter:
                REENTRY.poke()
            if self.iter_raises_at is not None and i == self.iter_raises_at:
                raise HostileError(self.label)
            yield item


class IterableOnly(Hostile):
    """Iterable with a length, but no sequence."""

    def __init__(self, label, items):
        self.label, self.items = label, list(items)

    def __len__(self):
        return len(self.items)

    def __iter__(self):
        return iter(self.items)


class LyingList(list):
    """A list subclass that claims another length."""

    def __init__(self, items, claim):
        super().__init__(items)
        self.claim = claim

    def __len__(self):
        return self.claim

    def __repr__(self):
        return f"LyingList(claim={self.claim!r}, {list.__repr__(self)})"


class Frame(Hostile):
    """An object with column attributes, as a DataFrame offers them."""

    def __init__(self, label, columns):
        self.label = label
        for name, col in columns.items():
            setattr(self, name, col)


def datetimes():
    class HostileDatetime(dt.datetime):
        """A UTC datetime whose fields are read by attribute and lie."""

        def __repr__(self):
            return "HostileDatetime"

        @property
        def tzinfo(self):
            REENTRY.poke()
            return UTC

        @property
        def year(self):
            return 10**30

    class BadMonth(dt.datetime):
        def __repr__(self):
            return "BadMonthDatetime"

        @property
        def month(self):
            raise HostileError("month")

    class FakeUtc(dt.tzinfo):
        def utcoffset(self, d):
            return dt.timedelta(0)

        def __eq__(self, other):
            REENTRY.poke()
            raise HostileError("tz eq")

        __hash__ = object.__hash__

        def __repr__(self):
            return "FakeUtc"

    class BadDays(dt.timedelta):
        def __repr__(self):
            return "BadDaysTimedelta"

        @property
        def days(self):
            raise HostileError("days")

    t0 = dt.datetime(2024, 1, 1, tzinfo=UTC)
    return [
        dt.datetime(2024, 1, 1, 1),  # naive
        t0, t0 + dt.timedelta(hours=2), t0 + dt.timedelta(minutes=90, microseconds=1),
        dt.datetime(2024, 1, 1, 2, tzinfo=dt.timezone(dt.timedelta(hours=5))),
        dt.datetime.min.replace(tzinfo=UTC), dt.datetime.max.replace(tzinfo=UTC),
        dt.datetime(2024, 1, 1, tzinfo=FakeUtc()),
        HostileDatetime(2024, 1, 1, tzinfo=UTC), BadMonth(2024, 1, 1, tzinfo=UTC),
        dt.date(2024, 1, 1), dt.time(1, 0),
        dt.timedelta(0), dt.timedelta(hours=1), dt.timedelta(seconds=0.5), dt.timedelta(microseconds=-1),
        dt.timedelta(days=-3), dt.timedelta.max, dt.timedelta.min, BadDays(hours=1),
    ]


def numpy_values():
    try:
        import numpy as np
    except ImportError:
        return []
    a = np.arange(10.0)
    readonly = np.arange(4.0)
    readonly.flags.writeable = False
    return [
        np.float64(NAN), np.float64(2.5), np.float32(1.5), np.float16(np.inf), np.longdouble(1e300) ** 2,
        np.int64(-1), np.int64(2**63 - 1), np.int64(-(2**63)), np.uint64(2**64 - 1), np.int8(-128), np.int32(7),
        np.bool_(True), np.bool_(False), np.str_("1h"), np.bytes_(b"1h"),
        np.datetime64("2024-01-01T01:00"), np.timedelta64(1, "h"),
        np.arange(3.0), np.array([NAN, np.inf, -np.inf]), np.array([], dtype=float), np.zeros((2, 2)),
        np.zeros((0, 3)), np.array(3.0), a[::-1], a[::3], np.arange(6.0).reshape(2, 3).T[0],
        np.array([1.0, 2.0, 3.0], dtype=">f8"), np.arange(3, dtype=np.int64), np.arange(3, dtype=np.uint8),
        np.array([True, False, True]), np.array([1.0, 2.0], dtype=np.float32), np.array(["a", "b"]),
        np.array([None, 1.0], dtype=object), np.array(["2024-01-01"], dtype="datetime64[ns]"),
        np.array([1 + 1j]), readonly, np.broadcast_to(np.array(1.5), (5,)),
        np.array([np.bool_(True), None], dtype=object),
    ]


PLAIN = [
    None, True, False, 0, 1, 2, 3, -1, 2**31 - 1, 2**31, -(2**31) - 1, 2**32, 2**63 - 1, 2**63, -(2**63),
    -(2**63) - 1, 2**64 - 1, 2**64, 10**30, -(10**30),
    0.0, -0.0, 1.5, 100.0, -1.5, NAN, -NAN, math.inf, -math.inf, 5e-324, 1.7976931348623157e308, 2.0**63, 1e-300,
    "", "x", "1h", "1D", "12M", "0s", "stock", "crypto", "\ud800", "a\udfffb", "\x00", "é", "\U0001d518" * 3,
    "9" * 50, "-1s", "1" + "0" * 30 + "s", " 1h ", "1h\x00",
    b"", b"1h", b"\xff", bytearray(b"1h"), memoryview(b"abc"),
    (), [], {}, set(), frozenset({1}), range(3), range(0), object(), Ellipsis, NotImplemented, int, 1 + 2j,
    slice(None), slice(0, 2), slice(1, None), slice(-2, None), slice(2**70, -(2**70)), slice(None, None, -1),
    slice(None, None, 0), slice(None, None, 2), slice("a", "b"), slice(1.5), slice(2**63, None),
]


class Pool:
    """Values for one call: plain and hostile values, the world's objects, sequences built from
    them, and the target itself."""

    _fixed = None
    _numbers = None

    def __init__(self, rng, world):
        self.rng, self.world = rng, world
        if Pool._fixed is None:
            Pool._numbers = numbers()
            Pool._fixed = PLAIN + Pool._numbers + datetimes() + numpy_values()
        self.fixed = Pool._fixed
        self.objects = [o for _, o in world.items]
        self.classes = list(world.classes)

    def item_sets(self, target):
        w = self.world
        bars = w.of_type("OhlcvBar")[:2]
        signals = w.of_type("Signal")[:3]
        return [
            [1.0, 2.0, NAN], [1, 2**64, -1], [1.5], [], bars, bars + [None], signals + [None], [None, None],
            [True, False, None], [1.0, None, "x"] + bars, [self._numbers[0], 1.0],
            [self.rng.choice(self._numbers) for _ in range(3)], [target], [target, 1.0], self.objects[:3],
        ]

    def sequence(self, target):
        rng = self.rng
        items = rng.choice(self.item_sets(target))
        variant = rng.randrange(14)
        if variant == 0:
            return list(items)
        if variant == 1:
            return tuple(items)
        claims = [2**60, sys.maxsize, 2**31, 0, -1, 2**100]
        if variant == 2:
            return LyingList(items, rng.choice(claims))
        if variant == 3:
            return IterableOnly("iterable-only", items)
        kinds = [
            ("seq", {}), ("seq:claims", {"claim": rng.choice(claims)}), ("seq:len-raises", {"len_raises": True}),
            ("seq:iter-raises-first", {"iter_raises_at": 0}), ("seq:iter-raises-second", {"iter_raises_at": 1}),
            ("seq:reenters", {"reenter": True}), ("seq:reenters-claims", {"reenter": True, "claim": 2**60}),
        ]
        if variant < 4 + len(kinds):
            label, kw = kinds[variant - 4]
            return Seq(f"{label}{kw.get('claim', '')}", items, **kw)
        kw = rng.choice([{}, {"getitem_raises_at": 0}, {"getitem_raises_at": 1}, {"reenter": True}])
        return GetitemSeq(f"getitem-seq{kw}", items, **kw)

    def frame(self, target):
        names = ["open", "high", "low", "close", "volume", "open_time", "close_time", "time"]
        cols = {n: self.sequence(target) for n in self.rng.sample(names, self.rng.randrange(len(names) + 1))}
        if self.rng.random() < 0.3:
            t0 = dt.datetime(2024, 1, 1, tzinfo=UTC)
            cols["open_time"] = [t0, t0 + dt.timedelta(hours=1)]
            cols["close"] = [1.0, 2.0]
        return Frame(f"frame({sorted(cols)})", cols)

    def draw(self, target):
        rng = self.rng
        r = rng.random()
        if r < 0.05:
            return target
        if r < 0.30:
            return rng.choice(self.objects + self.classes)
        if r < 0.50:
            return self.sequence(target)
        if r < 0.55:
            return self.frame(target)
        if r < 0.60:
            w = self.world
            return rng.choice([{}, {0: rng.choice(self.objects)}, {2**64: None}, {-1: None}, {1.5: None},
                               {hostile("index:reenters", __index__=("reenter", 0))(): None},
                               {hostile("index:raises", __index__="raise")(): None}, {"a": 1}, {0: None, 1: 2}]
                              + [{i: s for i, s in enumerate(w.of_type("Signal"))}])
        return rng.choice(self.fixed)


# ---- the world: objects of every class, made through the public callables ---------------------


class World:
    """Objects of the library's classes made through their public callables, with labels."""

    def __init__(self, lx):
        self.lx, self.items, self.classes = lx, [], []
        self._benign = None

    def add(self, label, obj):
        self.items.append((label, obj))
        return obj

    def get(self, label):
        for lab, o in self.items:
            if lab == label:
                return o
        raise KeyError(label)

    def of_type(self, name):
        return [o for _, o in self.items if type(o).__name__ == name]

    def label_of(self, obj):
        for label, o in self.items:
            if o is obj:
                return label
        return None


def our_types(modules):
    """The classes listed in the modules' __all__."""
    out = []
    for m in modules:
        for name in m.__all__:
            v = getattr(m, name)
            if isinstance(v, type):
                out.append(v)
    return out


def is_ours(obj):
    """An object of one of the library's classes (heap types named in builtins)."""
    t = type(obj)
    return t.__module__ == "builtins" and bool(t.__flags__ & (1 << 9)) and not issubclass(t, Hostile)


def build_world(lx, lib_classes):
    """Stores with ordinary and with odd bars (absent times, the ends of the time range, NaN and
    infinite prices), contexts over them (some advanced), backtests with closed and open trades,
    then what the constructors, static constructors, class attributes and getters of the classes
    hand out (`expand`), so every class reachable from these has a few objects."""
    w = World(lx)
    t0 = dt.datetime(2024, 1, 1, tzinfo=UTC)
    hour = dt.timedelta(hours=1)
    bars = [lx.OhlcvBar(t0 + i * hour, t0 + (i + 1) * hour, 10.0 + i, 12.0 + i, 9.0 + i, 11.0 + i, 100.0)
            for i in range(6)]
    lo, hi = dt.datetime.min.replace(tzinfo=UTC), dt.datetime.max.replace(tzinfo=UTC)
    odd = [lx.OhlcvBar(hi, lo, math.inf, NAN, -math.inf, 1e308, 0.0), lx.OhlcvBar(),
           lx.OhlcvBar(lo, lo, 1.0, 1.0, 1.0, 1.0, NAN), lx.OhlcvBar(hi, hi, -1e308, 1e308, 5e-324, 0.0, -1.0),
           lx.OhlcvBar(t0, None, 2.0, 3.0, 1.0, 2.0, 1.0)]
    for i, b in enumerate(bars[:2]):
        w.add(f"bar{i}", b)
    w.add("odd_bar", odd[0])
    store = w.add("store", lx.Ohlcv.from_bars(bars))
    store.timeframe = lx.Timeframe.Hours(1)
    odd_store = w.add("odd_store", lx.Ohlcv.from_bars(odd))
    w.add("empty_store", lx.Ohlcv())
    ctx = w.add("ctx", lx.Ctx(store, lx.Sym.BTC_USD()))
    ctx.next()
    ctx.next()
    w.add("fresh_ctx", lx.Ctx(store.ref()))
    w.add("empty_ctx", lx.Ctx())
    odd_ctx = w.add("odd_ctx", lx.Ctx(odd_store))
    odd_ctx.next()
    bt = w.add("backtest", lx.Backtest(lx.Ctx(store.copy())))
    bt.signal_list([lx.Signal.Long(), None, lx.Signal.Short(), None])
    w.add("backtest_on_close", lx.Backtest(lx.Ctx(store.ref()), 500.0, True))
    odd_bt = w.add("odd_backtest", lx.Backtest(lx.Ctx(odd_store.ref()), NAN))
    odd_bt.signal_list([lx.Signal.Size(math.inf), lx.Signal.Equity_pct(-1e308), None, lx.Signal.Short()])
    w.add("store_handle", ctx.ohlcv)
    key = tuple(lib_classes)
    if key not in _recipes:
        classes = list(our_types([lx])) + list(lib_classes)
        _recipes[key] = (expand(w, classes), classes)
    else:
        for label, make in _recipes[key][0]:
            w.add(label, make(w))
    w.classes = _recipes[key][1]
    return w


_recipes = {}
PLAIN_ARGS = [(), (1,), (1.5,), ("1h",), ("stock",), (dt.datetime(2024, 1, 1, 2, tzinfo=UTC),),
              (dt.timedelta(hours=1),)]
EXTREME_ARGS = [(2**64 - 1,), (math.inf,), (NAN,), (-1e308,), ("18446744073709551615s",),
                (dt.datetime.max.replace(tzinfo=UTC),), (dt.timedelta.max,)]
PER_CLASS = 6


def expand(w, classes, passes=3):
    """Adds objects that the classes' callables hand out, given plain or extreme arguments or the
    world's objects, up to PER_CLASS a class, until nothing new turns up. Classes handed out
    that no module lists join `classes`. Returns how each object was made, as (label,
    make(world)) in order, to rebuild the same world without the search."""
    recipes = []

    def count(cls):
        return sum(type(o) is cls for _, o in w.items)

    def found(label, make):
        recipes.append((label, make))
        w.add(label, make(w))

    def attempt(fn):
        try:
            return True, fn()
        except Exception:  # noqa: BLE001
            return False, None

    for _ in range(passes):
        before = len(recipes)
        for cls in classes:
            if cls.__text_signature__ is not None:
                for args in PLAIN_ARGS + EXTREME_ARGS + [("@" + label,) for label, _ in w.items]:
                    if count(cls) >= PER_CLASS:
                        break
                    label = f"{cls.__name__}{_shown(args)}"
                    if any(lab == label for lab, _ in w.items):
                        continue
                    ok, _ = attempt(lambda: cls(*_resolve(w, args)))
                    if ok:
                        found(label, lambda w, cls=cls, args=args: cls(*_resolve(w, args)))
            for name, attr in vars(cls).items():
                label = f"{cls.__name__}.{name}"
                if isinstance(attr, cls) and not any(lab == label for lab, _ in w.items):
                    found(label, lambda w, cls=cls, name=name: getattr(cls, name))
                elif isinstance(attr, staticmethod):
                    for group in (PLAIN_ARGS, EXTREME_ARGS):
                        for args in group:
                            label = f"{cls.__name__}.{name}{_shown(args)}"
                            if count(cls) >= PER_CLASS or any(lab == label for lab, _ in w.items):
                                break
                            ok, r = attempt(lambda: getattr(cls, name)(*args))
                            if ok and type(r) is cls:
                                found(label, lambda w, cls=cls, name=name, args=args: getattr(cls, name)(*args))
                                break
        for label, obj in list(w.items):
            for name, attr in vars(type(obj)).items():
                if not is_getset(attr):
                    continue
                ok, v = attempt(lambda: getattr(obj, name))
                for k, x in enumerate(v[:2] if ok and isinstance(v, list) else [v] if ok else []):
                    index = k if isinstance(v, list) else None
                    new_label = f"{label}.{name}" + ("" if index is None else f"[{k}]")
                    if not is_ours(x) or count(type(x)) >= PER_CLASS or any(lab == new_label for lab, _ in w.items):
                        continue
                    found(new_label, lambda w, label=label, name=name, index=index: _getter(w, label, name, index))
                    if type(x) not in classes:
                        classes.append(type(x))  # handed out, though not listed
        if len(recipes) == before:
            break
    return recipes


def _shown(args):
    return "(" + ", ".join(a[1:] if isinstance(a, str) and a.startswith("@") else repr(a) for a in args) + ")"


def _resolve(w, args):
    return tuple(w.get(a[1:]) if isinstance(a, str) and a.startswith("@") else a for a in args)


def _getter(w, label, name, index):
    v = getattr(w.get(label), name)
    return v if index is None else v[index]


# ---- the callables of a class or module -------------------------------------------------------

class Callable:
    """One public callable: `kind` is new, static, attr, method, get, set, del, slot or ops."""

    def __init__(self, owner, kind, name, attr=None):
        self.owner, self.kind, self.name, self.attr = owner, kind, name, attr
        self.params = None
        if kind == "new":
            self.params = text_params(owner)
        elif kind in ("static", "method", "function"):
            self.params = text_params(attr if kind != "static" else getattr(owner, name))

    @property
    def title(self):
        if self.kind == "function":
            return self.name
        return f"{self.owner.__name__}.{self.name}" + {"get": " (get)", "set": " (set)", "del": " (del)"}.get(
            self.kind, "")


def callables_of_class(cls):
    out = [Callable(cls, "new", "__new__")]
    for name, attr in vars(cls).items():
        if name == "__new__":
            continue
        if isinstance(attr, staticmethod):
            out.append(Callable(cls, "static", name))
        elif isinstance(attr, cls):
            out.append(Callable(cls, "attr", name))
        elif is_method(attr):
            out.append(Callable(cls, "method", name, attr))
        elif is_getset(attr):
            out += [Callable(cls, "get", name), Callable(cls, "set", name), Callable(cls, "del", name)]
        elif is_slot(attr):
            out.append(Callable(cls, "slot", name, attr))
    out.append(Callable(cls, "ops", "<object protocols>"))
    return out


def callables_of_module(module):
    return [Callable(module, "function", name, getattr(module, name)) for name in module.__all__
            if not isinstance(getattr(module, name), type)]


def groups(lx, lib):
    """(module, group) names: one per class of each module, one per class that the callables
    hand out though no module lists it, and each module's functions."""
    out = []
    for m in (lx, lib):
        out += [(m.__name__, name) for name in m.__all__ if isinstance(getattr(m, name), type)]
        out.append((m.__name__, "<functions>"))
    listed = our_types([lx, lib])
    handed_out = [c for c in build_world(lx, our_types([lib])[:1]).classes if c not in listed]
    return out + [(lx.__name__, c.__name__) for c in handed_out]


# ---- one call and its checks ------------------------------------------------------------------

_occurred = ctypes.pythonapi.PyErr_Occurred
_occurred.restype = ctypes.c_void_p
_occurred.argtypes = []
_seq_getitem = ctypes.pythonapi.PySequence_GetItem
_seq_getitem.restype = ctypes.py_object
_seq_getitem.argtypes = [ctypes.py_object, ctypes.c_ssize_t]

# Texts of C++ standard exceptions that reached Python as RuntimeError.
CXX_TEXT = re.compile(r"vector::|basic_string|bad optional access|bad_variant|bad_function_call|bad_weak_ptr|"
                      r"bad_array_new_length|std::|_M_|unknown internal failure|map::at|stoi|stol|stod")
BORROW_TEXTS = ("Already borrowed", "Already mutably borrowed")
CALLABLE_TIMEOUT = 300  # seconds for all calls of one callable: beyond, the child dumps its stack and exits
BOGUS_KEYWORDS = ["", "x", "self", "\ud800", "é"]


class StrName(str):
    """A keyword name that is a str subclass."""


def pending_error():
    """The exception left set by the last call, if any (ctypes raises it on return)."""
    try:
        _occurred()
    except BaseException as e:  # noqa: BLE001
        return e
    return None


def binds(params, npos, keywords):
    names, required = params
    if npos > len(names) or len(set(keywords)) != len(keywords):
        return False
    for k in keywords:
        if k not in names or names.index(k) < npos:
            return False
    return all(i < npos or names[i] in keywords for i in range(required))


def benign(w):
    """Values a callable may well accept, built over world w, in a fixed order."""
    if w._benign is None:
        t0 = dt.datetime(2024, 1, 1, tzinfo=UTC)
        lx = w.lx
        signals = [lx.Signal.Long(), None, lx.Signal.Short(), None]
        good = Frame("frame(good)", {"open_time": [t0, t0 + dt.timedelta(hours=1)], "close": [1.0, 2.0],
                                     "open": [1.0, 1.5], "volume": [3.0, 4.0]})
        odd_signals = [lx.Signal.Size(math.inf), lx.Signal.Equity_pct(NAN), lx.Signal.Size(-1e308),
                       lx.Signal.Close_all(), lx.Signal.Hold(), lx.Signal.Equity_pct(1e308)]
        values = [0, 1, 2, 3, 14, -1, 2**31, 2**32, 2**62, 2**63 - 1, 2**64 - 1, -(2**63),
                  1.5, 0.5, 100.0, -0.0, 5e-324, 1e308, -1e308, math.inf, -math.inf, NAN, True, False, None,
                  "1h", "1D", "stock", "BTC", "", "\ud800", "0s", "1W", "1Y", "-1h", "1hh", "4294967296M",
                  "18446744073709551615s", "99999999999999999999D",
                  t0 + dt.timedelta(hours=2), t0 + dt.timedelta(minutes=30), dt.datetime.min.replace(tzinfo=UTC),
                  dt.datetime.max.replace(tzinfo=UTC), dt.timedelta(hours=1), dt.timedelta(days=1),
                  dt.timedelta(seconds=1), dt.timedelta.max, slice(1, 4), slice(None), slice(-2, None),
                  slice(None, None, 2), slice(2**63 - 1, -(2**63)), [1.0, 2.0, 3.0], [math.inf, -math.inf, NAN],
                  [1e308, 1e308, -1e308], [], [True, False, None, True, False, True],
                  w.of_type("OhlcvBar")[:2] + w.of_type("OhlcvBar")[:1], w.of_type("OhlcvBar")[-3:], signals,
                  odd_signals, {0: signals[0], 2: signals[2]}, {2**64 - 1: odd_signals[0], 0: odd_signals[2]},
                  good]
        try:
            import numpy as np
            values += [np.arange(6.0), np.arange(6.0)[::-1]]
        except ImportError:
            pass
        w._benign = values + [o for _, o in w.items]
    return w._benign


class _ReenteringDatetime(dt.datetime):
    @property
    def tzinfo(self):
        REENTRY.poke()
        return super().tzinfo

    def __repr__(self):
        return f"reentering({dt.datetime.__repr__(self)})"


class _ReenteringTimedelta(dt.timedelta):
    @property
    def days(self):
        REENTRY.poke()
        return super().days

    def __repr__(self):
        return f"reentering({dt.timedelta.__repr__(self)})"


class _ReenteringKey(Hostile):
    def __init__(self, key, then):
        self.key, self.then, self.label = key, then, f"reentering-key({key!r})"

    def __index__(self):
        REENTRY.poke()
        if self.then == "raise":
            raise HostileError(self.label)
        return self.key

    def __hash__(self):
        return hash(self.key)

    def __eq__(self, other):
        return self is other


def lookalike(v, rng):
    """A value that converts like v but calls back into the call's objects on the way (and at
    times raises right after)."""
    then = "raise" if rng.random() < 0.25 else "return"
    if isinstance(v, bool):
        cls = type("bool_", (Hostile,), {"__module__": "numpy", "label": f"reentering-numpy-bool({v})",
                                         "__bool__": _dunder(("reenter", HostileError if then == "raise" else v))})
        return cls()
    if isinstance(v, (int, float)):
        out = HostileError if then == "raise" else v
        return hostile(f"reentering({v!r}{', then raises' if then == 'raise' else ''})",
                       __float__=("reenter", HostileError if out is HostileError else float(out)),
                       __index__=("reenter", out if not isinstance(out, float) else HostileError))()
    if isinstance(v, dt.datetime) and v.tzinfo is not None:
        return _ReenteringDatetime(v.year, v.month, v.day, v.hour, v.minute, v.second, v.microsecond, v.tzinfo)
    if isinstance(v, dt.timedelta):
        return _ReenteringTimedelta(v.days, v.seconds, v.microseconds)
    if isinstance(v, slice):
        wrap = lambda x: x if x is None else _ReenteringKey(x, then)  # noqa: E731
        return slice(wrap(v.start), wrap(v.stop), v.step)
    if isinstance(v, dict):
        return {_ReenteringKey(key, then): item for key, item in v.items()}
    if isinstance(v, Frame):
        return Frame(f"reentering-{v.label}", {n: lookalike(col, rng) for n, col in vars(v).items() if n != "label"})
    if isinstance(v, (list, tuple)) or type(v).__name__ == "ndarray":
        items = list(v)
        kind = rng.choice([Seq, GetitemSeq])
        kw = {"iter_raises_at": len(items) - 1} if then == "raise" and kind is Seq and items else {}
        return kind(f"reentering-{kind.__name__}({len(items)} items{', then raises' if kw else ''})", items,
                    reenter=True, **kw)
    return v


def learn(driver, c):
    """For each parameter of c, the indices into benign() that its conversion takes: a value is
    taken when the call returns, fails in the library's own way (RuntimeError) or fails on a later
    parameter ("argument '<later>': ...")."""
    if c.kind == "set":
        names = [c.name]
    elif c.kind in ("new", "static", "method", "function") and c.params:
        names = c.params[0]
    else:
        return []
    cls = c.owner if isinstance(c.owner, type) else None
    saved = REENTRY.victims
    REENTRY.victims = []
    accepted = [[] for _ in names]
    try:
        for k in range(len(names)):
            world = driver.world(cls)
            values = benign(world)
            target = next((o for _, o in world.items if type(o) is cls), cls)
            for idx, v in enumerate(values):
                args = [values[accepted[j][0]] if accepted[j] else values[0] for j in range(k)] + [v]
                args += [values[0]] * (len(names) - k - 1)
                try:
                    if c.kind == "set":
                        setattr(target, c.name, v)
                    elif c.kind == "new":
                        cls(*args)
                    elif c.kind == "static":
                        getattr(cls, c.name)(*args)
                    elif c.kind == "method":
                        getattr(target, c.name)(*args)
                    else:
                        c.attr(*args)
                except RuntimeError:
                    pass
                except Exception as e:  # noqa: BLE001
                    if not any(str(e).startswith(f"argument '{later}'") for later in names[k + 1:]):
                        continue
                accepted[k].append(idx)
    finally:
        REENTRY.victims = saved
    return accepted


class Driver:
    def __init__(self, lx, lib, seed, calls, log=sys.stderr):
        self.lx, self.lib, self.seed, self.calls, self.log = lx, lib, seed, calls, log
        self.lib_classes = our_types([lib])
        self.failures = []
        self.unraisable = []
        self._accepted = {}
        sys.unraisablehook = lambda u: self.unraisable.append(f"{u.exc_type.__name__}: {u.exc_value}")

    # the objects a group's calls run against
    def world(self, cls):
        others = [c for c in self.lib_classes if c is not cls][:1]
        lib = ([cls] if cls in self.lib_classes else []) + others
        return build_world(self.lx, lib)

    def describe(self, world, v):
        label = world.label_of(v)
        if label:
            return label
        if isinstance(v, type):
            return v.__name__
        if isinstance(v, (list, tuple)) and not isinstance(v, LyingList):
            inner = ", ".join(self.describe(world, x) for x in v[:4])
            return ("[%s]" if isinstance(v, list) else "(%s)") % inner
        text = " ".join(repr(v).split())
        return text if len(text) <= 80 else text[:77] + "..."

    def value(self, rng, pool, c, k, target):
        """An argument for parameter k: often one it was seen to accept, or a lookalike of one
        that calls back into the call's objects while it is converted, else from the pool."""
        accepted = self.accepted(c)[k] if k is not None and k < len(self.accepted(c)) else []
        r = rng.random()
        if accepted and r < 0.65:
            v = benign(pool.world)[rng.choice(accepted)]
            return v if r < 0.4 else lookalike(v, rng)
        return pool.draw(target)

    def arguments(self, rng, pool, c, target):
        params = c.params
        names = params[0] if params else []
        npos = rng.choice([len(names)] * 3 + list(range(len(names) + 3)))
        args = [self.value(rng, pool, c, k, target) for k in range(npos)]
        kw = {}
        if rng.random() < 0.35:
            for _ in range(rng.randrange(1, 3)):
                if names and rng.random() < 0.7:
                    k = rng.randrange(len(names))
                    name = StrName(names[k]) if rng.random() < 0.1 else names[k]
                else:
                    k, name = None, rng.choice(BOGUS_KEYWORDS)
                kw[name] = self.value(rng, pool, c, k, target)
        return args, kw

    def accepted(self, c):
        """Per parameter, the indices into benign() of the values its conversion takes, found by
        trying each in turn on a world of its own (the same every time)."""
        if c.title not in self._accepted:
            self._accepted[c.title] = learn(self, c)
        return self._accepted[c.title]

    def fail(self, title, i, what, text):
        self.failures.append(f"FAIL seed={self.seed} call={title} #{i}: {what}\n    {text}")

    def run_call(self, c, i):
        rng = random.Random(f"{self.seed}:{c.title}:{i}")
        cls = c.owner if isinstance(c.owner, type) else None
        world = self.world(cls)
        pool = Pool(rng, world)
        REENTRY.rng = random.Random(rng.random())
        REENTRY.victims = [o for _, o in world.items]
        REENTRY.touched = []
        instances = [o for _, o in world.items if cls is not None and type(o) is cls]
        target = rng.choice(instances) if instances else cls
        if c.kind not in ("new", "static", "attr", "function") and not instances:
            self.fail(c.title, i, "no object of the class is reachable through the public callables", "")
            return
        args, kw = self.arguments(rng, pool, c, target)
        call, shown = self.invocation(rng, pool, c, target, args, kw)
        on_object = c.kind not in ("new", "static", "attr", "function")
        text = f"{shown}  [target {self.describe(world, target)}]" if on_object else shown
        self.log.write(f"CALL seed={self.seed} {c.title} #{i}: {text}\n")
        self.log.flush()
        self.unraisable.clear()
        returned, error = False, None
        try:
            call()
            returned = True
        except BaseException as e:  # noqa: BLE001
            error = e
        stale = pending_error() if returned else None
        self.check(c, i, text, args, kw, returned, error, stale)
        self.check_borrows(c, i, text, world, [target, *args, *kw.values(), *REENTRY.touched])

    def invocation(self, rng, pool, c, target, args, kw):
        d = lambda v: self.describe(pool.world, v)  # noqa: E731
        shown_args = ", ".join([d(a) for a in args] + [f"{k!r}={d(v)}" for k, v in kw.items()])
        k = c.kind
        if k == "function":
            return (lambda: c.attr(*args, **kw)), f"{c.name}({shown_args})"
        cls = c.owner
        if k == "new":
            if rng.random() < 0.3:
                return (lambda: cls.__new__(cls, *args, **kw)), f"{cls.__name__}.__new__({cls.__name__}, {shown_args})"
            return (lambda: cls(*args, **kw)), f"{cls.__name__}({shown_args})"
        if k == "static":
            return (lambda: getattr(cls, c.name)(*args, **kw)), f"{cls.__name__}.{c.name}({shown_args})"
        if k == "attr":
            return (lambda: getattr(cls, c.name)), f"{cls.__name__}.{c.name}"
        if k == "method":
            return (lambda: getattr(target, c.name)(*args, **kw)), f".{c.name}({shown_args})"
        if k == "get":
            return (lambda: getattr(target, c.name)), f".{c.name}"
        if k == "set":
            v = self.value(rng, pool, c, 0, target)
            return (lambda: setattr(target, c.name, v)), f".{c.name} = {d(v)}"
        if k == "del":
            return (lambda: delattr(target, c.name)), f"del .{c.name}"
        if k == "slot":
            return self.slot_call(rng, pool, c, target, args, kw, shown_args)
        return self.protocol_call(rng, pool, target)

    def slot_call(self, rng, pool, c, target, args, kw, shown_args):
        name = c.name
        if rng.random() < 0.3:  # through the slot wrapper, with any arguments
            return (lambda: getattr(target, name)(*args, **kw)), f".{name}({shown_args})"
        v = pool.draw(target)
        d = self.describe(pool.world, v)
        simple = {"__len__": len, "__iter__": iter, "__next__": next, "__str__": str, "__repr__": repr,
                  "__int__": int, "__hash__": hash}
        if name in simple:
            return (lambda: simple[name](target)), f"{simple[name].__name__}(target)"
        if name == "__getitem__":
            if rng.random() < 0.3:
                n = rng.choice([-(2**63), -1, 0, 1, 5, 2**63 - 1])
                return (lambda: _seq_getitem(target, n)), f"PySequence_GetItem(target, {n})"
            return (lambda: target[v]), f"target[{d}]"
        if name in ("__eq__", "__ne__", "__lt__", "__le__", "__gt__", "__ge__"):
            op = getattr(operator, name.strip("_"))
            if rng.random() < 0.5:
                return (lambda: op(v, target)), f"{d} {name} target (reflected)"
            return (lambda: op(target, v)), f"target {name} {d}"
        return (lambda: getattr(target, name)(*args, **kw)), f".{name}({shown_args})"

    def protocol_call(self, rng, pool, target):
        v = pool.draw(target)
        d = self.describe(pool.world, v)
        ops = [
            (lambda: bool(target), "bool(target)"),
            (lambda: v in target, f"{d} in target"),
            (lambda: list(itertools.islice(iter(target), 20)), "list(iter(target))"),
            (lambda: list(reversed(target)), "list(reversed(target))"),
            (lambda: copy.copy(target), "copy.copy(target)"),
            (lambda: setattr(target, "foo", v), "target.foo = ..."),
            (lambda: object.__new__(type(target)), "object.__new__(type(target))"),
            (lambda: format(target, "x"), "format(target, 'x')"),
            (lambda: hash(target), "hash(target)"),
        ]
        return rng.choice(ops)

    def check(self, c, i, text, args, kw, returned, error, stale):
        where = f"{text}"
        if error is not None:
            name = type(error).__name__
            if isinstance(error, SystemError):
                self.fail(c.title, i, "SystemError", f"{where} -> {error}")
            elif isinstance(error, MemoryError):
                self.fail(c.title, i, "MemoryError from ordinary values", f"{where} -> {error!r}")
            elif isinstance(error, RuntimeError) and CXX_TEXT.search(str(error)):
                self.fail(c.title, i, "a C++ exception reached Python", f"{where} -> {name}: {error}")
            elif not isinstance(error, Exception):
                self.fail(c.title, i, f"{name} escaped", f"{where}")
            else:
                try:
                    str(error)
                except Exception as e:  # noqa: BLE001
                    self.fail(c.title, i, "the exception cannot be shown", f"{where} -> {e!r}")
        if stale is not None:
            self.fail(c.title, i, "an exception was left pending after a call that returned",
                      f"{where} -> {type(stale).__name__}: {stale}")
        if c.params is not None and c.kind in ("new", "static", "method", "function") and \
                not binds(c.params, len(args), list(kw)) and not isinstance(error, TypeError):
            self.fail(c.title, i, "a call its signature cannot bind did not raise TypeError",
                      f"{where} -> {'returned' if returned else repr(error)}")
        if c.kind == "new" and c.params is None and not isinstance(error, TypeError):
            self.fail(c.title, i, "a class without a constructor was constructed", f"{where}")
        if self.unraisable:
            self.fail(c.title, i, "unraisable error", f"{where} -> {self.unraisable}")

    def check_borrows(self, c, i, text, world, involved):
        """The objects the call could borrow (its target, its arguments and their items, those a
        callback called into) still lend themselves (see borrow_probes)."""
        ids = set()
        for v in involved:
            ids.add(id(v))
            if isinstance(v, (list, tuple, dict, GetitemSeq, IterableOnly)):
                inner = v.items if isinstance(v, (GetitemSeq, IterableOnly)) else v
                ids.update(id(x) for x in (list(inner.values()) if isinstance(inner, dict) else inner))
        for label, obj in world.items:
            if id(obj) not in ids:
                continue
            for probe_name, probe in borrow_probes(obj):
                try:
                    probe()
                except RuntimeError as e:
                    if str(e) in BORROW_TEXTS:
                        self.fail(c.title, i, f"{label} left borrowed ({probe_name}: {e})", text)
                        return
                except Exception:  # noqa: BLE001
                    pass
                if pending_error() is not None:
                    self.fail(c.title, i, f"{label}: {probe_name} left an exception pending", text)
                    return

    def group_class(self, module, group):
        """The class named `group`: listed by the module, or handed out by a callable."""
        cls = getattr(module, group, None)
        if isinstance(cls, type):
            return cls
        return next(c for c in self.world(None).classes if c.__name__ == group)

    def run(self, module_name, group, only=None):
        mod = self.lx if module_name == self.lx.__name__ else self.lib
        if group == "<functions>":
            items = callables_of_module(mod)
        else:
            cls = self.group_class(mod, group)
            items = callables_of_class(cls)
            if cls not in {type(o) for _, o in self.world(cls).items}:
                self.failures.append(f"FAIL seed={self.seed} group={group}: no object of {group} is reachable "
                                     "through the public callables")
        n = 0
        for c in items:
            if only and c.title != only[0]:
                continue
            faulthandler.dump_traceback_later(CALLABLE_TIMEOUT, exit=True)
            indices = [only[1]] if only else range(1 if c.kind in ("del", "attr") else self.calls)
            for i in indices:
                self.run_call(c, i)
                n += 1
            faulthandler.cancel_dump_traceback_later()
            if len(self.failures) >= 20:
                break
        return n


_probe_cache = {}


def borrow_probes(obj):
    """Calls that borrow obj and change nothing: its first getter, its first property set to its
    own value, and each method that takes arguments, given object() for each (refused by the
    conversions, which come after the borrow)."""
    cls = type(obj)
    if cls not in _probe_cache:
        getters, props, methods = [], [], []
        for name, attr in vars(cls).items():
            if is_getset(attr):
                getters.append(name)
                if not props and _writable(obj, name):
                    props.append(name)
            elif is_method(attr):
                params = text_params(attr)
                if params and params[0]:
                    methods.append((name, len(params[0])))
        _probe_cache[cls] = (getters[:1], props, methods)
    getters, props, methods = _probe_cache[cls]
    out = [(f"get {n}", (lambda n=n: getattr(obj, n))) for n in getters]
    out += [(f"set {n}", (lambda n=n: setattr(obj, n, getattr(obj, n)))) for n in props]
    out += [(f"{n}(object())", (lambda n=n, k=k: getattr(obj, n)(*[object()] * k))) for n, k in methods]
    if not getters and "__str__" in vars(cls):
        out.append(("str", lambda: str(obj)))
    return out


def _writable(obj, name):
    """Whether the attribute takes its own value back (a getter-only one is not writable)."""
    try:
        setattr(obj, name, getattr(obj, name))
    except AttributeError:
        return False
    except Exception:  # noqa: BLE001
        return False
    return True


def run_group(module_name, group, seed, calls, only=None):
    """Runs one group; prints its failures and returns the process exit status."""
    faulthandler.enable()
    warnings.simplefilter("ignore")
    import lumox_core
    import _lib
    driver = Driver(lumox_core, _lib, seed, calls)
    n = driver.run(module_name, group, only)
    for f in driver.failures:
        print(f, file=sys.stderr)
    print(f"DONE {n} calls, {len(driver.failures)} failures", file=sys.stderr)
    return 1 if driver.failures else 0
