/*
 * Registers 22 of the metric formulas as module functions, each through add_typed_function with
 * its Python parameter names, in the order of the calls. trades_win_loss_ratio, returns_of and the
 * two from-returns ratios are not added here.
 */
#include "core/metrics_py.h"

#include "core/metrics.h"
#include "py/module.h"

namespace lumox {

void add_metric_functions(PyObject* m) {
    using namespace metrics;
    // The name list gives the keyword names in the C++ parameter order, so its length and order
    // must follow the function's signature.
    py::add_typed_function<expectancy>(m, "expectancy", {"pnl"});
    py::add_typed_function<expectancy_score>(m, "expectancy_score", {"expectancy", "opportunity_bars"});
    py::add_typed_function<pnl>(m, "pnl", {"qty", "entry_price", "current_price"});
    py::add_typed_function<profit_factor>(m, "profit_factor", {"gross_profit", "gross_loss"});
    py::add_typed_function<long_net_profit_ratio>(m, "long_net_profit_ratio", {"long_net_profit", "short_net_profit"});
    // win_rate and the avg_* count functions take their counts as uint64_t, while accuracy,
    // precision and recall take theirs as double.
    py::add_typed_function<win_rate>(m, "win_rate", {"profitable_trades", "total_trades"});
    py::add_typed_function<avg_trade>(m, "avg_trade", {"net_profit", "closed_trades"});
    py::add_typed_function<avg_winning_trade>(m, "avg_winning_trade", {"gross_profit", "winning_trades"});
    py::add_typed_function<avg_losing_trade>(m, "avg_losing_trade", {"gross_loss", "losing_trades"});
    py::add_typed_function<avg_win_loss_ratio>(m, "avg_win_loss_ratio", {"avg_winning_trade", "avg_losing_trade"});
    py::add_typed_function<sharpe_ratio>(m, "sharpe_ratio", {"mean_returns", "std_returns", "risk_free_rate"});
    // This sortino_ratio takes a ready downside deviation; the variant that computes it from
    // returns is not registered.
    py::add_typed_function<sortino_ratio>(m, "sortino_ratio",
                                          {"mean_returns", "negative_returns_stdev", "risk_free_rate"});
    py::add_typed_function<omega_ratio>(m, "omega_ratio",
                                        {"positive_returns_sum", "negative_returns_sum", "risk_free_rate"});
    py::add_typed_function<net_profit_pct>(m, "net_profit_pct", {"net_profit", "initial_capital"});
    py::add_typed_function<gross_profit_pct>(m, "gross_profit_pct", {"gross_profit", "initial_capital"});
    py::add_typed_function<gross_loss_pct>(m, "gross_loss_pct", {"gross_loss", "initial_capital"});
    py::add_typed_function<long_net_profit_pct>(m, "long_net_profit_pct", {"long_net_profit", "initial_capital"});
    py::add_typed_function<short_net_profit_pct>(m, "short_net_profit_pct", {"short_net_profit", "initial_capital"});
    // accuracy, precision and recall divide without a test, so all-zero counts reach Python as
    // NaN.
    py::add_typed_function<accuracy>(m, "accuracy", {"tp_count", "fp_count", "fn_count", "tn_count"});
    py::add_typed_function<precision>(m, "precision", {"tp_count", "fp_count"});
    py::add_typed_function<recall>(m, "recall", {"tp_count", "fn_count"});
    py::add_typed_function<f1>(m, "f1", {"precision", "recall"});
}

}  // namespace lumox
