"""Timing shared by the benchmarks: the best of a few runs, in nanoseconds per item."""
import time

REPEAT = 3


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
