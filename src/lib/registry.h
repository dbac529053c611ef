// Every indicator class, in registration order.
#pragma once
#include "lib/bands.h"
#include "lib/cumulative.h"
#include "lib/flow.h"
#include "lib/momentum.h"
#include "lib/moving_averages.h"
#include "lib/range.h"
#include "lib/trend_stops.h"
#include "lib/vigor.h"

namespace lumox::lib {

// A type-only list: the indicator classes are template arguments, and the struct holds no data.
template <class... Ind>
struct IndicatorList {
    // Number of classes in the list, counted from the pack.
    static constexpr size_t size = sizeof...(Ind);
};

using Registry = IndicatorList<
    Accdist, Cum, Change, Barssince, Roc, Crossover, Crossunder, Cross,                //
    Highestbars, Lowestbars, Highest, Lowest,                                          //
    Swma, Sma, Ema, Rma, Wma, Lwma, Hma, Vwma,                                         //
    Dev, Tr, Atr,                                                                      //
    Rsi, Cci, Stdev, Aroon, Supertrend, AwesomeOscillator, BalanceOfPower,             //
    BollingerBandsPctB, BollingerBandsWidth, BollingerBands, ChaikinMoneyFlow,         //
    ChandeKrollStop, ChoppinessIndex, CoppockCurve, DonchianChannel, Macd,             //
    PriceOscillator, RelativeVigorIndex, RelativeVolatilityIndex, UltimateOscillator,  //
    VolumeOscillator, VortexIndicator, WilliamsPctR>;
// Pins the count, so adding or removing an indicator without updating 46 fails the build.
static_assert(Registry::size == 46);

template <class... Ind>
constexpr bool steps_match(IndicatorList<Ind...>) {
    // Fold over every class: true only if step_matches_params holds for each; an empty list gives
    // true.
    return (step_matches_params<Ind>() && ...);
}
// Evaluated at compile time, so a step whose argument types stray from its params stops the build.
static_assert(steps_match(Registry{}), "a step's argument types differ from its parameter kinds");

}  // namespace lumox::lib
