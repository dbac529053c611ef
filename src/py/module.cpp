/*
 * Starts a module once per process. init_module records the first interpreter to import in the
 * cell, refuses any other, returns the same module on a repeated init, and otherwise creates it
 * and runs body. Body registers through add_name and add_function, so each name becomes an
 * attribute and joins __all__ in registration order. function_def keeps method tables and their
 * strings for the process.
 */
#include "py/module.h"

#include <deque>

namespace py {

PyObject* init_module(PyModuleDef& def, ModuleCell& cell, void (*body)(PyObject*)) noexcept {
    PyInterpreterState* interp = PyInterpreterState_Get();
    int64_t id = PyInterpreterState_GetID(interp);
    if (id == -1 && PyErr_Occurred()) return nullptr;
    int64_t expected = -1;
    // On failure compare_exchange_strong writes the stored id into expected, so a repeat from the
    // same interpreter passes; stored 0 and a new id 1 gives the ImportError.
    if (!cell.interpreter.compare_exchange_strong(expected, id) && expected != id) {
        PyErr_SetString(PyExc_ImportError, "this module does not support sub-interpreters");
        return nullptr;
    }
    if (cell.module) {
        Py_INCREF(cell.module);
        return cell.module;
    }
    PyObject* module = PyModule_Create(&def);
    if (!module) return nullptr;
    try {
        body(module);
    } catch (...) {
        set_error_from_exception();
        Py_DECREF(module);
        return nullptr;
    }
    // The cell keeps one reference for the process and the caller receives another.
    cell.module = module;
    Py_INCREF(module);
    return module;
}

void add_name(PyObject* module, const char* name, PyObject* value) {
    Ref all = Ref::steal(PyObject_GetAttrString(module, "__all__"));
    // Only a missing attribute creates the list; any other lookup error propagates.
    if (!all) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw ErrorAlreadySet{};
        PyErr_Clear();
        all = check(PyList_New(0));
        check(PyObject_SetAttrString(module, "__all__", all.get()));
    } else if (!PyList_Check(all.get())) {
        raise_downcast(all.get(), "list");
    }
    Ref text = check(PyUnicode_FromString(name));
    check(PyList_Append(all.get(), text.get()));
    check(PyObject_SetAttrString(module, name, value));
}

void add_function(PyObject* module, PyMethodDef* def) {
    Ref modname = check(PyModule_GetNameObject(module));
    Ref fn = check(PyCFunction_NewEx(def, module, modname.get()));
    Ref name = check(PyObject_GetAttrString(fn.get(), "__name__"));
    if (!PyUnicode_Check(name.get())) raise_downcast(name.get(), "str");
    const char* text = PyUnicode_AsUTF8AndSize(name.get(), nullptr);
    if (!text) throw ErrorAlreadySet{};
    add_name(module, text, fn.get());
}

PyMethodDef* function_def(const char* name, std::string doc, PyCFunction fn, int flags) {
    // A deque never moves its elements on emplace_back, so the c_str pointers, even of short
    // strings held inside the object, and the PyMethodDef addresses given to Python stay valid.
    static std::deque<std::string> texts;
    static std::deque<PyMethodDef> defs;
    const char* n = texts.emplace_back(name).c_str();
    const char* d = texts.emplace_back(std::move(doc)).c_str();
    return &defs.emplace_back(PyMethodDef{n, fn, flags, d});
}

}  // namespace py
