/*
 * Steps the cumulative and crossing indicators one bar at a time. Each step synchronises the
 * record once. Where an indicator keeps a history, the step appends to it, reading index 0 as the
 * newest entry and 1 as the entry before. Accdist and Cum carry a running total instead. The three
 * crossing tests share push_pair, so both sources advance together before they are compared.
 */
#include "lib/cumulative.h"

namespace lumox::lib {
namespace {

// The two sources now (a, b) and one step back (a1, b1).
struct Pair {
    double a, b, a1, b1;
};

// Both series get their new entry before the record is synchronised, the same order that Change
// and Roc use.
template <class Record>
Pair push_pair(Series<double>& s1, Series<double>& s2, double x1, double x2, Record& rt) {
    s1.push(x1);
    s2.push(x2);
    rt.sync_bar();
    return {s1[0], s2[0], s1[1], s2[1]};
}

}  // namespace

double Accdist::step(Record& rt) {
    rt.sync_bar();
    const double close = rt.close.now(), low = rt.low.now(), high = rt.high.now(), volume = rt.volume.now();
    // Weighs volume by where the close sits in the bar's range. High 14, low 10 and close 13 give
    // (3 - 1) / 4 = 0.5 of the volume; close 12 gives 0.
    const double term = ((close - low) - (high - close)) / (high - low) * volume;
    total = or_zero(total) + or_zero(term);
    return total;
}

double Cum::step(Record& rt, double x) {
    rt.sync_bar();
    // An na input makes the total na. The next number then adds to or_zero(total): inputs 2 then 3
    // from a total of 0 give 2, then 5.
    total = std::isnan(x) ? NAN : or_zero(total) + x;
    return total;
}

double Change::step(Record& rt, double x) {
    src.push(x);
    rt.sync_bar();
    return src[0] - src[1];
}

std::optional<int64_t> Barssince::step(Record& rt, OptBool c) {
    rt.sync_bar();
    // Comparing the optional with true treats na and false alike, so the sequence true, false, na
    // gives 0, 1, 2.
    since = c == true ? 0 : since + 1;
    return since;
}

double rate_of_change(const Series<double>& h, int64_t length) {
    // Needs more than length entries. With length 2 and history 110, x, 100, the result is 100 *
    // (110 - 100) / 100 = 10.
    if (static_cast<uint64_t>(length) >= h.len()) return NAN;  // also every negative length
    const double p = h[length];
    return (100.0 * (h[0] - p)) / p;
}

double Roc::step(Record& rt, double x, Length length) {
    src.push(x);
    rt.sync_bar();
    // An omitted or None length falls back to 14, the same default the header declares.
    return rate_of_change(src, length.value_or(14));
}

OptBool Crossover::step(Record& rt, double x1, double x2) {
    const auto [a, b, a1, b1] = push_pair(source1, source2, x1, x2, rt);
    if (std::isnan(a) || std::isnan(b)) return std::nullopt;
    // A na value one bar back makes the earlier comparison false, so no crossover is reported on
    // that bar.
    return a > b && a1 <= b1;
}

OptBool Crossunder::step(Record& rt, double x1, double x2) {
    const auto [a, b, a1, b1] = push_pair(source1, source2, x1, x2, rt);
    if (std::isnan(a) || std::isnan(b)) return std::nullopt;
    return a < b && a1 >= b1;
}

OptBool Cross::step(Record& rt, double x1, double x2) {
    const auto [a, b, a1, b1] = push_pair(source1, source2, x1, x2, rt);
    if (std::isnan(a) || std::isnan(b)) return std::nullopt;
    // Both comparisons are strict, so a bar where the sources were equal before never counts as a
    // crossing, unlike in Crossover and Crossunder.
    return (a > b && a1 < b1) || (a < b && a1 > b1);
}

}  // namespace lumox::lib
