/*
 * Implements the roundings of prices and quantities, the equity-percent order size, the seeded
 * order-id hash, and OrderBook::place, which rounds a size, stores the order under the next id and
 * queues that id.
 */
#include "core/orderbook.h"

#include <limits>
#include <random>

namespace lumox {

double round_to_min_tick(double value, double min_tick) {
    if (std::isnan(value)) return 0.0;
    if (std::isnan(min_tick)) return value;
    // Example: a value of 101.237 with a tick of 0.05 gives round(2024.74) = 2025, times 0.05 =
    // 101.25.
    return std::round(value / min_tick) * min_tick;
}

double round_contracts(double size, double min_qty, double scale) {
    if (std::isnan(min_qty)) return size;
    // Only whether min_qty is NaN is checked here; its value plays no part. Example: a size of
    // 0.1234567 at scale 1e6 gives round(123456.7) / 1e6 = 0.123457.
    return std::round(size * scale + std::numeric_limits<double>::epsilon()) / scale;
}

bool validate_contracts(double size, double min_qty) { return std::isnan(min_qty) || std::fabs(size) >= min_qty; }

double signum(double x) { return std::isnan(x) ? x : std::copysign(1.0, x); }

double order_size(double equity_pct, double equity, double exchange_rate, double instrument_price, double point_value) {
    // Example: 0.5 of an equity of 10000 at price 100, point value 1 and rate 1 gives 50. A
    // negative percent gives a negative size.
    return signum(equity_pct) * (std::fabs(equity_pct) * equity / (instrument_price * point_value * exchange_rate));
}

double order_size_for_equity_pct(double equity_pct, double equity, double current_position, double instrument_price,
                                 double point_value, double exchange_rate) {
    return order_size(equity_pct, equity, exchange_rate, instrument_price, point_value) - current_position;
}

namespace {
const char seed_fallback = 0;
}  // namespace

size_t OrderIdHash::operator()(uint64_t id) const noexcept {
    // The function-local static is set up once per process, and C++ makes that first call safe
    // across threads.
    static const uint64_t seed = []() -> uint64_t {
        try {
            std::random_device source;
            // random_device yields 32 bits per call, so two draws fill the 64-bit seed.
            return (static_cast<uint64_t>(source()) << 32) ^ source();
        } catch (...) {  // no random source: the seed falls back to an address
            return reinterpret_cast<uintptr_t>(&seed_fallback);
        }
    }();
    // Ids are made in sequence: an offset keeps consecutive orders in neighbouring buckets.
    return static_cast<size_t>(id + seed);
}

void OrderBook::place(double size, std::optional<std::string> tag) {
    // Ids start at 0 and rise by one per order, and the rounded size is what gets stored.
    uint64_t id = next_id++;
    size = round_contracts(size, min_qty, qty_scale);
    orders.insert_or_assign(id, Order{id, size, std::move(tag)});
    queue.push_back(id);
}

}  // namespace lumox
