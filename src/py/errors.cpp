/*
 * Turns native failures into Python errors. raise sets the error indicator and throws
 * ErrorAlreadySet, which unwinds C++ frames to a boundary where set_error_from_exception maps
 * whatever was caught onto the current Python error. Conversion messages name the type by its
 * __qualname__, and wrap_argument_error rewrites a pending TypeError to name the parameter being
 * converted.
 */
#include "py/errors.h"

#include <new>

#include "core/error.h"

namespace py {

void raise(PyObject* type, const std::string& message) {
    PyErr_SetString(type, message.c_str());
    throw ErrorAlreadySet{};
}

std::string type_qualname(PyObject* obj) {
    PyObject* name = PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(obj)), "__qualname__");
    std::string out = "<failed to extract type name>";
    if (name && PyUnicode_Check(name)) {
        Py_ssize_t n;
        if (const char* s = PyUnicode_AsUTF8AndSize(name, &n)) out.assign(s, n);
    }
    Py_XDECREF(name);
    // Clears any failure from reading the name, so building a message never leaves an error
    // pending; the fallback text stays when __qualname__ is missing or not a str.
    PyErr_Clear();
    return out;
}

std::string downcast_message(PyObject* obj, std::string_view target) {
    std::string out = "'";
    out.append(type_qualname(obj)).append("' object cannot be converted to '").append(target).append("'");
    return out;
}

void raise_downcast(PyObject* obj, std::string_view target) { raise(PyExc_TypeError, downcast_message(obj, target)); }

void set_error_from_exception() noexcept {
    try {
        // Rethrows the exception in flight; with none in flight this calls std::terminate.
        throw;
    } catch (const ErrorAlreadySet&) {
        // Sets a SystemError when the indicator is empty, so a null return always carries an
        // error.
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "error indicator missing");
    } catch (const lumox::Error& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "unknown internal failure");
    }
}

void wrap_argument_error(const char* param, Cause cause) noexcept {
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    if (type != PyExc_TypeError) {
        PyErr_Restore(type, value, tb);
        return;
    }
    // Normalising makes value an exception instance, so str() gives its message and it can serve
    // as a cause; the traceback is attached to keep it on that cause.
    PyErr_NormalizeException(&type, &value, &tb);
    if (tb) PyException_SetTraceback(value, tb);
    PyObject* text = PyObject_Str(value);
    PyObject* message = text ? PyUnicode_FromFormat("argument '%s': %U", param, text) : nullptr;
    PyObject* wrapped = message ? PyObject_CallFunctionObjArgs(PyExc_TypeError, message, nullptr) : nullptr;
    Py_XDECREF(text);
    Py_XDECREF(message);
    // If building the new error fails, that failure is the current error and the original is
    // released.
    if (!wrapped) {
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(tb);
        return;
    }
    if (cause == Cause::Original) {
        PyException_SetCause(wrapped, value);  // steals value
    } else {
        // Skips the caught TypeError and chains the new one to its cause; GetCause returns a new
        // reference or null, and SetCause steals it.
        PyException_SetCause(wrapped, PyException_GetCause(value));
        Py_DECREF(value);
    }
    PyErr_SetObject(PyExc_TypeError, wrapped);
    Py_DECREF(wrapped);
    Py_DECREF(type);
    Py_XDECREF(tb);
}

}  // namespace py
