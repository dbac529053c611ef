// UTF-8 reading, the display width of text in terminal columns, and repeated pieces.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace lumox::term {

// The code point starting at byte i, advancing i past it; an invalid byte reads as U+FFFD.
char32_t utf8_next(std::string_view s, size_t& i);

// Columns one code point takes: 0 for controls and combining marks, 2 for wide East Asian
// characters and emoji, 1 otherwise.
int codepoint_width(char32_t c);

size_t display_width(std::string_view s);

// `piece` n times over.
std::string repeat(std::string_view piece, size_t n);

}  // namespace lumox::term
