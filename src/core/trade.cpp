/*
 * Text form of a TradeDirection; any value other than Long reads as Short.
 */
#include "core/trade.h"

namespace lumox {

const char* trade_direction_text(TradeDirection d) {
    return d == TradeDirection::Long ? "TradeDirection.Long" : "TradeDirection.Short";
}

}  // namespace lumox
