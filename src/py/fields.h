// Properties over a float field of a payload: the getter shares the borrow, the setter
// converts first and then takes the exclusive borrow.
#pragma once
#include "py/convert.h"
#include "py/pyclass.h"

namespace py {

template <class C, double C::Payload::*F>
Ref get_f64_field(PyObject* self) {
    return from_f64((*borrow<C>(self)).*F);
}

template <class C, double C::Payload::*F>
void set_f64_field(PyObject* self, PyObject* value) {
    double v = to_f64(value);
    (*borrow_mut<C>(self)).*F = v;
}

template <auto F, class C>
void f64_property(ClassBuilder<C>& b, const char* name) {
    b.template property<get_f64_field<C, F>, set_f64_field<C, F>>(name);
}

}  // namespace py
