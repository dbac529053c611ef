/*
 * Parses a Python call's arguments against a Signature into out, one borrowed pointer or null per
 * parameter position, and raises TypeError in the interpreter's own wording. Both entry points
 * clear out, copy the positional arguments, match each keyword by name with place_keyword, and
 * finally run check_required. Errors leave by C++ exceptions through raise or ErrorAlreadySet, so
 * out may be partly filled when one escapes.
 */
#include "py/args.h"

#include "py/errors.h"

namespace py {
namespace {

std::string quoted_list(const std::vector<const std::string*>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        // Two names become 'a' and 'b'; three become 'a', 'b', and 'c'.
        if (i > 0) out += names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", ");
        out += "'" + *names[i] + "'";
    }
    return out;
}

[[noreturn]] void too_many_positional(const Signature& sig, size_t given) {
    size_t max = sig.names.size();
    // With 1 required out of 3 names and 4 given, the message reads "takes from 1 to 3 positional
    // arguments but 4 were given".
    std::string takes = sig.required == max ? std::to_string(max)
                                            : "from " + std::to_string(sig.required) + " to " + std::to_string(max);
    raise(PyExc_TypeError, sig.display + " takes " + takes + " positional arguments but " + std::to_string(given) +
                               (given == 1 ? " was" : " were") + " given");
}

// Places one keyword argument; `key` is a str (a subclass too). Names compare without encoding
// the key, so a key that has no UTF-8 form (a lone surrogate) is an unexpected name like any other.
void place_keyword(const Signature& sig, PyObject* key, PyObject* value, size_t npos, PyObject** out) {
    for (size_t i = 0; i < sig.names.size(); ++i) {
        const std::string& n = sig.names[i];
        if (PyUnicode_CompareWithASCIIString(key, n.c_str()) == 0) {
            // i < npos means the position was already filled positionally; a set out[i] means an
            // earlier keyword took it.
            if (i < npos || out[i]) raise(PyExc_TypeError, sig.display + " got multiple values for argument '" + n + "'");
            out[i] = value;
            return;
        }
    }
    // %U formats the key object itself, so no UTF-8 encoding is needed; the exception is already
    // set when the throw happens.
    PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%U'", sig.display.c_str(), key);
    throw ErrorAlreadySet{};
}

void check_required(const Signature& sig, PyObject** out) {
    std::vector<const std::string*> missing;
    // Only the first required slots are checked; later slots stay null when omitted.
    for (size_t i = 0; i < sig.required; ++i)
        if (!out[i]) missing.push_back(&sig.names[i]);
    if (missing.empty()) return;
    raise(PyExc_TypeError, sig.display + " missing " + std::to_string(missing.size()) + " required positional argument" +
                               (missing.size() == 1 ? "" : "s") + ": " + quoted_list(missing));
}

}  // namespace

void parse_vector_keywords(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                           PyObject** out) {
    size_t n = sig.names.size();
    // out must have room for every name in the signature.
    for (size_t i = 0; i < n; ++i) out[i] = nullptr;
    auto npos = static_cast<size_t>(nargs);
    if (npos > n) too_many_positional(sig, npos);
    for (size_t i = 0; i < npos; ++i) out[i] = args[i];
    if (kwnames) {
        Py_ssize_t nkw = PyTuple_Size(kwnames);
        // In a vector call the keyword values follow the positional ones in args, in kwnames
        // order.
        for (Py_ssize_t j = 0; j < nkw; ++j) place_keyword(sig, PyTuple_GetItem(kwnames, j), args[nargs + j], npos, out);
    }
    check_required(sig, out);
}

void parse_tuple(const Signature& sig, PyObject* args, PyObject* kwargs, PyObject** out) {
    size_t n = sig.names.size();
    for (size_t i = 0; i < n; ++i) out[i] = nullptr;
    auto npos = static_cast<size_t>(PyTuple_Size(args));
    if (npos > n) too_many_positional(sig, npos);
    for (size_t i = 0; i < npos; ++i) out[i] = PyTuple_GetItem(args, static_cast<Py_ssize_t>(i));
    if (kwargs) {
        PyObject *key, *value;
        Py_ssize_t pos = 0;
        while (PyDict_Next(kwargs, &pos, &key, &value)) place_keyword(sig, key, value, npos, out);
    }
    check_required(sig, out);
}

std::string signature_doc(const std::string& name, const std::string& prefix, const std::vector<std::string>& params) {
    std::string doc = name + "(" + prefix;
    for (size_t i = 0; i < params.size(); ++i) {
        // A comma comes before the first parameter only after a prefix: name f, prefix self and
        // params a give f(self, a).
        if (i > 0 || !prefix.empty()) doc += ", ";
        doc += params[i];
    }
    return doc + ")\n--\n\n";
}

}  // namespace py
