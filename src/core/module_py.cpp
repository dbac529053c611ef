// PyInit_lumox_core: the classes, then _get_core_version, in registration order.
#include "core/bar_py.h"
#include "core/sym_py.h"
#include "core/timeframe_py.h"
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
    py::add_class<OhlcvBarClass>(m);
    py::add_function(m, &version_def);
}

PyModuleDef module_def = {PyModuleDef_HEAD_INIT, "lumox_core", nullptr, -1, nullptr, nullptr, nullptr, nullptr, nullptr};
py::ModuleCell module_cell;

}  // namespace
}  // namespace lumox

extern "C" __attribute__((visibility("default"))) PyObject* PyInit_lumox_core() {
    return py::init_module(lumox::module_def, lumox::module_cell, lumox::body);
}
