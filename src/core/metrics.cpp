/*
 * Implements the metric formulas. Most ratios go through div_nonzero. The return-series statistics
 * build on the in-order sum, mean and population variance helpers. expectancy splits a P&L list
 * into wins and losses before weighting their averages. No function here keeps state, and a NaN
 * input carries through each formula rather than being checked.
 */
#include "core/metrics.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace lumox::metrics {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A division that gives NaN when the divisor is zero of either sign.
double div_nonzero(double n, double d) { return d == 0.0 ? kNaN : n / d; }

// Values above 2^53 lose precision in this conversion.
double count(uint64_t n) { return static_cast<double>(n); }

double sum(std::span<const double> xs) {
    // Starting at -0.0 keeps an empty sum, or a sum of -0.0 values, at -0.0, since -0.0 + -0.0 is
    // -0.0 while -0.0 + 0.0 is 0.0.
    double s = -0.0;
    for (double x : xs) s += x;
    return s;
}

double mean(std::span<const double> xs) { return sum(xs) / count(xs.size()); }

double variance(std::span<const double> xs, double m) {
    double s = -0.0;
    for (double x : xs) s += (x - m) * (x - m);
    // Population variance: [1, 3] with mean 2 gives (1 + 1) / 2 = 1, and an empty span gives -0.0
    // / 0 = NaN.
    return s / count(xs.size());
}

// (mean - rate) over the square root of a variance; NaN for a zero variance.
double over_deviation(double m, double var, double risk_free_rate) {
    // A NaN variance fails the zero test and divides, giving NaN as well.
    return var == 0.0 ? kNaN : (m - risk_free_rate) / std::sqrt(var);
}

}  // namespace

double expectancy(const std::vector<double>& pnl) {
    std::vector<double> wins, losses;
    // Zero and NaN entries fall to losses, since only v > 0.0 counts as a win.
    for (double v : pnl) (v > 0.0 ? wins : losses).push_back(v);
    std::sort(wins.begin(), wins.end(), std::greater<>());
    // Sorted largest first, so pop_back drops the smallest win.
    if (wins.size() >= 2) wins.pop_back();
    const double w = count(wins.size()), l = count(losses.size()), t = w + l;
    const double win_rate = t == 0.0 ? 0.0 : w / t;
    const double loss_rate = t == 0.0 ? 1.0 : l / t;
    const double avg_win = sum(wins) / w, avg_loss = sum(losses) / l;
    // Example: [10, 4, -2, -6] keeps the win 10 and the losses -2 and -6, so the result is (10 *
    // 1/3 + 2/3 * -4) / 4 = 0.1667. With no losses or no wins, that average is -0.0 / 0 = NaN, and
    // so is the result.
    return (avg_win * win_rate + loss_rate * avg_loss) / std::fabs(avg_loss);
}

double expectancy_score(double expectancy, double opportunity_bars) { return expectancy * opportunity_bars; }
double pnl(double qty, double entry_price, double current_price) { return qty * (current_price - entry_price); }

double profit_factor(double gross_profit, double gross_loss) { return div_nonzero(gross_profit, gross_loss); }
double long_net_profit_ratio(double long_net_profit, double short_net_profit) {
    // The long profit is negated: long 50 and short -100 give -50 / -100 = 0.5.
    return div_nonzero(-long_net_profit, short_net_profit);
}
double win_rate(uint64_t profitable_trades, uint64_t total_trades) {
    return div_nonzero(count(profitable_trades), count(total_trades));
}
double avg_trade(double net_profit, uint64_t closed_trades) { return div_nonzero(net_profit, count(closed_trades)); }
double avg_winning_trade(double gross_profit, uint64_t winning_trades) {
    return div_nonzero(gross_profit, count(winning_trades));
}
double avg_losing_trade(double gross_loss, uint64_t losing_trades) {
    return div_nonzero(gross_loss, count(losing_trades));
}
double avg_win_loss_ratio(double avg_winning_trade, double avg_losing_trade) {
    return div_nonzero(avg_winning_trade, avg_losing_trade);
}

double sharpe_ratio(double mean_returns, double std_returns, double risk_free_rate) {
    return div_nonzero(mean_returns - risk_free_rate, std_returns);
}
double sortino_ratio(double mean_returns, double negative_returns_stdev, double risk_free_rate) {
    return div_nonzero(mean_returns - risk_free_rate, negative_returns_stdev);
}
double omega_ratio(double positive_returns_sum, double negative_returns_sum, double risk_free_rate) {
    return div_nonzero(positive_returns_sum - risk_free_rate, negative_returns_sum);
}

// A zero capital gives an infinity or NaN, with no test.
double net_profit_pct(double net_profit, double initial_capital) { return net_profit / initial_capital; }
double gross_profit_pct(double gross_profit, double initial_capital) { return gross_profit / initial_capital; }
double gross_loss_pct(double gross_loss, double initial_capital) { return gross_loss / initial_capital; }
double long_net_profit_pct(double long_net_profit, double initial_capital) { return long_net_profit / initial_capital; }
double short_net_profit_pct(double short_net_profit, double initial_capital) {
    return short_net_profit / initial_capital;
}

double accuracy(double tp_count, double fp_count, double fn_count, double tn_count) {
    // All counts zero gives 0 / 0 = NaN.
    return (tp_count + tn_count) / (fp_count + tp_count + fn_count + tn_count);
}
double precision(double tp_count, double fp_count) { return tp_count / (fp_count + tp_count); }
double recall(double tp_count, double fn_count) { return tp_count / (fn_count + tp_count); }
// Example: precision 0.5 and recall 1 give 1 / 1.5 = 0.667, and both zero gives NaN.
double f1(double precision, double recall) { return div_nonzero(2.0 * precision * recall, precision + recall); }

double trades_win_loss_ratio(double gross_profit, uint64_t winning_trades, double gross_loss, uint64_t losing_trades) {
    // Zero winning or losing trades makes that average NaN, which div_nonzero divides through to
    // NaN.
    return avg_win_loss_ratio(avg_winning_trade(gross_profit, winning_trades), avg_losing_trade(gross_loss, losing_trades));
}

std::vector<double> returns_of(std::span<const double> equity) {
    std::vector<double> out;
    if (equity.size() < 2) return out;
    out.reserve(equity.size() - 1);
    // Example: [100, 110, 99] gives [0.1, -0.1]; a zero equity value gives an infinity or NaN.
    for (size_t i = 0; i + 1 < equity.size(); ++i) out.push_back((equity[i + 1] - equity[i]) / equity[i]);
    return out;
}

double sharpe_ratio_from_returns(std::span<const double> returns, double risk_free_rate) {
    const double m = mean(returns);
    return over_deviation(m, variance(returns, m), risk_free_rate);
}

double sortino_ratio_from_returns(std::span<const double> returns, double risk_free_rate) {
    std::vector<double> negatives;
    for (double r : returns)
        if (r < 0.0) negatives.push_back(r);
    // The numerator uses the mean of all returns. Example at rate 0: [0.1, -0.1, -0.3] has mean
    // -0.1, and its negatives -0.1 and -0.3 have mean -0.2 and variance 0.01, so the result is
    // -0.1 / 0.1 = -1.
    return over_deviation(mean(returns), variance(negatives, mean(negatives)), risk_free_rate);
}

}  // namespace lumox::metrics
