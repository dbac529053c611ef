/*
 * Wraps text in SGR escape codes for bold and a 256-colour foreground, and caches whether NO_COLOR
 * allows colour.
 */
#include "term/style.h"

#include <cstdlib>

namespace lumox::term {

std::string paint(std::string_view text, const Style& style) {
    if (style.plain()) return std::string(text);
    std::string out = "\x1b[";
    if (style.bold) out += "1";
    if (style.foreground) {
        // Parameters are joined by ';', so bold red gives ESC[1;38;5;9m.
        if (style.bold) out += ";";
        out += "38;5;" + std::to_string(*style.foreground);
    }
    out += "m";
    out.append(text);
    out += "\x1b[0m";
    return out;
}

bool colour_allowed() {
    // The static is initialised once, on the first call.
    static const bool allowed = [] {
        const char* v = std::getenv("NO_COLOR");
        return v == nullptr || *v == '\0';
    }();
    return allowed;
}

}  // namespace lumox::term
