// PyInit__lib: get_core_version, then the indicator classes in registration order.
#include "core/version.h"
#include "lib/frame.h"
#include "lib/registry.h"
#include "py/module.h"

namespace lumox::lib {
namespace {

// PyUnicode_FromString returns null with an exception set if the string cannot be built.
PyObject* get_core_version(PyObject*, PyObject*) noexcept { return PyUnicode_FromString(kCoreVersion); }

// A docstring that opens with the signature and then "\n--\n\n" gives Python the text signature
// get_core_version().
PyMethodDef version_def = {"get_core_version", get_core_version, METH_NOARGS, "get_core_version()\n--\n\n"};

// The fold adds one class per indicator, in the order of the registry's type list.
template <class... Ind>
void add_classes(PyObject* m, IndicatorList<Ind...>) {
    (py::add_class<IncrClass<Ind>>(m), ...);
}

void body(PyObject* m) {
    py::add_function(m, &version_def);
    add_classes(m, Registry{});
}

PyModuleDef module_def = {PyModuleDef_HEAD_INIT, "_lib", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr};
py::ModuleCell module_cell;

}  // namespace
}  // namespace lumox::lib

// The exported name must be PyInit_ followed by the module name "_lib", or the interpreter cannot
// find the entry point.
extern "C" __attribute__((visibility("default"))) PyObject* PyInit__lib() {
    return py::init_module(lumox::lib::module_def, lumox::lib::module_cell, lumox::lib::body);
}
