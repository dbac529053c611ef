/*
 * Declares the Python class descriptor that holds a Timeframe payload under the name "Timeframe".
 */
#pragma once
#include "core/timeframe.h"
#include "py/pyclass.h"

namespace lumox {

struct TimeframeClass {
    using Payload = Timeframe;
    static constexpr const char* name = "Timeframe";
    static constexpr std::nullptr_t thread_path = nullptr;
    static void define(py::ClassBuilder<TimeframeClass>& b);
};

}  // namespace lumox
