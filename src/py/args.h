// Argument parsing in the interpreter's wording, for vector calls and for tuple/dict calls.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "py/ref.h"

namespace py {

// Parameters of one callable: all positional-or-keyword, the first `required` without default.
struct Signature {
    std::string display;             // "Ctx.__new__()" or "resample()" in messages
    std::vector<std::string> names;  // parameter names in order
    size_t required = 0;
};

// Borrowed argument values by parameter position; null where omitted.
class Args {
public:
    Args(const Signature& sig, PyObject** values) : sig_(&sig), v_(values) {}
    PyObject* operator[](size_t i) const { return v_[i]; }
    // The value, or null when omitted or None.
    PyObject* opt(size_t i) const { return v_[i] == Py_None ? nullptr : v_[i]; }
    const char* name(size_t i) const { return sig_->names[i].c_str(); }
    size_t size() const { return sig_->names.size(); }

private:
    const Signature* sig_;
    PyObject** v_;
};

constexpr size_t kMaxParams = 16;

void parse_vector_keywords(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                           PyObject** out);

// Positional arguments alone, within the signature's bounds, are placed without keyword
// matching; every other call takes the full parse and its errors.
inline void parse_vector(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                         PyObject** out) {
    const size_t n = sig.names.size();
    const auto npos = static_cast<size_t>(nargs);
    if (kwnames || npos < sig.required || npos > n) return parse_vector_keywords(sig, args, nargs, kwnames, out);
    for (size_t i = 0; i < npos; ++i) out[i] = args[i];
    for (size_t i = npos; i < n; ++i) out[i] = nullptr;
}
void parse_tuple(const Signature& sig, PyObject* args, PyObject* kwargs, PyObject** out);

// Doc text "<name>(<prefix><params>)\n--\n\n" giving the callable's text signature.
std::string signature_doc(const std::string& name, const std::string& prefix, const std::vector<std::string>& params);

}  // namespace py
