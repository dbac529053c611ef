"""Hostile input over every public callable of lumox_core and _lib, one child interpreter per
class (and per module's functions), so a crash fails one test and names the seed and the call.

LUMOX_HOSTILE_SEED and LUMOX_HOSTILE_CALLS (calls per callable) change the run."""
import os
import subprocess
import re
import sys
from concurrent.futures import ThreadPoolExecutor

import pytest

import _lib
import lumox_core
from child import child_env, run_child
from hostile_support import groups

LENGTH_ENV = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":max_allocation_size_mb=256"}
SANITIZED = bool(os.environ.get("LUMOX_SANITIZE"))
SEED = int(os.environ.get("LUMOX_HOSTILE_SEED", "13"))
# Calls per callable; fewer under the sanitizers, which run several times slower (call #i is the
# same call whatever the count).
CALLS = int(os.environ.get("LUMOX_HOSTILE_CALLS", "25" if SANITIZED else "60"))
GROUPS = groups(lumox_core, _lib)
TIMEOUT = 900


def child_code(module, group, only=None):
    return f"""
        import sys
        import hostile_support
        sys.exit(hostile_support.run_group({module!r}, {group!r}, {SEED}, {CALLS}, {only!r}))
    """


def run_group(module, group):
    env = child_env(OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1")
    return run_child(child_code(module, group), env=env, timeout=TIMEOUT, stdout=subprocess.DEVNULL)


@pytest.fixture(scope="session")
def hostile_runs(request):
    """The selected groups, run side by side: one child each."""
    selected = [item.callspec.params["group"] for item in request.session.items
                if getattr(item, "originalname", None) == "test_hostile_calls"]
    pool = ThreadPoolExecutor(max_workers=os.cpu_count() or 2)
    futures = {g: pool.submit(run_group, *g) for g in selected}
    yield futures
    pool.shutdown(wait=True)


def last_call(stderr):
    calls = re.findall(r"^CALL .*$", stderr, re.M)
    return calls[-1] if calls else "(before the first call)"


def rerun_hint(module, group, call_line):
    """How to run the one call again in this build (from tests/, with the build on PYTHONPATH)."""
    m = re.match(r"CALL seed=(\d+) (.*) #(\d+): ", call_line)
    if not m:
        return ""
    only = (m.group(2), int(m.group(3)))
    return (f'rerun: python -c "import sys, hostile_support; sys.exit(hostile_support.run_group('
            f'{module!r}, {group!r}, {m.group(1)}, {CALLS}, {only!r}))"')


@pytest.mark.parametrize("group", GROUPS, ids=[f"{m}.{g}" for m, g in GROUPS])
def test_hostile_calls(group, hostile_runs):
    r = hostile_runs[group].result()
    failures = re.findall(r"^FAIL .*(?:\n    .*)?", r.stderr, re.M)
    if r.returncode == 0 and not failures:
        return
    if failures:
        pytest.fail("\n".join(failures), pytrace=False)
    call = last_call(r.stderr)
    tail = "\n".join(line for line in r.stderr.splitlines()[-60:] if not line.startswith("CALL "))
    pytest.fail(f"child exited with {r.returncode} during\n{call}\n{rerun_hint(*group, call)}\n{tail}",
                pytrace=False)


# ---- keyword names ---------------------------------------------------------------------------

KEYWORD_CALLS = [  # (callable, its name in messages, positional arguments)
    (lumox_core.Timeframe.Years, "Timeframe.Years()", ()),  # vector call
    (lumox_core.Ctx, "Ctx.__new__()", ()),  # tuple and dict
    (lumox_core.expectancy, "expectancy()", ([1.0],)),  # module function
]


@pytest.mark.parametrize("fn, shown, args", KEYWORD_CALLS)
@pytest.mark.parametrize("name", ["\ud800", "a\udfffb", "é", "\x00"])
def test_a_keyword_name_without_utf8_form_is_unexpected_like_any_other(fn, shown, args, name):
    with pytest.raises(TypeError) as e:
        fn(*args, **{name: 1})
    assert str(e.value) == f"{shown} got an unexpected keyword argument '{name}'"


class Name(str):
    pass


def test_a_keyword_name_of_a_str_subclass_binds():
    assert lumox_core.Timeframe.Years(**{Name("value"): 3}).years == 3
    assert lumox_core.Ctx(**{Name("ohlcv"): lumox_core.Ohlcv()}).bar_index == 0


# ---- claimed lengths -------------------------------------------------------------------------

CAP_MIB = 256

# Every parameter that takes a sequence, as `call(seq)` over items of one kind, in a child whose
# allocations are capped at CAP_MIB (the address space in a plain build; the allocation size
# under AddressSanitizer, which aborts beyond it).
LENGTH_PRELUDE = f"""
    import itertools, math, os, sys
    import _lib, lumox_core as lx
    from hostile_support import GetitemSeq, LyingList, Seq

    def cap():
        if {SANITIZED!r}:
            return
        import resource
        with open("/proc/self/statm") as f:
            size = int(f.read().split()[0]) * os.sysconf("SC_PAGE_SIZE")
        resource.setrlimit(resource.RLIMIT_AS, (size + ({CAP_MIB} << 20), resource.RLIM_INFINITY))

    def indicator(prefix):
        return next(getattr(_lib, n) for n in _lib.__all__ if n.startswith(prefix))

    class Frame:
        def __init__(self, close):
            self.close = close

    bar = lx.OhlcvBar(open=1.0, high=2.0, low=0.5, close=1.5, volume=3.0)
    bars = lambda n: lx.Ohlcv.from_bars([bar] * n)
    closes = lambda store: store.close

    def push_many(seq):
        store = bars(1)
        store.push_many(seq)
        return store.close

    def signal_list(seq):
        bt = lx.Backtest(lx.Ctx(bars(4)))
        bt.signal_list(seq)
        return [bt.position_size, len(bt.trades)]

    def collect(prefix, *inputs):
        return indicator(prefix)(lx.Ctx(bars(4))).collect(*inputs)

    CASES = {{  # name: (call, an item)
        "Ohlcv.from_bars": (lambda seq: closes(lx.Ohlcv.from_bars(seq)), bar),
        "Ohlcv.push_many": (push_many, bar),
        "Backtest.signal_list": (signal_list, lx.Signal.Long()),
        "expectancy": (lx.expectancy, 2.5),
        "collect src": (lambda seq: collect("Incr_fn_sma_", seq, 2), 2.5),
        "collect condition": (lambda seq: collect("Incr_fn_barssince_", seq), True),
        "Ohlcv.from_pandas": (lambda seq: closes(lx.Ohlcv.from_pandas(Frame(seq))), 2.5),
    }}
"""

CLAIMS = [2**31, 2**40, 2**60, sys.maxsize]


def test_a_claimed_length_reserves_a_bounded_amount():
    """Sequences that claim far more items than they hold convert what they hold, as a list of
    the same items does; an up-front reservation of the claim would fail under the cap."""
    r = run_child(LENGTH_PRELUDE + f"""
    cap()
    for name, (call, item) in CASES.items():
        items = [item] * 3
        expected = call(list(items))
        for claim in {CLAIMS!r}:
            for seq in (Seq("claims", items, claim=claim), GetitemSeq("claims", items, claim=claim),
                        LyingList(items, claim)):
                print("CASE", name, claim, type(seq).__name__, flush=True)
                got = call(seq)
                assert repr(got) == repr(expected), (name, claim, got, expected)
    print("DONE")
    """, env=child_env(**LENGTH_ENV), timeout=TIMEOUT)
    assert r.returncode == 0 and r.stdout.rstrip().endswith("DONE"), r.stdout[-300:] + r.stderr[-3000:]


@pytest.mark.skipif(SANITIZED, reason="AddressSanitizer aborts on an allocation it cannot serve")
def test_a_sequence_that_really_holds_that_many_fails_with_memory_error():
    r = run_child(LENGTH_PRELUDE + """
    class Endless:
        \"\"\"Claims 2**60 items and yields that many (for all a test can tell).\"\"\"
        def __init__(self, item):
            self.item = item
        def __len__(self):
            return 2**60
        def __getitem__(self, i):
            return self.item
        def __iter__(self):
            return itertools.repeat(self.item)

    cap()
    for name, (call, item) in CASES.items():
        print("CASE", name, flush=True)
        try:
            call(Endless(item))
        except MemoryError:
            continue
        raise AssertionError(name + " returned")
    print("DONE")
    """, timeout=TIMEOUT)
    assert r.returncode == 0 and r.stdout.rstrip().endswith("DONE"), r.stdout[-300:] + r.stderr[-3000:]
