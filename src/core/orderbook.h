// Orders, the order book that queues them, and the roundings of prices and quantities.
#pragma once
#include <cmath>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>

namespace lumox {

// Nearest multiple of min_tick (halves away from zero); a NaN value gives 0 and a NaN tick
// leaves the value as it is. A tick of 0 gives NaN.
double round_to_min_tick(double value, double min_tick);
// round(size * scale + machine epsilon) / scale, halves away from zero; a NaN min_qty leaves
// the size as it is.
double round_contracts(double size, double min_qty, double scale);
// True when min_qty is NaN or abs(size) >= min_qty.
bool validate_contracts(double size, double min_qty);
// 1 for +0 and positive values, -1 for -0 and negative values, NaN for NaN.
double signum(double x);
// signum(equity_pct) * abs(equity_pct) * equity / instrument_price, scaled by the exchange rate
// and point value.
double order_size(double equity_pct, double equity, double exchange_rate, double instrument_price, double point_value);
// order_size(...) - current_position.
double order_size_for_equity_pct(double equity_pct, double equity, double current_position, double instrument_price,
                                 double point_value, double exchange_rate);

struct Order {
    uint64_t id = 0;
    double size = 0.0;
    std::optional<std::string> tag;  // the bar index in decimal for equity-percent orders
};

// The order map's hash: the id offset by a seed drawn once per process from the system's
// random source.
struct OrderIdHash {
    size_t operator()(uint64_t id) const noexcept;
};

struct OrderBook {
    std::deque<uint64_t> queue;                                // waiting order ids, first in first out
    std::unordered_map<uint64_t, Order, OrderIdHash> orders;   // every order ever made, found by id
    double min_qty = NAN;                         // the Sym's min_qty when the backtest was made
    double qty_scale = 1000000.0;
    uint64_t next_id = 0;
    double fill_price = NAN;

    explicit OrderBook(double min_qty) : min_qty(min_qty) {}

    // Rounds the size to the book's quantity scale, stores the order and queues its id.
    void place(double size, std::optional<std::string> tag);
};

}  // namespace lumox
