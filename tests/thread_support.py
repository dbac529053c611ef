"""Running a call on another thread, for the tests of thread-bound objects."""
import gc
import threading


def run_in_thread(fn):
    """fn() on a new thread, giving {"value": result} or {"error": exception}. Garbage of other
    tests is collected here first, and the collector stays off meanwhile, so no thread-bound
    object of this thread is released over there."""
    out = {}

    def target():
        try:
            out["value"] = fn()
        except BaseException as e:
            out["error"] = e.with_traceback(None)  # no frame cycle keeping an object alive

    gc.collect()
    gc.disable()
    try:
        t = threading.Thread(target=target)
        t.start()
        t.join()
    finally:
        gc.enable()
    return out
