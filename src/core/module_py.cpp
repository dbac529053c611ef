// PyInit_lumox_core: the classes, then _get_core_version and the metric functions, in
// registration order.
#include "core/backtest_py.h"
#include "core/bar_py.h"
#include "core/ctx_py.h"
#include "core/metrics_py.h"
#include "core/ohlcv_py.h"
#include "core/signal_py.h"
#include "core/sym_py.h"
#include "core/timeframe_py.h"
#include "core/trade_py.h"
#include "core/version.h"
#include "py/module.h"

namespace lumox {
namespace {

PyObject* get_core_version(PyObject*, PyObject*) noexcept { return PyUnicode_FromString(kCoreVersion); }

PyMethodDef version_def = {"_get_core_version", get_core_version, METH_NOARGS, "_get_core_version()\n--\n\n"};

void body(PyObject* m) {
    py::add_class<TimeframeClass>(m);
    py::add_class<SymClass>(m);
    py::add_class<SymKindClass>(m);
    py::add_class<OhlcvClass>(m);
    py::add_class<CtxClass>(m);
    py::add_class<TradeClass>(m);
    py::add_class<TradeEventClass>(m);
    py::add_class<TradeDirectionClass>(m);
    py::add_class<BacktestClass>(m);
    py::add_class<SignalClass>(m);
    py::add_class<OhlcvBarClass>(m);
    py::add_class<CtxSkipClass>(m);
    py::add_function(m, &version_def);
    add_metric_functions(m);
}

// m_size 0 (no per-module state): the interpreter then calls the initialiser on every import
// instead of copying a cached dict, so the cached module and the interpreter check always apply.
PyModuleDef module_def = {PyModuleDef_HEAD_INIT, "lumox_core", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr};
py::ModuleCell module_cell;

}  // namespace
}  // namespace lumox

extern "C" __attribute__((visibility("default"))) PyObject* PyInit_lumox_core() {
    return py::init_module(lumox::module_def, lumox::module_cell, lumox::body);
}
