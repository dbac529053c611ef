// Module start-up shared by both modules of the library: once per process, refused in a
// second interpreter, registration into the module and its __all__ in order.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "py/convert.h"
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

// A method table entry kept for the process, its doc being the text signature `doc`.
PyMethodDef* function_def(const char* name, std::string doc, PyCFunction fn, int flags);

// A module function parsed like the methods, every parameter required; its doc is only its
// text signature "name(params)".
template <MethodFn Fn>
void add_function(PyObject* module, const char* name, std::vector<std::string> params) {
    std::string doc = signature_doc(name, "", params);
    const size_t required = params.size();
    set_signature<Fn>(std::string(name) + "()", std::move(params), required);
    add_function(module, function_def(name, std::move(doc),
                                      reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&Method<Fn>::call)),
                                      METH_FASTCALL | METH_KEYWORDS));
}

// Conversion of a typed function's argument by its native type.
template <class T>
struct ArgOf;
template <>
struct ArgOf<double> {
    static double from(PyObject* o) { return to_f64(o); }
};
template <>
struct ArgOf<uint64_t> {  // __index__ only, so a float is refused
    static uint64_t from(PyObject* o) { return to_u64(o); }
};
template <>
struct ArgOf<std::vector<double>> {  // any sequence but str, each item a float
    static std::vector<double> from(PyObject* o) { return vector_of<double>(o, to_f64); }
};

// The call of a native function returning a float: each argument converted in order, a
// TypeError naming its parameter.
template <auto F>
struct Typed;
template <class... A, double (*F)(A...)>
struct Typed<F> {
    static constexpr size_t arity = sizeof...(A);
    static Ref call(PyObject*, const Args& a) { return invoke(a, std::index_sequence_for<A...>{}); }

private:
    template <size_t... I>
    static Ref invoke([[maybe_unused]] const Args& a, std::index_sequence<I...>) {
        std::tuple<std::decay_t<A>...> v{convert_arg(a.name(I), [&] { return ArgOf<std::decay_t<A>>::from(a[I]); })...};
        return from_f64(std::apply(F, std::move(v)));
    }
};

// Registers native function F as the module function `name` with these parameter names.
template <auto F>
void add_typed_function(PyObject* module, const char* name, std::vector<std::string> params) {
    if (params.size() != Typed<F>::arity) throw lumox::Error(std::string(name) + ": parameter names do not match");
    add_function<&Typed<F>::call>(module, name, std::move(params));
}

}  // namespace py
