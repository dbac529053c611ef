/*
 * Turns a backtest's trades into a version-5 strategy script. Open trades come first, then closed
 * trades, and each one is numbered by its position and written as a Trade.new entry. An entry
 * holds the size and the epoch-millisecond open times of the entry and exit order bars. The fixed
 * replay loop then places an order on each bar whose time matches one of them. to_pine stamps the
 * text with the current system time.
 */
#include "core/pine.h"

#include <chrono>
#include <vector>

#include "core/error.h"
#include "core/numfmt.h"

namespace lumox {
namespace {

// The open time of the event's order bar in epoch milliseconds, "na" without an event.
std::string open_time_ms(const Backtest& bt, const std::optional<TradeEvent>& event) {
    if (!event) return "na";
    const uint64_t index = event->order_bar_index;
    // The bar is looked up in the backtest context's store by the event's order bar index.
    std::optional<OhlcvBar> bar = bt.ctx.borrow()->ohlcv->bar(index);
    if (!bar) throw Error("No bar at index " + std::to_string(index) + " for a trade event");
    if (!bar->open_time) throw Error("Bar must have an open time");
    return std::to_string(time_epoch_millis(*bar->open_time));
}

std::string trade_entry(const Backtest& bt, size_t index, const Trade& t) {
    // The id is the entry's position: with 2 open trades and 1 closed trade, the ids are "0", "1"
    // and "2". An open trade has no exit event, so its exit time is written as na.
    return "Trade.new(id=\"" + std::to_string(index) + "\", entry_open_time_ms=" + open_time_ms(bt, t.entry) +
           ", exit_open_time_ms=" + open_time_ms(bt, t.exit) + ", size=" + float_plain(t.size) + ")";
}

// For each bar, every trade is checked: a positive size enters long and exits with a short order,
// and a negative size does the reverse. The quantity is the absolute size.
constexpr const char* kReplay =
    "open_time_ms = time\n"
    "\n"
    "for i = 0 to array.size(trades) - 1\n"
    "    item = array.get(trades, i)\n"
    "    qty = math.abs(item.size)\n"
    "\n"
    "    if item.entry_open_time_ms == open_time_ms\n"
    "        _dir = item.size > 0 ? strategy.long : strategy.short\n"
    "        strategy.order(id=item.id, direction=_dir, qty=qty)\n"
    "\n"
    "    if item.exit_open_time_ms == open_time_ms\n"
    "        _dir = item.size > 0 ? strategy.short : strategy.long\n"
    "        strategy.order(id=item.id, direction=_dir, qty=qty)\n"
    "    ";

}  // namespace

std::string pine_script(const Backtest& bt, Time generated_at) {
    std::vector<std::string> entries;
    entries.reserve(bt.open_trades.size() + bt.closed_trades.size());
    for (const Trade& t : bt.open_trades) entries.push_back(trade_entry(bt, entries.size(), t));
    for (const Trade& t : bt.closed_trades) entries.push_back(trade_entry(bt, entries.size(), t));

    std::string out =
        "//@version=5\n"
        "strategy(\"Strategy export\", overlay=true, initial_capital=" + float_plain(bt.equity_base) +
        ", default_qty_type = strategy.percent_of_equity, default_qty_value = 100)\n"
        "// Generated at " + time_text(generated_at) + "\n"
        "type Trade\n"
        "    string id\n"
        "    int entry_open_time_ms\n"
        "    int exit_open_time_ms\n"
        "    float size\n"
        "        \n"
        "trades = array.from<Trade>(";
    // Entries are joined by commas with no spaces inside the array.from call.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) out += ',';
        out += entries[i];
    }
    out += ")\n";
    return out + kReplay;
}

std::string to_pine(const Backtest& bt) {
    namespace chr = std::chrono;
    // The time is taken as nanoseconds since the epoch and split into whole seconds and the
    // remainder. For example, 5250000000 ns gives Time{5, 250000000}.
    const int64_t ns = chr::duration_cast<chr::nanoseconds>(chr::system_clock::now().time_since_epoch()).count();
    // A time before the epoch would give a negative remainder, so it is refused before the split.
    if (ns < 0) throw Error("System time is before the Unix epoch");
    return pine_script(bt, Time{ns / 1'000'000'000, static_cast<int32_t>(ns % 1'000'000'000)});
}

}  // namespace lumox
