/*
 * Declares the descriptors that register Trade, TradeEvent and TradeDirection as Python classes,
 * each naming its C++ payload type and its Python class name. Also declares the helper that turns
 * vectors of Trade records into a new Python list.
 */
#pragma once
#include <vector>

#include "core/trade.h"
#include "py/pyclass.h"

namespace lumox {

struct TradeClass {
    using Payload = Trade;
    static constexpr const char* name = "Trade";
    static constexpr std::nullptr_t thread_path = nullptr;
    static void define(py::ClassBuilder<TradeClass>& b);
};

struct TradeEventClass {
    using Payload = TradeEvent;
    static constexpr const char* name = "TradeEvent";
    static constexpr std::nullptr_t thread_path = nullptr;
    static void define(py::ClassBuilder<TradeEventClass>& b);
};

struct TradeDirectionClass {
    using Payload = TradeDirection;
    static constexpr const char* name = "TradeDirection";
    static constexpr std::nullptr_t thread_path = nullptr;
    static void define(py::ClassBuilder<TradeDirectionClass>& b);
};

// A new list of new Trade objects, one per record, in order; `more` follows `first`.
py::Ref trades_into_list(const std::vector<Trade>& first, const std::vector<Trade>& more = {});

}  // namespace lumox
