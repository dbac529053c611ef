// Every indicator class, in registration order.
#pragma once
#include "lib/cumulative.h"
#include "lib/flow.h"
#include "lib/moving_averages.h"
#include "lib/range.h"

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
    // rsi and cci take their rows here
    Stdev, Aroon,                                                        //
    // supertrend and awesome_oscillator take their rows here
    BalanceOfPower,
    // bollinger_bands_pct_b, bollinger_bands_width and bollinger_bands take their rows here
    ChaikinMoneyFlow,
    // chande_kroll_stop takes its row here
    ChoppinessIndex,
    // coppock_curve, donchian_channel, macd, price_oscillator, relative_vigor_index,
    // relative_volatility_index, ultimate_oscillator and volume_oscillator take their rows here
    VortexIndicator, WilliamsPctR>;

template <class... Ind>
constexpr bool steps_match(IndicatorList<Ind...>) {
    return (step_matches_params<Ind>() && ...);
}
static_assert(steps_match(Registry{}), "a step's argument types differ from its parameter kinds");

}  // namespace lumox::lib
