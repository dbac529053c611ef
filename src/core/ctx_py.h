#pragma once
#include "core/ctx.h"
#include "py/pyclass.h"

namespace lumox {

// Payload of a Python Ctx: a handle to the cell and one to the same store.
struct PyCtx {
    Ctx ctx;
    ArcOhlcv ohlcv;
};

struct CtxClass {
    using Payload = PyCtx;
    static constexpr const char* name = "Ctx";
    static constexpr const char* thread_path = "lumox_core::ctx_py::PyCtx";
    static void define(py::ClassBuilder<CtxClass>& b);
};

struct CtxSkipClass {
    using Payload = CtxSkip;
    static constexpr const char* name = "CtxSkip";
    static constexpr std::nullptr_t thread_path = nullptr;
    static void define(py::ClassBuilder<CtxSkipClass>& b);
};

// New handles to the cell and the store of a Python Ctx (the instance and owner-thread checks).
PyCtx extract_py_ctx(PyObject* o);

}  // namespace lumox
