// Owned references.
#pragma once
#include <utility>

#include "py/python.h"

namespace py {

// Thrown when a Python error is already set; the boundary returns null with it.
struct ErrorAlreadySet {};

class Ref {
public:
    Ref() = default;
    static Ref steal(PyObject* p) { return Ref(p); }
    static Ref borrow(PyObject* p) {
        Py_XINCREF(p);
        return Ref(p);
    }
    Ref(const Ref& o) : p_(o.p_) { Py_XINCREF(p_); }
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Ref& operator=(Ref o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Ref() { Py_XDECREF(p_); }

    PyObject* get() const { return p_; }
    PyObject* release() { return std::exchange(p_, nullptr); }
    explicit operator bool() const { return p_ != nullptr; }

private:
    explicit Ref(PyObject* p) : p_(p) {}
    PyObject* p_ = nullptr;
};

// A new reference from an API call; throws when the call failed.
inline Ref check(PyObject* p) {
    if (!p) throw ErrorAlreadySet{};
    return Ref::steal(p);
}
inline void check(int status) {
    if (status < 0) throw ErrorAlreadySet{};
}

inline Ref none() { return Ref::borrow(Py_None); }

}  // namespace py
