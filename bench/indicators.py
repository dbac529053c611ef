"""Indicator costs per bar over 1,000,000 one-minute bars, as ratios from this one run (medians
of interleaved runs), beside floors and beside the peers a user would pick instead, where they
are installed (TA-Lib: batch with the lists converted in and out, and its O(1) stream handles;
talipp). A missing peer or indicator leaves its cells as "-".

1. collect over a list of closes, beside array.array('d', xs).tolist() (every input read as a
   double and a list of new floats built, in C), TA-Lib batch and talipp over the same list;
   collect over a float64 numpy array, beside arr.tolist().
2. The loop `for x in xs: ctx.next(); ind.next(x)`, beside the same loop calling ''.isascii()
   and abs(x), TA-Lib's stream update() and talipp's add().
3. sma's resident memory per step after 1,000,000 steps, in a fresh process, beside the 8
   bytes per step of the one history it reads.
4. Every class: collect and next beside their floors.

`python indicators.py --memory NAME` is the fresh process of row 3."""
import os

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")  # idle BLAS workers spinning beside the timed loops skew them

import array
import math
import os
import re
import subprocess
import sys
from datetime import datetime, timedelta, timezone
from types import SimpleNamespace

import _lib
import lumox_core as lx
from timing import medians, ratio

N = 1_000_000
N_SWEEP_NEXT = 100_000
WARM = 100  # bars that open a TA-Lib stream handle


def make_columns(n):
    start = datetime(2024, 1, 1, tzinfo=timezone.utc)
    minute = timedelta(minutes=1)
    close = [100.5 + math.sin(i * 0.01) + i % 7 for i in range(n)]
    return SimpleNamespace(
        open_time=[start + i * minute for i in range(n)], close_time=[start + (i + 1) * minute for i in range(n)],
        open=[c - 0.25 for c in close], high=[c + 0.5 + (i % 3) * 0.25 for i, c in enumerate(close)],
        low=[c - 0.5 - i % 5 * 0.1 for i, c in enumerate(close)], close=close, volume=[1000.0 + i % 11 for i in range(n)])


def find_class(name):
    """The class of an indicator by its name, or None while it does not exist."""
    for cls_name in _lib.__all__:
        if re.fullmatch(f"Incr_fn_{name}_[0-9a-f]{{6}}", cls_name):
            return getattr(_lib, cls_name)
    return None


def param_names(cls):
    """Parameter names in call order, and a map from each plain name (src, length) to them."""
    names = [p.split("=")[0] for p in cls.collect.__text_signature__[1:-1].split(", ")[1:]]
    return names, {n.split("_", 2)[2]: n for n in names}


def inputs_for(cls, cols):
    """The collect inputs of a class by parameter name, taken from the bar columns."""
    names, _ = param_names(cls)
    out = {}
    for p in names:
        kind = p.split("_", 2)[2]
        if kind in ("src", "source1"):
            out[p] = cols.close
        elif kind == "source2":
            out[p] = cols.open
        elif kind == "condition":
            out[p] = [c > o for c, o in zip(cols.close, cols.open)]
    return out


# ---- 1 and 2: the indicators of the table, with their peers --------------------------------

# (name, settings of ours, TA-Lib function with its inputs and settings, talipp class with its
# input kind and settings). Inputs: "c" the closes, "hlc" highs, lows and closes, "bars" talipp
# OHLCV records.
PEERS = [
    ("sma", {}, ("SMA", "c", {"timeperiod": 14}), ("SMA", "c", {"period": 14})),
    ("ema", {}, ("EMA", "c", {"timeperiod": 14}), ("EMA", "c", {"period": 14})),
    ("rma", {}, ("RMA", "c", {"timeperiod": 14}), ("SMMA", "c", {"period": 14})),
    ("atr", {}, ("ATR", "hlc", {"timeperiod": 14}), ("ATR", "bars", {"period": 14})),
    ("rsi", {}, ("RSI", "c", {"timeperiod": 14}), ("RSI", "c", {"period": 14})),
    ("stdev", {"length": 20}, ("STDDEV", "c", {"timeperiod": 20}), ("StdDev", "c", {"period": 20})),
    ("bollinger_bands", {}, ("BBANDS", "c", {"timeperiod": 20}), ("BB", "c", {"period": 20, "std_dev_mult": 2.0})),
    ("cci", {}, ("CCI", "hlc", {"timeperiod": 20}), ("CCI", "bars", {"period": 20})),
    ("williams_pct_r", {}, ("WILLR", "hlc", {"timeperiod": 14}), ("Williams", "bars", {"period": 14})),
]


def load_peers():
    try:
        import numpy as np
    except ImportError:
        np = None
    try:
        import talib
        import talib.stream
    except ImportError:
        talib = None
    try:
        import talipp.indicators
        import talipp.ohlcv
    except ImportError:
        talipp = None
    return np, (talib if np is not None else None), talipp


def our_cases(cls, settings, ohlcv, cols, np):
    names, by_kind = param_names(cls)
    kw = {by_kind[k]: v for k, v in settings.items()}
    inputs = inputs_for(cls, cols)
    arrays = {p: np.asarray(v, dtype=np.float64) for p, v in inputs.items()} if np is not None else None
    fresh = lambda: cls(lx.Ctx(ohlcv))
    # next: the inputs, then the settings, by position
    extra = tuple(settings[k.split("_", 2)[2]] for k in names if k.split("_", 2)[2] in settings)
    assert len(inputs) <= 1, "the table's indicators take at most one input"

    def walk(arg):
        ctx, step = arg
        advance = ctx.next
        if not inputs:
            for _ in cols.close:
                advance()
                step()
        elif not extra:
            for x in cols.close:
                advance()
                step(x)
        else:
            (a,) = extra
            for x in cols.close:
                advance()
                step(x, a)

    def walk_setup():
        ctx = lx.Ctx(ohlcv)
        return ctx, cls(ctx).next

    return {
        "collect": (lambda ind: ind.collect(**inputs, **kw), fresh),
        "collect_np": (lambda ind: ind.collect(**arrays, **kw), fresh) if arrays and inputs else None,
        "next": (walk, walk_setup),
    }


def talib_cases(talib, np, spec, cols):
    func, kind, kw = spec
    columns = [cols.close] if kind == "c" else [cols.high, cols.low, cols.close]
    batch_fn = getattr(talib, func)

    def batch():
        out = batch_fn(*[np.asarray(c) for c in columns], **kw)
        return [o.tolist() for o in out] if isinstance(out, tuple) else out.tolist()

    rows = list(zip(*[c[WARM:] for c in columns]))

    def stream(handle):
        update = handle.update
        if kind == "c":
            for x in cols.close[WARM:]:
                update(x)
        else:
            for h, l, c in rows:
                update(h, l, c)

    open_handle = lambda: getattr(talib.stream, func)(*[np.asarray(c[:WARM]) for c in columns], **kw)
    return {"talib": batch, "stream": (stream, open_handle)}, len(rows)


def talipp_cases(talipp, spec, cols, records):
    cls_name, kind, kw = spec
    cls = getattr(talipp.indicators, cls_name)
    values = cols.close if kind == "c" else records

    def add(ind):
        step = ind.add
        for v in values:
            step(v)

    return {"talipp": lambda: cls(**kw, input_values=values), "add": (add, lambda: cls(**kw))}


def floor_cases(cols, np):
    floats = cols.close
    arr = np.asarray(floats, dtype=np.float64) if np is not None else None

    def loop():
        trivial = "".isascii
        for x in floats:
            trivial()
            abs(x)

    return {"floor": lambda: array.array("d", floats).tolist(), "floor_np": arr.tolist if arr is not None else None,
            "floor_next": loop}


def peer_table(ohlcv, cols):
    np, talib, talipp = load_peers()
    records = ([talipp.ohlcv.OHLCV(o, h, l, c, v) for o, h, l, c, v in
                zip(cols.open, cols.high, cols.low, cols.close, cols.volume)] if talipp else None)
    print(f"\n{'collect, ns/bar':16s} {'lumox':>7s} {'floor':>6s} {'x':>5s} {'TA-Lib':>7s} {'x':>5s} "
          f"{'talipp':>7s} {'x':>5s} | {'numpy':>6s} {'tolist':>6s} {'x':>5s}")
    nexts = []
    for name, settings, talib_spec, talipp_spec in PEERS:
        cls = find_class(name)
        if cls is None:
            print(f"{name:16s} (not built yet)")
            continue
        cases = {**our_cases(cls, settings, ohlcv, cols, np), **floor_cases(cols, np)}
        n_stream = None
        if talib:
            more, n_stream = talib_cases(talib, np, talib_spec, cols)
            cases.update(more)
        if talipp:
            cases.update(talipp_cases(talipp, talipp_spec, cols, records))
        streamed = cases.pop("stream", None)
        t = medians(cases, N)
        if streamed:
            t["stream"] = medians({"stream": streamed}, n_stream)["stream"]
        g = t.get
        print(f"{name:16s} {t['collect']:7.1f} {t['floor']:6.1f} {ratio(g('collect'), g('floor')):>5s} "
              f"{fmt(g('talib'))} {ratio(g('collect'), g('talib')):>5s} {fmt(g('talipp'))} "
              f"{ratio(g('collect'), g('talipp')):>5s} | {fmt(g('collect_np'), 6)} {fmt(g('floor_np'), 6)} "
              f"{ratio(g('collect_np'), g('floor_np')):>5s}")
        nexts.append((name, t))
    print(f"\n{'next loop, ns/bar':18s} {'lumox':>7s} {'floor':>6s} {'x':>5s} {'stream':>7s} {'x':>5s} "
          f"{'add':>7s} {'x':>5s}")
    for name, t in nexts:
        g = t.get
        print(f"{name:18s} {t['next']:7.1f} {t['floor_next']:6.1f} {ratio(g('next'), g('floor_next')):>5s} "
              f"{fmt(g('stream'))} {ratio(g('next'), g('stream')):>5s} {fmt(g('add'))} {ratio(g('next'), g('add')):>5s}")


def fmt(v, width=7):
    return f"{'-':>{width}s}" if v is None else f"{v:{width}.1f}"


# ---- 3: memory ---------------------------------------------------------------------------

def resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def memory_child(name):
    """Run in a fresh process: resident bytes per step of `name` over N steps of next."""
    cols = make_columns(N)
    ohlcv = lx.Ohlcv.from_pandas(cols)
    closes = cols.close
    del cols
    ctx = lx.Ctx(ohlcv)
    step = find_class(name)(ctx).next
    advance = ctx.next
    before = resident_bytes()
    for x in closes:
        advance()
        step(x)
    print((resident_bytes() - before) / N)


def memory_row(name, history_bytes):
    if not os.path.exists("/proc/self/statm"):
        print(f"\n{name} memory: no /proc/self/statm here, skipped")
        return
    out = subprocess.run([sys.executable, __file__, "--memory", name], capture_output=True, text=True, check=True)
    per_step = float(out.stdout.split()[-1])
    print(f"\n{name} memory after {N:,} steps: {per_step:.1f} B/step resident | its histories "
          f"{history_bytes} B/step | {per_step / history_bytes:.2f} x")


# ---- 4: every class ----------------------------------------------------------------------

def sweep(ohlcv, next_ohlcv, cols):
    floor_one = medians({"f": lambda: array.array("d", cols.close).tolist()}, N)["f"]
    print(f"\nevery class (floors: collect, one array('d', list) per input and one tolist "
          f"[{floor_one:.1f} ns/bar for one input]; next, a walk calling math.hypot with the same arguments)")
    print(f"{'class':40s} {'collect':>8s} {'floor':>6s} {'x':>6s}   {'next':>7s} {'floor':>6s} {'x':>6s}")
    for name in _lib.__all__[1:]:
        cls = getattr(_lib, name)
        inputs = inputs_for(cls, cols)
        names = list(inputs)
        rows = list(zip(*(inputs[p][:N_SWEEP_NEXT] for p in names))) if names else [()] * N_SWEEP_NEXT

        def next_case(use_floor):
            def setup():
                ctx = lx.Ctx(next_ohlcv)
                return ctx, (math.hypot if use_floor else cls(ctx).next)

            def walk(arg):
                ctx, call = arg
                advance = ctx.next
                for args in rows:
                    advance()
                    call(*args)

            return walk, setup

        def collect_floor():
            out = [array.array("d", v) for v in inputs.values()]
            return array.array("d", out[0] if out else cols.close).tolist()

        c = medians({"c": (lambda ind: ind.collect(**inputs), lambda: cls(lx.Ctx(ohlcv))), "f": collect_floor},
                    N, rounds=3)
        n = medians({"n": next_case(False), "f": next_case(True)}, N_SWEEP_NEXT, rounds=3)
        print(f"{name:40s} {c['c']:8.1f} {c['f']:6.1f} {c['c'] / c['f']:6.2f}   "
              f"{n['n']:7.1f} {n['f']:6.1f} {n['n'] / n['f']:6.2f}")


def main():
    if sys.argv[1:2] == ["--memory"]:
        return memory_child(sys.argv[2])
    cols = make_columns(N)
    ohlcv = lx.Ohlcv.from_pandas(cols)
    next_ohlcv = ohlcv.head(N_SWEEP_NEXT)
    print(f"{N:,} one-minute bars; medians of interleaved runs")
    peer_table(ohlcv, cols)
    memory_row("sma", 8)
    sweep(ohlcv, next_ohlcv, cols)


if __name__ == "__main__":
    main()
