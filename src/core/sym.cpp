/*
 * Implements SymKind's text forms, the preset crypto Syms and the quoting used by debug forms.
 * kKinds maps each built-in tag by index to its lower-case text and its debug name. from_str,
 * display and debug therefore all rely on the Tag order matching that table. quoted_debug walks
 * UTF-8 text one code point at a time, escaping quotes, backslashes, common controls and
 * non-printable points.
 */
#include "core/sym.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace lumox {
namespace {

// The entries are indexed by Tag and must stay in the order Stock..Unknown; Other has no entry.
constexpr std::array<std::pair<const char*, const char*>, 6> kKinds{{
    {"stock", "Stock"}, {"future", "Future"}, {"option", "Option"},
    {"forex", "Forex"}, {"crypto", "Crypto"}, {"unknown", "Unknown"},
}};

Sym crypto_preset(const char* exchange, const char* base, double min_tick, double min_qty, double price_scale) {
    Sym s;
    // For BTC on BITSTAMP this gives ticker "BTCUSD", ticker_id "BITSTAMP:BTCUSD" and id
    // "LUMOX__BITSTAMP:BTCUSD".
    std::string ticker = std::string(base) + "USD";
    s.ticker_id = std::string(exchange) + ":" + ticker;
    s.id = "LUMOX__" + *s.ticker_id;
    s.kind.tag = SymKind::Tag::Crypto;
    s.min_tick = min_tick;
    s.min_qty = min_qty;
    s.prefix = exchange;
    s.currency = "USD";
    s.base_currency = base;
    s.ticker = ticker;
    s.price_scale = price_scale;
    s.point_value = 1.0;
    return s;
}

// Decodes one UTF-8 code point (the text came from a Python str, so it is well formed).
uint32_t decode(std::string_view s, size_t& i) {
    auto b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80) return b;
    // The lead byte fixes the number of continuation bytes, and 0x3F >> extra keeps its payload
    // bits: one extra byte keeps 0x1F. A sequence cut short at the end of the text stops early.
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    uint32_t cp = b & (0x3F >> extra);
    for (int k = 0; k < extra && i < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    return cp;
}

bool printable(uint32_t cp) {
    // Control characters and the Unicode separators and specials are escaped.
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return false;
    if (cp == 0xAD || cp == 0x2028 || cp == 0x2029 || (cp >= 0x200B && cp <= 0x200F) || cp == 0xFEFF) return false;
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    return true;
}

}  // namespace

SymKind SymKind::from_str(std::string_view text) {
    for (size_t i = 0; i < kKinds.size(); ++i)
        if (text == kKinds[i].first) return {static_cast<Tag>(i), {}};
    // Matching is exact and case-sensitive; any other text, including "", becomes Other carrying
    // that text.
    return {Tag::Other, std::string(text)};
}

std::string SymKind::display() const { return tag == Tag::Other ? other : kKinds[static_cast<size_t>(tag)].first; }

std::string SymKind::debug() const {
    return tag == Tag::Other ? "Other(" + quoted_debug(other) + ")" : kKinds[static_cast<size_t>(tag)].second;
}

Sym Sym::btc_usd() { return crypto_preset("BITSTAMP", "BTC", 1.0, 0.000001, 1.0); }
Sym Sym::eth_usd() { return crypto_preset("BITSTAMP", "ETH", 0.1, 0.0001, 10.0); }
Sym Sym::sol_usd() { return crypto_preset("BINANCE", "SOL", 0.01, 0.001, 100.0); }
Sym Sym::doge_usd() { return crypto_preset("BINANCE", "DOGE", 0.0001, 0.001, 10000.0); }

std::string Sym::text() const {
    auto opt = [](const OptStr& s) { return s ? "Some(" + quoted_debug(*s) + ")" : std::string("None"); };
    return "Sym(ticker_id=" + opt(ticker_id) + ", id=" + opt(id) + ", kind=" + kind.debug() + ")";
}

std::string quoted_debug(std::string_view s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        size_t start = i;
        uint32_t cp = decode(s, i);
        switch (cp) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\t': out += "\\t"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case 0: out += "\\0"; continue;
        }
        if (printable(cp)) {
            // Printable points are copied as their original bytes rather than re-encoded.
            out.append(s.substr(start, i - start));
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\u{%x}", cp);
            out += buf;
        }
    }
    return out + "\"";
}

}  // namespace lumox
