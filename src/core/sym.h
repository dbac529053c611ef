// Symbol metadata: the instrument class SymKind and the Sym record.
#pragma once
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace lumox {

struct SymKind {
    enum class Tag { Stock, Future, Option, Forex, Crypto, Unknown, Other };
    Tag tag = Tag::Unknown;
    std::string other;  // the text of Other

    static SymKind from_str(std::string_view text);
    std::string display() const;  // "crypto", or the text of Other
    std::string debug() const;    // "Crypto", Other("etf")
};

using OptStr = std::optional<std::string>;

struct Sym {
    OptStr id;
    OptStr ticker_id;
    SymKind kind;
    double min_tick = NAN;
    double min_qty = NAN;
    OptStr prefix;
    OptStr currency;
    OptStr base_currency;
    OptStr ticker;
    OptStr country;
    double price_scale = NAN;
    double point_value = NAN;
    OptStr metadata;

    static Sym btc_usd();
    static Sym eth_usd();
    static Sym sol_usd();
    static Sym doge_usd();

    // Sym(ticker_id=Some("..."), id=None, kind=Crypto)
    std::string text() const;
};

// A text in double quotes with backslash escapes, as debug forms show it.
std::string quoted_debug(std::string_view s);

}  // namespace lumox
