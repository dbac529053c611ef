/*
 * Builds the three text blocks of a backtest summary from a SummaryInput. figures_of derives the
 * percentages, ratios and averages once; the metrics table and the headline table format them, and
 * equity_chart plots net equity per bar. stdout_summary_terminal decides the styling and width,
 * and print_summary writes the blocks in order. Colour appears only in the headline table, and
 * only when both styled and coloured are set.
 */
#include "core/summary.h"

#include <vector>

#include "core/backtest.h"
#include "core/metrics.h"
#include "core/numfmt.h"
#include "term/chart.h"
#include "term/output.h"
#include "term/table.h"

namespace lumox {
namespace {

using term::Cell;
using term::Style;

const term::Borders& metrics_borders() {
    // The border sets are function-local statics, built on first use and shared by every later
    // call.
    static const term::Borders b("||--+==+|-+||++++++");
    return b;
}
const term::Borders& headline_borders() {
    static const term::Borders b("││──╞═╪╡┆╌┼├┤┬┴┌┐└┘");
    return b;
}

std::string f2(double v) { return float_fixed(v, 2); }
std::string f3(double v) { return float_fixed(v, 3); }

// Green above the threshold, red below it, white otherwise (NaN included).
uint8_t colour_against(double v, double threshold) {
    // NaN fails both comparisons and so falls through to white.
    return v > threshold ? term::palette::green : v < threshold ? term::palette::red : term::palette::white;
}

struct Figures {
    std::string money;  // " " + currency
    double net_pct, gross_profit_pct, gross_loss_pct, sharpe, sortino, profit_factor, profitable_share,
        profitable_pct, avg_trade, avg_win, avg_loss, win_loss;
};

Figures figures_of(const SummaryInput& in) {
    using namespace metrics;
    // The returns are computed once and shared by the Sharpe and Sortino ratios, both taken
    // against a zero rate.
    const std::vector<double> returns = returns_of(in.equity_list);
    Figures f;
    f.money = std::string(" ").append(in.currency.value_or("?"));
    // Scaled by 100 for the percent shown beside the amount.
    f.net_pct = net_profit_pct(in.net_profit, in.equity_base) * 100;
    f.gross_profit_pct = gross_profit_pct(in.gross_profit, in.equity_base) * 100;
    f.gross_loss_pct = gross_loss_pct(in.gross_loss, in.equity_base) * 100;
    f.sharpe = sharpe_ratio_from_returns(returns, 0.0);
    f.sortino = sortino_ratio_from_returns(returns, 0.0);
    f.profit_factor = profit_factor(in.gross_profit, in.gross_loss);
    // The share is kept unscaled because the headline colours it against 0.5; the tables show the
    // scaled figure.
    f.profitable_share = win_rate(in.winning_trades, in.closed_trades);
    f.profitable_pct = 100 * f.profitable_share;
    f.avg_trade = avg_trade(in.net_profit, in.closed_trades);
    f.avg_win = avg_winning_trade(in.gross_profit, in.winning_trades);
    f.avg_loss = avg_losing_trade(in.gross_loss, in.losing_trades);
    f.win_loss = avg_win_loss_ratio(f.avg_win, f.avg_loss);
    return f;
}

std::string metrics_table(const SummaryInput& in, const Figures& f, const SummaryTerminal& t) {
    // Each row is a label cell and a value cell; the "\n" in money rows puts the percent on a
    // second line of the same cell.
    auto row = [](std::string label, std::string value) { return std::vector<Cell>{{std::move(label)}, {std::move(value)}}; };
    term::Table table;
    table.header = {{"Metric"}, {"Value"}};
    table.rows = {
        row("Net Profit", f2(in.net_profit) + f.money + "\n" + f2(f.net_pct) + "%"),
        row("Gross Profit", f2(in.gross_profit) + f.money + "\n" + f2(f.gross_profit_pct) + "%"),
        row("Gross Loss", f2(in.gross_loss) + f.money + "\n" + f2(f.gross_loss_pct) + "%"),
        row("Sharpe Ratio", f3(f.sharpe)),
        row("Sortino Ratio", f3(f.sortino)),
        row("Profit Factor", f3(f.profit_factor)),
        row("Open P/L", f2(in.open_profit) + f.money),
        row("Total Closed Trades", std::to_string(in.closed_trades)),
        row("Number Winning Trades", std::to_string(in.winning_trades)),
        row("Number Losing Trades", std::to_string(in.losing_trades)),
        row("% Profitable", f2(f.profitable_pct) + "%"),
        row("Avg Trade", f2(f.avg_trade) + f.money),
        row("Avg Winning Trade", f2(f.avg_win) + f.money),
        row("Avg Losing Trade", f2(f.avg_loss) + f.money),
        row("Ratio Avg Win / Avg Loss", f2(f.win_loss)),
    };
    return term::render_table(table, metrics_borders(), t.width);
}

std::string headline_table(const SummaryInput& in, const Figures& f, const SummaryTerminal& t) {
    const Style label{t.styled, std::nullopt};
    auto value = [&](std::string text, uint8_t colour) {
        // Values carry a colour only when the output is both styled and coloured; otherwise the
        // style has no colour.
        return Cell{std::move(text), Style{t.styled, t.styled && t.coloured ? std::optional(colour) : std::nullopt}};
    };
    term::Table table;
    table.rows = {
        {{"Net Profit", label}, {"Total Closed Trades", label}, {"% Profitable", label}, {"Profit Factor", label},
         {"Avg Trade", label}},
        {value(f2(in.net_profit) + f.money + " " + f2(f.net_pct) + "%", colour_against(in.net_profit, 0.0)),
         value(std::to_string(in.closed_trades), term::palette::white),
         value(f2(f.profitable_pct) + "%", colour_against(f.profitable_share, 0.5)),
         value(f3(f.profit_factor), colour_against(f.profit_factor, 1.0)),
         value(f2(f.avg_trade) + f.money, term::palette::white)},
    };
    return term::render_table(table, headline_borders(), t.width);
}

std::string equity_chart(const SummaryInput& in) {
    std::vector<term::Point> points;
    points.reserve(in.net_equity_list.size());
    for (size_t i = 0; i < in.net_equity_list.size(); ++i)
        points.push_back({static_cast<float>(i) + 1.0f, static_cast<float>(in.net_equity_list[i])});
    term::LineChart chart;
    chart.x_min = 1.0f;
    // An empty list gives the range 1..1 instead of reading back() on an empty vector.
    chart.x_max = points.empty() ? 1.0f : points.back().x;  // every bar is drawn
    chart.x_label = [](double v) { return float_fixed(v, 0); };
    chart.y_label = f2;
    return term::render_line_chart(points, chart);
}

}  // namespace

SummaryInput summary_input(const Backtest& bt) {
    SummaryInput in;
    in.equity_base = bt.equity_base;
    in.net_profit = bt.net_profit;
    in.gross_profit = bt.gross_profit;
    in.gross_loss = bt.gross_loss;
    in.open_profit = bt.open_profit;
    in.winning_trades = bt.winning_trades;
    in.losing_trades = bt.losing_trades;
    // The trade count is the size of the engine's closed-trade list.
    in.closed_trades = bt.closed_trades.size();
    in.equity_list = bt.equity_list;
    in.net_equity_list = bt.net_equity_list;
    // The context is borrowed just long enough to read the currency.
    in.currency = bt.ctx.borrow()->sym.currency;
    return in;
}

SummaryTerminal stdout_summary_terminal() {
    SummaryTerminal t;
    // Off a terminal the defaults stand: unstyled, uncoloured and with no width.
    if (!term::stdout_is_terminal()) return t;
    t.styled = true;
    t.coloured = term::colour_allowed();
    t.width = term::stdout_width();
    return t;
}

std::array<std::string, 3> summary_blocks(const SummaryInput& in, const SummaryTerminal& term) {
    const Figures f = figures_of(in);
    // The figures are computed once for all three blocks, and each block gets its trailing line
    // end here.
    return {metrics_table(in, f, term) + "\n", headline_table(in, f, term) + "\n", equity_chart(in) + "\n"};
}

void print_summary(const SummaryInput& in) {
    // The blocks are written in order, one write per block.
    for (const std::string& block : summary_blocks(in, stdout_summary_terminal())) term::write_stdout(block);
}

}  // namespace lumox
