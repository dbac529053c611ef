/*
 * Declares the binding description of the Python class Ohlcv: its payload is an ArcOhlcv handle,
 * and ohlcv_py.cpp defines its members.
 */
#pragma once
#include "core/ohlcv.h"
#include "py/pyclass.h"

namespace lumox {

struct OhlcvClass {
    using Payload = ArcOhlcv;
    static constexpr const char* name = "Ohlcv";
    static constexpr std::nullptr_t thread_path = nullptr;
    static void define(py::ClassBuilder<OhlcvClass>& b);
};

}  // namespace lumox
