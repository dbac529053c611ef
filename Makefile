# make demo: set up .venv, install lumox (and pandas for the example), run the example.
# make test: the same set-up plus the test dependencies, then the test suite.
# make dev-test: build in place with CMake and run the tests against that build (no install).
# make test-sanitize: the tests against a build with AddressSanitizer and UBSan; any report fails.
# make bench: the benchmarks, beside their floors and the peers (TA-Lib, talipp, backtesting) in one run.
PYTHON ?= python3
VENV ?= .venv
PY := $(VENV)/bin/python
BUILD_DEV ?= build-dev

.PHONY: demo test install dev dev-test test-sanitize bench

$(PY):
	$(PYTHON) -m venv $(VENV)
	$(PY) -m pip install --quiet --upgrade pip

install: $(PY)
	$(PY) -m pip install --quiet .

demo: install
	$(PY) -m pip install --quiet pandas
	$(PY) examples/quickstart.py

test: install
	$(PY) -m pip install --quiet pytest numpy pandas
	$(PY) -m pytest -q tests

dev:
	cmake -S . -B $(BUILD_DEV) -DCMAKE_BUILD_TYPE=Release -DPython_EXECUTABLE=$$(command -v $(PYTHON)) >/dev/null
	cmake --build $(BUILD_DEV) -j

dev-test: dev
	PYTHONPATH=$(BUILD_DEV):python $(PYTHON) -m pytest -q tests

# The sanitizer runtime is preloaded into the interpreter; leak detection stays off for the
# interpreter's own allocations (the leak loops in the tests measure ours). LUMOX_SANITIZE tells
# the tests, so they skip what the sanitizers' allocator cannot show (resident memory, a failed
# allocation).
BUILD_SAN ?= build-sanitize
SAN_FLAGS := -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all
test-sanitize: install
	$(PY) -m pip install --quiet pytest numpy pandas
	cmake -S . -B $(BUILD_SAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPython_EXECUTABLE=$$(realpath $(PY)) \
	  "-DCMAKE_CXX_FLAGS=$(SAN_FLAGS)" "-DCMAKE_MODULE_LINKER_FLAGS=$(SAN_FLAGS)" >/dev/null
	cmake --build $(BUILD_SAN) -j
	LD_PRELOAD="$$($(CXX) -print-file-name=libasan.so) $$($(CXX) -print-file-name=libubsan.so)" \
	  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  PYTHONMALLOC=malloc LUMOX_SANITIZE=1 PYTHONPATH=$(BUILD_SAN):python $(PY) -m pytest -q -p no:cacheprovider tests

bench: install
	$(PY) -m pip install --quiet numpy pandas
	$(PY) -m pip install --quiet TA-Lib talipp || echo "TA-Lib or talipp could not be installed: their rows are skipped"
	$(PY) -m pip install --quiet backtesting || echo "backtesting could not be installed: its rows are skipped"
	for f in bench/*.py; do $(PY) $$f || exit 1; done
