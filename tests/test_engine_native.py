"""The backtest engine builds and runs from the core sources alone, without the interpreter's
headers: tests/native/engine_check.cpp checks exact cases and the invariants of a long run."""
import os
import shutil
import subprocess
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parent.parent
CORE = ["backtest", "orderbook", "trade", "ctx", "ohlcv", "bar", "numfmt", "sym", "time", "timeframe"]
COMPILER = os.environ.get("CXX") or shutil.which("g++") or shutil.which("c++")


@pytest.mark.skipif(not COMPILER or not (ROOT / "src" / "core").is_dir(), reason="no C++ compiler or sources")
def test_engine_without_the_interpreter(tmp_path):
    sources = [ROOT / "src" / "core" / f"{name}.cpp" for name in CORE] + [ROOT / "tests" / "native" / "engine_check.cpp"]
    for src in sources:
        includes = [line for line in src.read_text().splitlines() if line.startswith("#include")]
        assert not any("Python.h" in line or '"py/' in line for line in includes), src

    def build(src):
        obj = tmp_path / (src.stem + ".o")
        subprocess.run([COMPILER, "-std=c++20", "-O1", "-I", str(ROOT / "src"), "-c", str(src), "-o", str(obj)],
                       check=True, capture_output=True, text=True)
        return str(obj)

    with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        objects = list(pool.map(build, sources))
    exe = tmp_path / "engine_check"
    subprocess.run([COMPILER, *objects, "-o", str(exe), "-pthread"], check=True, capture_output=True, text=True)
    result = subprocess.run([str(exe), "200000"], capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stdout + result.stderr
    assert result.stdout.startswith("ok ")
