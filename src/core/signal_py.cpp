/*
 * Exposes Signal to Python as a class with one static constructor per kind and settable id and
 * comment texts. It also converts Python sequences and dicts of Signals into the kind-only lists
 * the engine reads. Every conversion runs inside py::convert_arg, so a failure is reported against
 * the named parameter.
 */
#include "core/signal_py.h"

#include "py/convert.h"

namespace lumox {
namespace {

using py::Args;
using py::Ref;

// One template serves both Hold and Close_all; the value stays 0.0 for these kinds.
template <SignalKind::Tag T>
Ref make_plain(PyObject*, const Args&) {
    return py::create<SignalClass>(Signal{{T, 0.0}, {}, {}});
}

template <SignalKind::Tag T>
Ref make_valued(PyObject*, const Args& a) {
    double v = py::convert_arg(a.name(0), [&] { return py::to_f64(a[0]); });
    return py::create<SignalClass>(Signal{{T, v}, {}, {}});
}

// The fraction is a template parameter: Long builds EquityPct 1.0, and Short builds EquityPct
// -1.0.
template <double V>
Ref make_fraction(PyObject*, const Args&) {
    return py::create<SignalClass>(Signal{{SignalKind::Tag::EquityPct, V}, {}, {}});
}

template <std::optional<std::string> Signal::*F>
Ref get_text(PyObject* self) {
    return py::from_opt_str((*py::borrow<SignalClass>(self)).*F);
}
template <std::optional<std::string> Signal::*F>
void set_text(PyObject* self, PyObject* v) {
    // The new text is converted before the mutable borrow, so a refused value leaves the field as
    // it was.
    std::optional<std::string> text = py::to_opt_str(v);
    (*py::borrow_mut<SignalClass>(self)).*F = std::move(text);
}

// A Signal's kind; None and every other object are refused.
SignalKind kind_of(PyObject* o) { return py::borrow<SignalClass>(o)->kind; }

}  // namespace

void SignalClass::define(py::ClassBuilder<SignalClass>& b) {
    b.static_method<make_plain<SignalKind::Tag::Hold>>("Hold", {});
    b.static_method<make_valued<SignalKind::Tag::Size>>("Size", {"size"});
    b.static_method<make_valued<SignalKind::Tag::EquityPct>>("Equity_pct", {"equity_pct"});
    b.static_method<make_plain<SignalKind::Tag::CloseAll>>("Close_all", {});
    b.static_method<make_fraction<1.0>>("Long", {});
    b.static_method<make_fraction<-1.0>>("Short", {});
    b.property<get_text<&Signal::id>, set_text<&Signal::id>>("id");
    b.property<get_text<&Signal::comment>, set_text<&Signal::comment>>("comment");
}

SignalList extract_signal_list(PyObject* seq, const char* param) {
    return py::convert_arg(param, [&] {
        return py::vector_of<std::optional<SignalKind>>(seq, [](PyObject* item) -> std::optional<SignalKind> {
            // None stands for no signal on that bar; any other item must be a Signal or the whole
            // conversion fails.
            if (item == Py_None) return std::nullopt;
            return kind_of(item);
        });
    });
}

SignalOffsets extract_signal_dict(PyObject* dict, const char* param) {
    return py::convert_arg(param, [&] {
        if (!PyDict_Check(dict)) py::raise_downcast(dict, "dict");
        // A snapshot of the items: a key's __index__ may run Python code that changes the dict.
        Ref items = py::check(PyDict_Items(dict));
        // The items list is a new reference owned by items, which keeps the borrowed tuples below
        // alive through the loop.
        Py_ssize_t n = PyList_Size(items.get());
        std::vector<std::pair<uint64_t, SignalKind>> entries;
        entries.reserve(static_cast<size_t>(n));
        for (Py_ssize_t i = 0; i < n; ++i) {
            PyObject* item = PyList_GetItem(items.get(), i);
            // Offsets are not checked against any bar count here; entries keep the snapshot's
            // order.
            uint64_t offset = py::to_u64(PyTuple_GetItem(item, 0));
            entries.emplace_back(offset, kind_of(PyTuple_GetItem(item, 1)));
        }
        return entries;
    });
}

}  // namespace lumox
