// Every indicator class, in registration order.
#pragma once
#include "lib/bands.h"
#include "lib/cumulative.h"
#include "lib/moving_averages.h"
#include "lib/range.h"
#include "lib/trend_stops.h"

namespace lumox::lib {

template <class... Ind>
struct IndicatorList {
    static constexpr size_t size = sizeof...(Ind);
};

using Registry = IndicatorList<
    Accdist, Cum, Change, Barssince, Roc, Crossover, Crossunder, Cross,  //
    Highestbars, Lowestbars, Highest, Lowest,                            //
    Swma, Sma, Ema, Rma, Wma, Lwma, Hma, Vwma,                           //
    Dev, Tr, Atr,                                                        //
    // rsi takes its row here
    Cci, Stdev,
    // aroon takes its row here
    Supertrend,
    // awesome_oscillator and balance_of_power take their rows here
    BollingerBandsPctB, BollingerBandsWidth, BollingerBands,
    // chaikin_money_flow takes its row here
    ChandeKrollStop,
    // choppiness_index and coppock_curve take their rows here
    DonchianChannel
    // the remaining composites follow
    >;

template <class... Ind>
constexpr bool steps_match(IndicatorList<Ind...>) {
    return (step_matches_params<Ind>() && ...);
}
static_assert(steps_match(Registry{}), "a step's argument types differ from its parameter kinds");

}  // namespace lumox::lib
