# make demo: set up .venv, install lumox (and pandas for the example), run the example.
# make test: the same set-up plus the test dependencies, then the test suite.
# make dev-test: build in place with CMake and run the tests against that build (no install).
# make bench: the benchmarks, beside their floors and the peers (TA-Lib, talipp) in one run.
PYTHON ?= python3
VENV ?= .venv
PY := $(VENV)/bin/python
BUILD_DEV ?= build-dev

.PHONY: demo test install dev dev-test bench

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

bench: install
	$(PY) -m pip install --quiet numpy pandas
	$(PY) -m pip install --quiet TA-Lib talipp || echo "peers not installed: their rows are skipped"
	for f in bench/*.py; do $(PY) $$f || exit 1; done
