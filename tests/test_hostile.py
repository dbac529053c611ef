"""Hostile input over every public callable of lumox_core and _lib, one child interpreter per
class (and per module's functions), so a crash fails one test and names the seed and the call.

LUMOX_HOSTILE_SEED and LUMOX_HOSTILE_CALLS (calls per callable) change the run."""
import os
import subprocess
import re
from concurrent.futures import ThreadPoolExecutor

import pytest

import _lib
import lumox_core
from child import child_env, run_child
from hostile_support import groups

SEED = int(os.environ.get("LUMOX_HOSTILE_SEED", "13"))
CALLS = int(os.environ.get("LUMOX_HOSTILE_CALLS", "30"))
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


@pytest.mark.parametrize("group", GROUPS, ids=[f"{m}.{g}" for m, g in GROUPS])
def test_hostile_calls(group, hostile_runs):
    r = hostile_runs[group].result()
    failures = re.findall(r"^FAIL .*(?:\n    .*)?", r.stderr, re.M)
    if r.returncode == 0 and not failures:
        return
    tail = "\n".join(line for line in r.stderr.splitlines()[-40:] if not line.startswith("CALL "))
    if failures:
        pytest.fail("\n".join(failures), pytrace=False)
    pytest.fail(f"child exited with {r.returncode} during\n{last_call(r.stderr)}\n{tail}", pytrace=False)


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
