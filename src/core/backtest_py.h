#pragma once
#include <memory>

#include "core/backtest.h"
#include "core/ctx_py.h"
#include "py/pyclass.h"

namespace lumox {

// Payload of a Python Backtest: the engine record and the handles taken from its Ctx.
struct PyBacktest {
    std::unique_ptr<Backtest> engine;
    PyCtx ctx;
};

struct BacktestClass {
    using Payload = PyBacktest;
    static constexpr const char* name = "Backtest";
    static constexpr const char* thread_path = "lumox_core::backtest_py::PyBacktest";
    static void define(py::ClassBuilder<BacktestClass>& b);
};

}  // namespace lumox
