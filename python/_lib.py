"""Loads the indicator module `_lib` from the library file that holds `lumox_core`, so both
modules share one loaded copy of the code and its state."""
import importlib.machinery
import importlib.util
import sys

_spec = importlib.util.find_spec("lumox_core")
if _spec is None or _spec.origin is None:
    raise ImportError("the lumox_core extension is not installed")
_loader = importlib.machinery.ExtensionFileLoader("_lib", _spec.origin)
_module = importlib.util.module_from_spec(importlib.util.spec_from_file_location("_lib", _spec.origin, loader=_loader))
sys.modules["_lib"] = _module
