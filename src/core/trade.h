// Trading results: a fill (TradeEvent), a position (Trade) and its side (TradeDirection).
#pragma once
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace lumox {

struct TradeEvent {
    std::optional<std::string> id;  // the order's tag
    uint64_t order_bar_index = 0;
    uint64_t fill_bar_index = 0;
    double price = NAN;             // rounded to the tick
    std::optional<std::string> comment;
};

enum class TradeDirection : int8_t { Long = 1, Short = -1 };

struct Trade {
    std::optional<TradeEvent> entry;
    std::optional<TradeEvent> exit;
    double size = NAN;  // positive long, negative short
    double pnl = NAN;   // NaN until first marked

    bool is_active() const { return entry.has_value() && !exit.has_value(); }
    bool is_closed() const { return exit.has_value(); }
    // Long when size >= 0 (negative zero included), Short when below 0 or NaN.
    TradeDirection direction() const { return size >= 0 ? TradeDirection::Long : TradeDirection::Short; }
};

// "TradeDirection.Long" or "TradeDirection.Short".
const char* trade_direction_text(TradeDirection d);

}  // namespace lumox
