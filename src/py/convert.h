// Conversions between Python values and native values.
#pragma once
#include <cstdint>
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

Ref from_f64(double v);
Ref from_i64(int64_t v);
Ref from_u64(uint64_t v);
Ref from_bool(bool v);
Ref from_str(std::string_view s);
Ref from_opt_str(const std::optional<std::string>& s);

// Refuses a str and any object that is not a sequence, then calls each(item) for every item
// in iteration order. Returns the sequence's reported length hint (0 when it cannot be read)
// through `size_hint` before the first item.
template <class Each>
void for_each_item(PyObject* seq, Each&& each, size_t* size_hint = nullptr);

void check_sequence(PyObject* seq);  // the str and non-sequence refusals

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
