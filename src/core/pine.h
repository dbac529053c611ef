// The trades of a backtest as a strategy script that replays them on a charting platform.
#pragma once
#include <string>

#include "core/backtest.h"
#include "core/time.h"

namespace lumox {

// The script text, stamped with `generated_at`. Each trade's entry and exit are matched by the
// open time of their order bar; an event whose bar is missing or has no open time fails the call.
std::string pine_script(const Backtest& bt, Time generated_at);

// The same, stamped with the current time of the system clock (which must not be before 1970).
std::string to_pine(const Backtest& bt);

}  // namespace lumox
