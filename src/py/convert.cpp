#include "py/convert.h"

#include <cstring>
#include <limits>

namespace py {
namespace {

bool is_numpy_bool(PyObject* o) {
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(o));
    Ref module = Ref::steal(PyObject_GetAttrString(type, "__module__"));
    Ref name = module ? Ref::steal(PyObject_GetAttrString(type, "__name__")) : Ref();
    if (!module || !name) {
        PyErr_Clear();
        return false;
    }
    auto text = [](PyObject* s) -> std::string_view {
        Py_ssize_t n;
        const char* c = PyUnicode_Check(s) ? PyUnicode_AsUTF8AndSize(s, &n) : nullptr;
        if (!c) {
            PyErr_Clear();
            return {};
        }
        return {c, static_cast<size_t>(n)};
    };
    std::string_view m = text(module.get()), n = text(name.get());
    return m == "numpy" && (n == "bool_" || n == "bool");
}

}  // namespace

double to_f64(PyObject* o) {
    double v = PyFloat_AsDouble(o);
    if (v == -1.0 && PyErr_Occurred()) throw ErrorAlreadySet{};
    return v;
}

int64_t to_i64(PyObject* o) {
    Ref index = check(PyNumber_Index(o));
    long long v = PyLong_AsLongLong(index.get());
    if (v == -1 && PyErr_Occurred()) throw ErrorAlreadySet{};
    return v;
}

uint64_t to_u64(PyObject* o) {
    Ref index = check(PyNumber_Index(o));
    unsigned long long v = PyLong_AsUnsignedLongLong(index.get());
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw ErrorAlreadySet{};
    return v;
}

int32_t to_i32(PyObject* o) {
    Ref index = check(PyNumber_Index(o));
    long long v = PyLong_AsLongLong(index.get());
    if (v == -1 && PyErr_Occurred()) {
        if (PyErr_ExceptionMatches(PyExc_OverflowError)) {
            PyErr_Clear();
            raise(PyExc_OverflowError, "Python int too large to convert to C int");
        }
        throw ErrorAlreadySet{};
    }
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        raise(PyExc_OverflowError, "Python int too large to convert to C int");
    return static_cast<int32_t>(v);
}

bool to_bool(PyObject* o) {
    if (PyBool_Check(o)) return o == Py_True;
    if (is_numpy_bool(o)) {
        Ref truth = check(PyObject_CallMethod(o, "__bool__", nullptr));
        if (!PyBool_Check(truth.get())) raise_downcast(o, "bool");
        return truth.get() == Py_True;
    }
    raise_downcast(o, "bool");
}

std::optional<bool> to_opt_bool(PyObject* o) {
    if (o == Py_None) return std::nullopt;
    return to_bool(o);
}

std::string to_str(PyObject* o) {
    if (!PyUnicode_Check(o)) raise_downcast(o, "str");
    Py_ssize_t n;
    const char* s = PyUnicode_AsUTF8AndSize(o, &n);
    if (!s) throw ErrorAlreadySet{};
    return std::string(s, static_cast<size_t>(n));
}

std::optional<std::string> to_opt_str(PyObject* o) {
    if (o == Py_None) return std::nullopt;
    return to_str(o);
}

Ref from_f64(double v) { return check(PyFloat_FromDouble(v)); }
Ref from_i64(int64_t v) { return check(PyLong_FromLongLong(v)); }
Ref from_u64(uint64_t v) { return check(PyLong_FromUnsignedLongLong(v)); }
Ref from_bool(bool v) { return Ref::borrow(v ? Py_True : Py_False); }
Ref from_str(std::string_view s) {
    return check(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}
Ref from_opt_str(const std::optional<std::string>& s) { return s ? from_str(*s) : none(); }

void check_sequence(PyObject* seq) {
    if (PyUnicode_Check(seq)) raise(PyExc_TypeError, "a str cannot be taken as a sequence of values");
    if (!PySequence_Check(seq)) raise_downcast(seq, "Sequence");
}

}  // namespace py
