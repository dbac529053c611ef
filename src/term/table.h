// Text tables: bordered, left-aligned cells with a blank of margin on each side, a line between
// every two rows, text measured by display width.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "term/style.h"

namespace lumox::term {

// The 19 pieces a table is drawn with, each one character of display width 1.
struct Borders {
    enum Piece {
        Left, Right, Top, Bottom,
        HeaderLeft, HeaderLine, HeaderCross, HeaderRight,
        ColumnLine, RowLine, RowCross, RowLeft, RowRight,
        TopJoin, BottomJoin, TopLeft, TopRight, BottomLeft, BottomRight,
        Count
    };
    std::array<std::string, Count> piece;

    // From a text of 19 characters in the order of Piece.
    explicit Borders(std::string_view pieces);
};

struct Cell {
    Cell(std::string text, Style style = {}) : text(std::move(text)), style(style) {}

    std::string text;  // "\n" ends a line inside the cell
    Style style;       // applied to each line of the cell
};

struct Table {
    std::vector<Cell> header;  // no header line when empty
    std::vector<std::vector<Cell>> rows;
};

// Without a width each column is as wide as its widest line. With one the table spans it:
// spare columns are shared out, and where the content is wider the columns shrink and their
// text wraps at blanks (a word wider than its column is cut). No line end after the last line.
std::string render_table(const Table& table, const Borders& borders, std::optional<size_t> width);

}  // namespace lumox::term
