/*
 * Out-of-line helpers for the class frame: the owner-thread check, the report for a thread-bound
 * object dropped on a foreign thread, the free step that ends every deallocation, and the new and
 * alloc slots that refuse to make objects with a TypeError naming the type.
 */
#include "py/pyclass.h"

namespace py {

void check_owner_thread(std::thread::id owner, const char* path) {
    if (owner != std::this_thread::get_id())
        raise(PyExc_RuntimeError, std::string(path) + " is unsendable, but sent to another thread");
}

void report_unsendable_drop(const char* path) noexcept {
    PyObject *et, *ev, *tb;
    // The pending error is fetched and restored around the report, so a drop during exception
    // handling leaves that exception in place.
    PyErr_Fetch(&et, &ev, &tb);
    PyErr_Format(PyExc_RuntimeError, "%s is unsendable, but is being dropped on another thread", path);
    PyErr_WriteUnraisable(nullptr);
    PyErr_Restore(et, ev, tb);
}

void free_object(PyObject* o) noexcept {
    PyTypeObject* type = Py_TYPE(o);
    // The free function is read from the type's slot, so the object is released by whatever
    // tp_free its type carries.
    auto free = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
    free(o);
    Py_DECREF(type);  // instances of heap types hold a reference to their type
}

namespace {

// Raises TypeError "<prefix><type's __name__><suffix>", "<unknown>" when the name cannot be read.
PyObject* raise_with_type_name(PyTypeObject* type, const char* prefix, const char* suffix) noexcept {
    PyObject* name = PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__name__");
    const char* text = name && PyUnicode_Check(name) ? PyUnicode_AsUTF8AndSize(name, nullptr) : nullptr;
    if (!text) {
        // Clears the error from a failed attribute read or UTF-8 conversion, so only the TypeError
        // below is left set.
        PyErr_Clear();
        text = "<unknown>";
    }
    PyErr_Format(PyExc_TypeError, "%s%s%s", prefix, text, suffix);
    Py_XDECREF(name);
    return nullptr;
}

}  // namespace

PyObject* no_constructor(PyTypeObject* type, PyObject*, PyObject*) noexcept {
    return raise_with_type_name(type, "No constructor defined for ", "");
}

PyObject* refuse_alloc(PyTypeObject* type, Py_ssize_t) noexcept {
    return raise_with_type_name(type, "cannot create '", "' instances");
}

}  // namespace py
