/*
 * Converts Python objects to C++ values and back, raising TypeError or OverflowError through the
 * shared error helpers, or throwing ErrorAlreadySet when Python has already set an error. Numpy
 * and pandas types are recognised by type identity or by name, without importing either module.
 * array_view reads a numpy array's __array_interface__ for the address, length and stride of
 * one-dimensional native data. f64_values then either borrows that memory, keeping the array alive
 * in the view's owner, or copies the items; lists, tuples and other sequences are converted item
 * by item.
 */
#include "py/convert.h"

#include <bit>
#include <cstring>
#include <limits>

namespace py {
namespace {

// The text of a str; empty (and no error set) for anything else.
std::string_view text_of(PyObject* s) {
    Py_ssize_t n;
    // Encoding fails for a str holding a lone surrogate; that error is cleared, so the caller sees
    // only an empty view.
    const char* c = s && PyUnicode_Check(s) ? PyUnicode_AsUTF8AndSize(s, &n) : nullptr;
    if (!c) {
        PyErr_Clear();
        return {};
    }
    return {c, static_cast<size_t>(n)};
}

// Whether the exact type of `o` has a `__module__` and `__name__` that `accept` takes.
template <class Accept>
bool type_named(PyObject* o, Accept&& accept) {
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(o));
    // Both attributes are read from the type, not the instance; a missing one clears the error and
    // counts as no match.
    Ref module = Ref::steal(PyObject_GetAttrString(type, "__module__"));
    Ref name = module ? Ref::steal(PyObject_GetAttrString(type, "__name__")) : Ref();
    if (!module || !name) {
        PyErr_Clear();
        return false;
    }
    return accept(text_of(module.get()), text_of(name.get()));
}

bool is_numpy_bool(PyObject* o) {
    // Accepts either name for numpy's boolean scalar type.
    return type_named(o, [](std::string_view m, std::string_view n) { return m == "numpy" && (n == "bool_" || n == "bool"); });
}

// Whether the exact type of `o` is the attribute `name` of the module `module`, when that module
// has been imported (it is never imported here).
bool type_is(PyObject* o, const char* module, const char* name) {
    Ref module_name = check(PyUnicode_FromString(module));
    // PyImport_GetModule looks only among already-imported modules and returns null, without an
    // error, when the module is absent.
    Ref imported = Ref::steal(PyImport_GetModule(module_name.get()));
    Ref type = imported ? Ref::steal(PyObject_GetAttrString(imported.get(), name)) : Ref();
    if (!type) PyErr_Clear();
    // Compares the exact type, so a subclass never matches.
    return type && reinterpret_cast<PyObject*>(Py_TYPE(o)) == type.get();
}

bool is_numpy_array(PyObject* o) { return type_is(o, "numpy", "ndarray"); }

// An int item of a tuple, or nullopt (no error set).
std::optional<Py_ssize_t> tuple_int(PyObject* tuple, Py_ssize_t i) {
    // The size is checked first because PyTuple_GetItem raises IndexError when out of range.
    PyObject* v = tuple && PyTuple_Check(tuple) && PyTuple_Size(tuple) > i ? PyTuple_GetItem(tuple, i) : nullptr;
    if (!v || !PyLong_Check(v)) return std::nullopt;
    Py_ssize_t r = PyLong_AsSsize_t(v);
    // An int too large for Py_ssize_t sets OverflowError; that error is cleared and the item is
    // treated as absent.
    if (r == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        return std::nullopt;
    }
    return r;
}

// The view of an exact numpy array through its interface dict; nullopt unless it is plainly
// one-dimensional, with an integer address and stride, of items of that typestr and size.
std::optional<ArrayView> view_of_array(Ref array, std::string_view typestr, int itemsize) {
    Ref iface = Ref::steal(PyObject_GetAttrString(array.get(), "__array_interface__"));
    if (!iface || !PyDict_Check(iface.get())) {
        PyErr_Clear();
        return std::nullopt;
    }
    auto item = [&](const char* key) { return PyDict_GetItemString(iface.get(), key); };  // borrowed
    PyObject* shape = item("shape");
    PyObject* strides = item("strides");
    PyObject* data = item("data");
    // Rejects any other number of dimensions, a typestr that differs from the requested one (such
    // as "<f4" when "<f8" is asked for), and any mask entry.
    if (!shape || !PyTuple_Check(shape) || PyTuple_Size(shape) != 1 || text_of(item("typestr")) != typestr ||
        item("mask"))
        return std::nullopt;
    std::optional<Py_ssize_t> len = tuple_int(shape, 0);
    std::optional<Py_ssize_t> address = tuple_int(data, 0);
    if (!len || *len < 0 || !address) return std::nullopt;
    ArrayView v;
    // Strides of None mean the items are packed, one itemsize apart.
    if (!strides || strides == Py_None) {
        v.stride = itemsize;  // contiguous
    } else {
        std::optional<Py_ssize_t> s = PyTuple_Check(strides) && PyTuple_Size(strides) == 1 ? tuple_int(strides, 0) : std::nullopt;
        if (!s) return std::nullopt;
        v.stride = *s;
    }
    // The first item of the data entry is the buffer address as an int, turned into a pointer
    // here.
    v.data = reinterpret_cast<const char*>(static_cast<uintptr_t>(*address));
    v.len = static_cast<size_t>(*len);
    // The view holds the array, so the memory it points at stays alive as long as the view does.
    v.owner = std::move(array);
    return v;
}

}  // namespace

double to_f64(PyObject* o) {
    double v = PyFloat_AsDouble(o);
    // -1.0 is a valid float, so a failure is marked only by a set error.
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
    // The unsigned conversion reports failure as all ones, which is also a valid value, hence the
    // error check.
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw ErrorAlreadySet{};
    return v;
}

int32_t to_i32(PyObject* o) {
    Ref index = check(PyNumber_Index(o));
    long long v = PyLong_AsLongLong(index.get());
    if (v == -1 && PyErr_Occurred()) {
        // An int beyond long long is re-raised with the C int message.
        if (PyErr_ExceptionMatches(PyExc_OverflowError)) {
            PyErr_Clear();
            raise(PyExc_OverflowError, "Python int too large to convert to C int");
        }
        throw ErrorAlreadySet{};
    }
    // Values inside long long but outside int32, such as 2**31, get the same OverflowError.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        raise(PyExc_OverflowError, "Python int too large to convert to C int");
    return static_cast<int32_t>(v);
}

bool to_bool(PyObject* o) {
    if (PyBool_Check(o)) return o == Py_True;
    if (is_numpy_bool(o)) {
        // A numpy bool is read through its __bool__, whose result must itself be a bool.
        Ref truth = check(PyObject_CallMethod(o, "__bool__", nullptr));
        if (!PyBool_Check(truth.get())) raise_downcast(o, "bool");
        return truth.get() == Py_True;
    }
    // Ints, floats and anything else are rejected instead of being judged by truthiness.
    raise_downcast(o, "bool");
}

std::optional<bool> to_opt_bool(PyObject* o) {
    if (o == Py_None) return std::nullopt;
    return to_bool(o);
}

std::string to_str(PyObject* o) {
    if (!PyUnicode_Check(o)) raise_downcast(o, "str");
    Py_ssize_t n;
    // Encoding can fail for a lone surrogate; in that case the error is already set.
    const char* s = PyUnicode_AsUTF8AndSize(o, &n);
    if (!s) throw ErrorAlreadySet{};
    return std::string(s, static_cast<size_t>(n));
}

std::optional<std::string> to_opt_str(PyObject* o) {
    if (o == Py_None) return std::nullopt;
    return to_str(o);
}

Ref from_str(std::string_view s) {
    return check(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}
Ref from_opt_str(const std::optional<std::string>& s) { return s ? from_str(*s) : none(); }

bool is_pandas_series(PyObject* o) { return type_is(o, "pandas", "Series"); }

std::optional<ArrayView> array_view(PyObject* o, char code, int itemsize) {
    // the array interface's typestr of native-order items: "<f8" on a little-endian machine
    const std::string typestr =
        std::string(1, std::endian::native == std::endian::little ? '<' : '>') + code + std::to_string(itemsize);
    Ref array;
    if (is_numpy_array(o)) {
        array = Ref::borrow(o);
    } else if (is_pandas_series(o)) {
        // `.values` only for a dtype of that typestr (it warns for some other dtypes)
        Ref dtype = Ref::steal(PyObject_GetAttrString(o, "dtype"));
        Ref str = dtype ? Ref::steal(PyObject_GetAttrString(dtype.get(), "str")) : Ref();
        // .values is fetched only when the dtype str matches exactly; otherwise array stays empty
        // and nullopt is returned.
        if (str && text_of(str.get()) == typestr) array = Ref::steal(PyObject_GetAttrString(o, "values"));
        if (!array) {
            PyErr_Clear();
            return std::nullopt;
        }
        // .values must itself be an exact numpy array before its interface is read.
        if (!is_numpy_array(array.get())) return std::nullopt;
    } else {
        return std::nullopt;
    }
    return view_of_array(std::move(array), typestr, itemsize);
}

F64Values f64_values(PyObject* seq, bool in_place) {
    check_sequence(seq);
    // Exact lists and tuples skip the array probing and are converted element by element with
    // to_f64.
    if (PyList_CheckExact(seq) || PyTuple_CheckExact(seq)) return F64Values(vector_of<double>(seq, to_f64));
    std::optional<ArrayView> a = array_view(seq, 'f', sizeof(double));
    if (!a) return F64Values(vector_of<double>(seq, to_f64));
    // Memory is borrowed only when in_place is asked for and the items are packed doubles at an
    // aligned address; any other stride, such as a slice with step 2, is copied.
    if (in_place && a->stride == sizeof(double) && reinterpret_cast<uintptr_t>(a->data) % alignof(double) == 0)
        return F64Values(std::move(a->owner), reinterpret_cast<const double*>(a->data), a->len);
    std::vector<double> out;
    out.reserve(a->len);
    for (size_t i = 0; i < a->len; ++i) out.push_back(a->at<double>(i));
    return F64Values(std::move(out));
}

bool converts_inertly(PyObject* o) {
    // True for an absent argument, None, an exact int or float, a bool, or an exact numpy array
    // viewable as native float64; a pandas Series is not included even when it is viewable.
    return !o || o == Py_None || PyLong_CheckExact(o) || PyFloat_CheckExact(o) || PyBool_Check(o) ||
           (is_numpy_array(o) && array_view(o, 'f', sizeof(double)));
}

void check_sequence(PyObject* seq) {
    // A str is checked first because it passes PySequence_Check itself.
    if (PyUnicode_Check(seq)) raise(PyExc_TypeError, "a str cannot be taken as a sequence of values");
    if (!PySequence_Check(seq)) raise_downcast(seq, "Sequence");
}

}  // namespace py
