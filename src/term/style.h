// ANSI styling: bold and foreground colours of the 256-colour palette.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumox::term {

namespace palette {
constexpr uint8_t red = 9, green = 10, white = 15;
}

struct Style {
    bool bold = false;
    std::optional<uint8_t> foreground;

    bool plain() const { return !bold && !foreground; }
};

// The text after the style's escape code and before a full reset; unchanged for a plain style.
std::string paint(std::string_view text, const Style& style);

// False when NO_COLOR holds a non-empty value; the environment is read on the first call of the
// process only.
bool colour_allowed();

}  // namespace lumox::term
