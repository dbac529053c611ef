// Raising Python errors and turning C++ exceptions into them at the boundary.
#pragma once
#include <string>
#include <string_view>

#include "py/ref.h"

namespace py {

[[noreturn]] void raise(PyObject* type, const std::string& message);

// "'<qualname of obj's type>' object cannot be converted to '<target>'"
std::string downcast_message(PyObject* obj, std::string_view target);
[[noreturn]] void raise_downcast(PyObject* obj, std::string_view target);

// The qualified name of an object's type, "<failed to extract type name>" when unreadable.
std::string type_qualname(PyObject* obj);

// Converts the exception in flight into the current Python error. Call inside a catch block.
void set_error_from_exception() noexcept;

// Runs f, returning its result's reference or null with the Python error set.
template <class F>
PyObject* guarded(F&& f) noexcept {
    try {
        return f().release();
    } catch (...) {
        set_error_from_exception();
        return nullptr;
    }
}
template <class F>
int guarded_int(F&& f) noexcept {
    try {
        return f();
    } catch (...) {
        set_error_from_exception();
        return -1;
    }
}

// How a wrapped conversion error keeps its cause.
enum class Cause { Original, OriginalsCause };

// When the current error is exactly a TypeError, replaces it by
// TypeError("argument '<param>': <message>"); other errors stay as they are.
void wrap_argument_error(const char* param, Cause cause = Cause::Original) noexcept;

// Runs a conversion, wrapping its TypeError with the parameter name.
template <class F>
decltype(auto) convert_arg(const char* param, F&& f, Cause cause = Cause::Original) {
    try {
        return f();
    } catch (const ErrorAlreadySet&) {
        wrap_argument_error(param, cause);
        throw;
    }
}

}  // namespace py
