// Trading-performance formulas over plain numbers. A ratio that tests its divisor gives NaN
// for a divisor of +0.0 or -0.0 (a NaN divisor fails the test and divides); the others divide
// without a test. Sums are taken in order from -0.0, so an empty sum is -0.0 and an empty mean
// is NaN; variances divide by the count.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace lumox::metrics {

// The average win and average loss weighted by their rates, over the average loss's magnitude.
// The smallest of two or more wins is left out.
double expectancy(const std::vector<double>& pnl);
double expectancy_score(double expectancy, double opportunity_bars);
double pnl(double qty, double entry_price, double current_price);

double profit_factor(double gross_profit, double gross_loss);
double long_net_profit_ratio(double long_net_profit, double short_net_profit);
double win_rate(uint64_t profitable_trades, uint64_t total_trades);
double avg_trade(double net_profit, uint64_t closed_trades);
double avg_winning_trade(double gross_profit, uint64_t winning_trades);
double avg_losing_trade(double gross_loss, uint64_t losing_trades);
double avg_win_loss_ratio(double avg_winning_trade, double avg_losing_trade);

double sharpe_ratio(double mean_returns, double std_returns, double risk_free_rate);
double sortino_ratio(double mean_returns, double negative_returns_stdev, double risk_free_rate);
double omega_ratio(double positive_returns_sum, double negative_returns_sum, double risk_free_rate);

// Ratios to the initial capital (0.05 for 5 %), plain divisions.
double net_profit_pct(double net_profit, double initial_capital);
double gross_profit_pct(double gross_profit, double initial_capital);
double gross_loss_pct(double gross_loss, double initial_capital);
double long_net_profit_pct(double long_net_profit, double initial_capital);
double short_net_profit_pct(double short_net_profit, double initial_capital);

// Classification scores over float counts, plain divisions except f1.
double accuracy(double tp_count, double fp_count, double fn_count, double tn_count);
double precision(double tp_count, double fp_count);
double recall(double tp_count, double fn_count);
double f1(double precision, double recall);

// Average win over average loss of a set of closings.
double trades_win_loss_ratio(double gross_profit, uint64_t winning_trades, double gross_loss, uint64_t losing_trades);

// (e[i+1] - e[i]) / e[i] for consecutive equity values; empty for fewer than two.
std::vector<double> returns_of(std::span<const double> equity);
// (mean - rate) / population deviation of the returns; NaN for no returns or a zero variance.
double sharpe_ratio_from_returns(std::span<const double> returns, double risk_free_rate);
// (mean - rate) / population deviation of the negative returns around their own mean; NaN for
// no negative return or a zero downside variance.
double sortino_ratio_from_returns(std::span<const double> returns, double risk_free_rate);

}  // namespace lumox::metrics
