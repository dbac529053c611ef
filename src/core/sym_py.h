/*
 * Declares the Python class descriptors for Sym and SymKind: each gives its payload type, its
 * Python name and the define hook that sym_py.cpp fills in.
 */
#pragma once
#include "core/sym.h"
#include "py/pyclass.h"

namespace lumox {

struct SymClass {
    using Payload = Sym;
    static constexpr const char* name = "Sym";
    static constexpr std::nullptr_t thread_path = nullptr;
    static void define(py::ClassBuilder<SymClass>& b);
};

struct SymKindClass {
    using Payload = SymKind;
    static constexpr const char* name = "SymKind";
    static constexpr std::nullptr_t thread_path = nullptr;
    static void define(py::ClassBuilder<SymKindClass>& b);
};

}  // namespace lumox
