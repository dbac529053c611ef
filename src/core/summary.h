// The terminal summary of a backtest: the metrics table, the headline table and the equity chart.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace lumox {

struct Backtest;

// The figures the summary shows, read from the engine record.
struct SummaryInput {
    double equity_base = 0, net_profit = 0, gross_profit = 0, gross_loss = 0, open_profit = 0;
    uint64_t winning_trades = 0, losing_trades = 0, closed_trades = 0;
    std::span<const double> equity_list;      // per-bar returns for the Sharpe and Sortino ratios
    std::span<const double> net_equity_list;  // the chart
    std::optional<std::string> currency;      // shown as "?" when absent
};

// The figures of an engine record and the currency of its context's Sym; the lists are views
// of the record's own.
SummaryInput summary_input(const Backtest& bt);

// How standard output shows the summary.
struct SummaryTerminal {
    bool styled = false;               // bold and colours are written
    bool coloured = false;             // colours among the styles
    std::optional<size_t> width;       // tables span it when set
};

// Styled on a terminal (coloured unless NO_COLOR says otherwise), as wide as the terminal when
// its width can be read.
SummaryTerminal stdout_summary_terminal();

// The three blocks, each ending with a line end.
std::array<std::string, 3> summary_blocks(const SummaryInput& in, const SummaryTerminal& term);

// Writes the blocks to standard output one after another; a failed write raises lumox::Error
// and leaves the blocks already written.
void print_summary(const SummaryInput& in);

}  // namespace lumox
