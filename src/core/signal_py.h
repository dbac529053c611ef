#pragma once
#include "core/signal.h"
#include "py/pyclass.h"

namespace lumox {

struct SignalClass {
    using Payload = Signal;
    static constexpr const char* name = "Signal";
    static constexpr std::nullptr_t thread_path = nullptr;
    static void define(py::ClassBuilder<SignalClass>& b);
};

// The per-bar signals of a sequence: None for no signal, a Signal's kind otherwise. The whole
// sequence is converted (or refused) before anything runs; TypeErrors carry `param`.
SignalList extract_signal_list(PyObject* seq, const char* param);
// The entries of a dict of bar offsets to signals, in its iteration order.
SignalOffsets extract_signal_dict(PyObject* dict, const char* param);

}  // namespace lumox
