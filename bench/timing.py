"""Timing shared by the benchmarks, in nanoseconds per item."""
import statistics
import time

REPEAT = 3
ROUNDS = 5


def best(fn, n, setup=None, repeat=REPEAT):
    """The best of `repeat` runs of fn() (fn(setup()) when a setup is given), in ns per item.
    The setup runs outside the timed section."""
    times = []
    for _ in range(repeat):
        arg = setup() if setup else None
        t0 = time.perf_counter_ns()
        fn(arg) if setup else fn()
        times.append(time.perf_counter_ns() - t0)
        del arg
    return min(times) / n


def medians(cases, n, rounds=ROUNDS):
    """The median of `rounds` runs of each case, in ns per item. The runs are interleaved: each
    round runs every case once, in turn, so a drift of the machine's speed touches all alike.
    `cases` maps a name to fn, or to (fn, setup) where setup() runs untimed and gives fn's
    argument; a case that is None is left out of the result."""
    cases = {name: c if isinstance(c, tuple) else (c, None) for name, c in cases.items() if c is not None}
    times = {name: [] for name in cases}
    for _ in range(rounds):
        for name, (fn, setup) in cases.items():
            arg = setup() if setup else None
            t0 = time.perf_counter_ns()
            fn(arg) if setup else fn()
            times[name].append(time.perf_counter_ns() - t0)
            del arg
    return {name: statistics.median(ts) / n for name, ts in times.items()}


def ratio(a, b):
    """a / b as text, or "-" when either is missing."""
    return "-" if a is None or b is None else f"{a / b:.2f}"
