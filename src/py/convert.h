// Conversions between Python values and native values.
#pragma once
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "py/errors.h"

namespace py {

double to_f64(PyObject* o);      // the interpreter's float conversion
int64_t to_i64(PyObject* o);     // any object with __index__
uint64_t to_u64(PyObject* o);
int32_t to_i32(PyObject* o);
bool to_bool(PyObject* o);       // True, False and numpy bools only
std::optional<bool> to_opt_bool(PyObject* o);  // None -> nullopt
std::string to_str(PyObject* o);
std::optional<std::string> to_opt_str(PyObject* o);  // None -> nullopt

inline Ref from_f64(double v) { return check(PyFloat_FromDouble(v)); }
inline Ref from_i64(int64_t v) { return check(PyLong_FromLongLong(v)); }
inline Ref from_u64(uint64_t v) { return check(PyLong_FromUnsignedLongLong(v)); }
inline Ref from_bool(bool v) { return Ref::borrow(v ? Py_True : Py_False); }
Ref from_str(std::string_view s);
Ref from_opt_str(const std::optional<std::string>& s);

// Refuses a str and any object that is not a sequence, then calls each(item) for every item
// in iteration order. Returns the sequence's reported length hint (0 when it cannot be read)
// through `size_hint` before the first item.
template <class Each>
void for_each_item(PyObject* seq, Each&& each, size_t* size_hint = nullptr);

void check_sequence(PyObject* seq);  // the str and non-sequence refusals

// A one-dimensional numpy array seen through its __array_interface__ (attributes only: numpy
// is never imported): `len` items at data + i * stride, kept alive by `owner`.
struct ArrayView {
    Ref owner;
    const char* data = nullptr;
    size_t len = 0;
    Py_ssize_t stride = 0;

    template <class T>
    T at(size_t i) const {
        T v;
        std::memcpy(&v, data + static_cast<Py_ssize_t>(i) * stride, sizeof(T));
        return v;
    }
};

// The array of an exact numpy.ndarray, or the `.values` array of an exact pandas Series (types
// recognised as the attributes of those modules once they are imported), when its items are
// native-order values of the array interface's kind `code` ('f', 'i') and size; nullopt for
// every other object and whenever an attribute cannot be read as expected.
std::optional<ArrayView> array_view(PyObject* o, char code, int itemsize);
bool is_pandas_series(PyObject* o);

// The values of a float sequence: the items converted one by one (vector_of with to_f64), or
// for a float64 array its own memory, read without a Python object per item (the same values
// as iterating it; the view keeps the array alive, and no Python code runs while it is read).
class F64Values {
public:
    F64Values() = default;
    explicit F64Values(std::vector<double> v) : copy_(std::move(v)), data_(copy_.data()), n_(copy_.size()) {}
    F64Values(Ref owner, const double* data, size_t n) : owner_(std::move(owner)), data_(data), n_(n) {}
    F64Values(F64Values&&) noexcept = default;  // a moved vector keeps its storage
    F64Values& operator=(F64Values&&) noexcept = default;

    size_t size() const { return n_; }
    double operator[](size_t i) const { return data_[i]; }
    std::vector<double> to_vector() && {
        if (!owner_) return std::move(copy_);
        return std::vector<double>(data_, data_ + n_);
    }

private:
    Ref owner_;
    std::vector<double> copy_;
    const double* data_ = nullptr;
    size_t n_ = 0;
};
// `in_place`: the caller reads the values before any Python code runs, so a float64 array is
// viewed rather than copied.
F64Values f64_values(PyObject* seq, bool in_place);
inline std::vector<double> f64_vector(PyObject* seq) { return f64_values(seq, false).to_vector(); }

// Whether converting `o` (or nothing, for null) as an argument runs no Python code: None, an
// exact int, float or bool, or an exact float64 numpy array.
bool converts_inertly(PyObject* o);

// A list built from a range of native values.
template <class It, class Conv>
Ref list_of(It first, It last, Conv&& conv) {
    Ref list = check(PyList_New(static_cast<Py_ssize_t>(last - first)));
    Py_ssize_t i = 0;
    for (; first != last; ++first, ++i) PyList_SetItem(list.get(), i, conv(*first).release());
    return list;
}

template <class Each>
void for_each_item(PyObject* seq, Each&& each, size_t* size_hint) {
    check_sequence(seq);
    if (size_hint) {
        Py_ssize_t n = PySequence_Size(seq);
        if (n < 0) PyErr_Clear();
        *size_hint = n < 0 ? 0 : static_cast<size_t>(n);
    }
    // Lists and tuples by index, as their iterators read them (a list's length is read anew
    // before each item, since a conversion may change it).
    if (PyList_CheckExact(seq) || PyTuple_CheckExact(seq)) {
        const bool list = PyList_CheckExact(seq);
        for (Py_ssize_t i = 0; i < (list ? PyList_Size(seq) : PyTuple_Size(seq)); ++i) {
            Ref item = Ref::borrow(list ? PyList_GetItem(seq, i) : PyTuple_GetItem(seq, i));
            each(item.get());
        }
        return;
    }
    Ref it = check(PyObject_GetIter(seq));
    while (PyObject* raw = PyIter_Next(it.get())) {
        Ref item = Ref::steal(raw);
        each(item.get());
    }
    if (PyErr_Occurred()) throw ErrorAlreadySet{};
}

// Room to reserve for a sequence's items from the length it reports. Only an exact list or
// tuple holds what it reports; any other sequence may claim far more than it yields, so its
// claim is taken up to a bound and the vector grows from there as items arrive.
constexpr size_t kUntrustedReserve = 4096;
inline size_t reserve_for(PyObject* seq, size_t reported) {
    if (PyList_CheckExact(seq) || PyTuple_CheckExact(seq)) return reported;
    return reported < kUntrustedReserve ? reported : kUntrustedReserve;
}

// The items of a sequence converted one by one, in iteration order (for_each_item's refusals);
// the reported length sizes the first allocation (reserve_for).
template <class T, class Conv>
std::vector<T> vector_of(PyObject* seq, Conv&& conv) {
    std::vector<T> out;
    size_t hint = 0;
    for_each_item(seq, [&](PyObject* item) {
        if (out.empty() && hint) out.reserve(reserve_for(seq, hint));
        out.push_back(conv(item));
    }, &hint);
    return out;
}

}  // namespace py
