/*
 * Exposes the backtest engine as the Python class Backtest. The constructor builds the engine from
 * a Ctx argument plus optional config values and keeps the PyCtx handles beside it. Getters read
 * engine fields, or metrics computed from them on each call, under a shared borrow of the object.
 * The stepping, signal and iteration methods take an exclusive borrow. Iteration advances the
 * cursor and runs only the bar-open step, returning the new bar index, so on_bar_close is a
 * separate call.
 */
#include "core/backtest_py.h"

#include "core/metrics.h"
#include "core/pine.h"
#include "core/signal_py.h"
#include "core/summary.h"
#include "core/trade_py.h"
#include "py/convert.h"

namespace lumox {
namespace {

using py::Args;
using py::Ref;

// Only ctx is required; arguments 1 to 3 keep the config defaults when absent, and conversion
// errors are reported under the parameter's name.
Ref backtest_new(PyObject*, const Args& a) {
    PyCtx ctx = py::convert_arg(a.name(0), [&] { return extract_py_ctx(a[0]); });
    BacktestConfig config;
    if (a[1]) config.initial_capital = py::convert_arg(a.name(1), [&] { return py::to_f64(a[1]); });
    if (a[2]) config.process_orders_on_close = py::convert_arg(a.name(2), [&] { return py::to_bool(a[2]); });
    if (a[3]) config.debug = py::convert_arg(a.name(3), [&] { return py::to_bool(a[3]); });
    // The engine receives the Ctx inside the PyCtx, and the PyCtx itself is stored in the payload
    // beside it.
    auto engine = std::make_unique<Backtest>(ctx.ctx, config);
    return py::create<BacktestClass>(PyBacktest{std::move(engine), std::move(ctx)});
}

// The engine under a shared borrow of the object.
template <Ref (*Fn)(const Backtest&)>
Ref read(PyObject* self) {
    // Adapts a function of the engine into a getter that borrows the object only for the read.
    return Fn(*py::borrow<BacktestClass>(self)->engine);
}

// A new Python list of floats, where NaN entries stay NaN.
Ref floats(const std::vector<double>& v) { return py::list_of(v.begin(), v.end(), py::from_f64); }

Ref initial_capital(const Backtest& e) { return py::from_f64(e.config.initial_capital); }
Ref process_orders_on_close(const Backtest& e) { return py::from_bool(e.config.process_orders_on_close); }
Ref equity(const Backtest& e) { return py::from_f64(e.equity()); }
Ref equity_list(const Backtest& e) { return floats(e.equity_list); }
Ref net_equity(const Backtest& e) { return py::from_f64(e.net_equity()); }
Ref net_equity_list(const Backtest& e) { return floats(e.net_equity_list); }
Ref pnl_list(const Backtest& e) {
    return py::list_of(e.closed_trades.begin(), e.closed_trades.end(), [](const Trade& t) { return py::from_f64(t.pnl); });
}
Ref open_profit(const Backtest& e) { return py::from_f64(e.open_profit); }
Ref net_profit(const Backtest& e) { return py::from_f64(e.net_profit); }

// The percentage metrics are taken against equity_base, the initial capital.
Ref net_profit_pct(const Backtest& e) { return py::from_f64(metrics::net_profit_pct(e.net_profit, e.equity_base)); }
Ref gross_profit(const Backtest& e) { return py::from_f64(e.gross_profit); }
Ref gross_profit_pct(const Backtest& e) {
    return py::from_f64(metrics::gross_profit_pct(e.gross_profit, e.equity_base));
}
Ref gross_loss(const Backtest& e) { return py::from_f64(e.gross_loss); }
Ref gross_loss_pct(const Backtest& e) { return py::from_f64(metrics::gross_loss_pct(e.gross_loss, e.equity_base)); }
// Win rate uses the winning count over all closed trades, including those with zero pnl.
Ref win_rate(const Backtest& e) { return py::from_f64(metrics::win_rate(e.winning_trades, e.closed_trades.size())); }
Ref profit_factor(const Backtest& e) { return py::from_f64(metrics::profit_factor(e.gross_profit, e.gross_loss)); }
Ref avg_trade(const Backtest& e) { return py::from_f64(metrics::avg_trade(e.net_profit, e.closed_trades.size())); }
Ref avg_winning_trade(const Backtest& e) {
    return py::from_f64(metrics::avg_winning_trade(e.gross_profit, e.winning_trades));
}
Ref avg_losing_trade(const Backtest& e) {
    return py::from_f64(metrics::avg_losing_trade(e.gross_loss, e.losing_trades));
}
Ref avg_win_loss_ratio(const Backtest& e) {
    return py::from_f64(metrics::trades_win_loss_ratio(e.gross_profit, e.winning_trades, e.gross_loss, e.losing_trades));
}
// Per-bar returns are recomputed from equity_list on every read.
Ref returns_list(const Backtest& e) { return floats(metrics::returns_of(e.equity_list)); }

// A ratio of the per-bar returns at the risk-free rate `rfr`.
template <double (*Ratio)(std::span<const double>, double)>
Ref returns_ratio(PyObject* self, const Args& a) {
    // The borrow is shared, and rfr is converted under its parameter name before the ratio runs.
    auto me = py::borrow<BacktestClass>(self);
    double rfr = py::convert_arg(a.name(0), [&] { return py::to_f64(a[0]); });
    return py::from_f64(Ratio(metrics::returns_of(me->engine->equity_list), rfr));
}

Ref to_pine(const Backtest& e) { return py::from_str(lumox::to_pine(e)); }
// Prints the summary and returns None.
Ref display(const Backtest& e) {
    print_summary(summary_input(e));
    return py::none();
}

Ref position_size(const Backtest& e) { return py::from_f64(e.position_size); }
Ref open_trades(const Backtest& e) { return trades_into_list(e.open_trades); }
Ref closed_trades(const Backtest& e) { return trades_into_list(e.closed_trades); }
// One list built from both vectors, open trades passed first.
Ref trades(const Backtest& e) { return trades_into_list(e.open_trades, e.closed_trades); }

// Creates a new Ctx object from the stored PyCtx handles.
Ref ctx(PyObject* self) { return py::create<CtxClass>(py::borrow<BacktestClass>(self)->ctx); }

// The length is the context's bar count, not the number of bars already stepped.
size_t len(PyObject* self) { return py::borrow<BacktestClass>(self)->ctx.ctx.len(); }

Ref iter(PyObject* self) {
    py::borrow_mut<BacktestClass>(self);  // taken and released: the checks of an exclusive borrow
    return Ref::borrow(self);
}

Ref iternext(PyObject* self) {
    auto me = py::borrow_mut<BacktestClass>(self);
    Backtest& engine = *me->engine;
    // At the end this raises StopIteration with the message "No more items", and on_bar_open is
    // not run.
    if (!engine.advance()) py::raise(PyExc_StopIteration, "No more items");
    engine.on_bar_open();
    // The index is read from the context after the open step.
    return py::from_u64(engine.ctx.borrow()->bar_index);
}

// A bar step of the engine under an exclusive borrow of the object.
template <void (Backtest::*Step)()>
Ref step(PyObject* self) {
    (*py::borrow_mut<BacktestClass>(self)->engine.*Step)();
    return py::none();
}

// Queues at most one order; it fills only when process_orders runs on a later step.
Ref signal(PyObject* self, const Args& a) {
    auto me = py::borrow_mut<BacktestClass>(self);
    SignalKind kind = py::convert_arg(a.name(0), [&] { return py::extract<SignalClass>(a[0]).kind; });
    me->engine->apply_signal(kind);
    return py::none();
}

Ref signal_list(PyObject* self, const Args& a) {
    auto me = py::borrow_mut<BacktestClass>(self);
    // The list is converted up front, under the exclusive borrow, before any step runs.
    SignalList signals = extract_signal_list(a[0], a.name(0));
    me->engine->run_signals(signals);
    return py::none();
}

Ref signal_dict(PyObject* self, const Args& a) {
    auto me = py::borrow_mut<BacktestClass>(self);
    SignalOffsets entries = extract_signal_dict(a[0], a.name(0));
    size_t bars = me->ctx.ctx.len();
    // Offsets are sorted against the bar count, and that count is the step budget, so the run ends
    // at the cursor's end or after len steps.
    me->engine->run_signal_offsets(sorted_signal_offsets(std::move(entries), bars), bars);
    return py::none();
}

Ref skip(PyObject* self, const Args& a) {
    auto me = py::borrow_mut<BacktestClass>(self);
    CtxSkip target = py::convert_arg(a.name(0), [&] { return py::extract<CtxSkipClass>(a[0]); });
    // Replays without signals up to the target, never backwards.
    me->engine->skip(target);
    return py::none();
}

}  // namespace

void BacktestClass::define(py::ClassBuilder<BacktestClass>& b) {
    // The 1 means only ctx is required; the string is the signature shown to Python.
    b.constructor<backtest_new>({"ctx", "initial_capital", "process_orders_on_close", "debug"}, 1,
                                "(ctx, initial_capital=1000.0, process_orders_on_close=False, debug=False)");
    b.getter<read<initial_capital>>("initial_capital");
    b.getter<read<process_orders_on_close>>("process_orders_on_close");
    b.getter<ctx>("ctx");
    b.getter<read<equity>>("equity");
    b.getter<read<equity_list>>("equity_list");
    b.getter<read<net_equity>>("net_equity", "`initial_capital + net_profit`");
    b.getter<read<net_equity_list>>("net_equity_list");
    b.getter<read<pnl_list>>("pnl_list");
    b.getter<read<open_profit>>("open_profit");
    b.getter<read<net_profit>>("net_profit");
    b.getter<read<net_profit_pct>>("net_profit_pct");
    b.getter<read<gross_profit>>("gross_profit");
    b.getter<read<gross_profit_pct>>("gross_profit_pct");
    b.getter<read<gross_loss>>("gross_loss");
    b.getter<read<gross_loss_pct>>("gross_loss_pct");
    b.getter<read<win_rate>>("win_rate");
    b.getter<read<profit_factor>>("profit_factor");
    b.getter<read<avg_trade>>("avg_trade");
    b.getter<read<avg_winning_trade>>("avg_winning_trade");
    b.getter<read<avg_losing_trade>>("avg_losing_trade");
    b.getter<read<avg_win_loss_ratio>>("avg_win_loss_ratio");
    b.getter<read<returns_list>>("returns_list");
    b.method<returns_ratio<metrics::sharpe_ratio_from_returns>>("sharpe_ratio", {"rfr"});
    b.method<returns_ratio<metrics::sortino_ratio_from_returns>>("sortino_ratio", {"rfr"});
    b.getter<read<position_size>>("position_size");
    b.getter<read<open_trades>>("open_trades");
    b.getter<read<closed_trades>>("closed_trades");
    b.getter<read<trades>>("trades");
    // Bar steps take no arguments and return None.
    b.method<py::no_args<step<&Backtest::on_bar_open>>>("on_bar_open", {});
    b.method<py::no_args<step<&Backtest::on_bar_close>>>("on_bar_close", {});
    b.method<signal>("signal", {"signal"});
    b.method<signal_list>("signal_list", {"signals"});
    b.method<signal_dict>("signal_dict", {"signals"});
    b.method<skip>("skip", {"skip"});
    b.method<py::no_args<read<to_pine>>>("to_pine", {});
    b.method<py::no_args<read<display>>>("display", {});
    b.len<len>();
    b.iternext<iternext>();
    b.iter<iter>();
}

}  // namespace lumox
