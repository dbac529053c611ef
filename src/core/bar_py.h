#pragma once
#include <vector>

#include "core/bar.h"
#include "py/pyclass.h"

namespace lumox {

struct OhlcvBarClass {
    using Payload = OhlcvBar;
    static constexpr const char* name = "OhlcvBar";
    static constexpr std::nullptr_t thread_path = nullptr;
    static void define(py::ClassBuilder<OhlcvBarClass>& b);
};

// Copies of the bars of a sequence of OhlcvBar objects; errors wrapped with `param`.
std::vector<OhlcvBar> extract_ohlcv_bar_list(PyObject* seq, const char* param);
// A new list of new OhlcvBar objects.
py::Ref ohlcv_bars_into_list(const std::vector<OhlcvBar>& bars);

}  // namespace lumox
