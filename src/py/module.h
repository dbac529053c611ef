// Module start-up shared by both modules of the library: once per process, refused in a
// second interpreter, registration into the module and its __all__ in order.
#pragma once
#include <atomic>
#include <cstdint>

#include "py/pyclass.h"

namespace py {

struct ModuleCell {
    std::atomic<int64_t> interpreter{-1};
    PyObject* module = nullptr;
};

// The body of PyInit_<name>: returns a new reference to the module, or null with the error set.
PyObject* init_module(PyModuleDef& def, ModuleCell& cell, void (*body)(PyObject* module)) noexcept;

// Appends the name to the module's __all__ (creating the list when missing) and sets it.
void add_name(PyObject* module, const char* name, PyObject* value);

template <class C>
void add_class(PyObject* module) {
    PyTypeObject* t = try_type_object<C>();
    if (!t) throw ErrorAlreadySet{};
    add_name(module, C::name, reinterpret_cast<PyObject*>(t));
}

// Creates a built-in function bound to the module and adds it under its __name__.
void add_function(PyObject* module, PyMethodDef* def);

}  // namespace py
