/*
 * Renders tables of styled cells. render_table gathers the header and rows and splits each cell at
 * line ends. The widest line in each column is its natural width. Given a target width, fit_widths
 * shares out the columns left after the frame and the margins. Each row's cells are then wrapped
 * to their column widths, padded with blanks, and framed by the border pieces. A header rule
 * follows the header, and a row rule goes between the other rows. Borders is read from a string of
 * one code point per piece.
 */
#include "term/table.h"

#include <algorithm>
#include <numeric>

#include "core/error.h"
#include "term/width.h"

namespace lumox::term {
namespace {

using Lines = std::vector<std::string>;

// "a\nb" gives {"a", "b"}. A trailing "\n" adds an empty last line, and empty text gives one empty
// line.
Lines split_lines(std::string_view text) {
    Lines out;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1)
        out.emplace_back(text.substr(start, nl - start));
    out.emplace_back(text.substr(start));
    return out;
}

// Cuts a word into pieces of at most `width` columns (at least one code point each).
void cut_word(std::string_view word, size_t width, Lines& out) {
    std::string piece;
    size_t w = 0;
    for (size_t i = 0; i < word.size();) {
        const size_t start = i;
        const auto cw = static_cast<size_t>(codepoint_width(utf8_next(word, i)));
        // A piece is closed before a code point that would overflow it, unless the piece is empty.
        // A code point wider than width, such as a wide character in 1 column, therefore still
        // goes alone in a piece.
        if (w + cw > width && !piece.empty()) {
            out.push_back(std::move(piece));
            piece.clear();
            w = 0;
        }
        piece.append(word.substr(start, i - start));
        w += cw;
    }
    // The last piece is always pushed, because wrap takes it back from out.back().
    out.push_back(std::move(piece));
}

// Greedy wrap at blanks into lines of at most `width` columns.
void wrap(std::string_view line, size_t width, Lines& out) {
    if (display_width(line) <= width) {
        out.emplace_back(line);
        return;
    }
    std::string cur;
    size_t cur_w = 0;
    size_t start = 0;
    // end is clamped to the size, so the word after the last blank is read. Runs of blanks give
    // empty words, which are skipped, so they collapse to one blank.
    while (start <= line.size()) {
        size_t end = std::min(line.find(' ', start), line.size());
        std::string_view word = line.substr(start, end - start);
        start = end + 1;
        if (word.empty()) continue;
        const size_t w = display_width(word);
        if (!cur.empty() && cur_w + 1 + w <= width) {
            cur += ' ';
            cur.append(word);
            cur_w += 1 + w;
            continue;
        }
        if (!cur.empty()) out.push_back(std::move(cur));
        cur.clear();
        cur_w = 0;
        if (w <= width) {
            cur.assign(word);
            cur_w = w;
        } else {
            // Earlier pieces are finished lines. The last one becomes the current line, so that
            // following words can join it.
            cut_word(word, width, out);
            cur = std::move(out.back());
            out.pop_back();
            cur_w = display_width(cur);
        }
    }
    // A line of only blanks that is wider than width yields one empty line.
    out.push_back(std::move(cur));
}

// Shares `avail` columns out: the natural widths when they fit, each widened evenly to fill;
// otherwise the narrow columns keep their width and the others share what is left.
std::vector<size_t> fit_widths(std::vector<size_t> natural, size_t avail) {
    const size_t n = natural.size();
    const size_t total = std::accumulate(natural.begin(), natural.end(), size_t{0});
    // With natural {3, 5} and avail 11 there are 3 spare columns: each column gets 1, and the
    // first gets the extra 1, giving {5, 6}.
    if (total <= avail) {
        const size_t spare = avail - total;
        for (size_t c = 0; c < n; ++c) natural[c] += spare / n + (c < spare % n ? 1 : 0);
        return natural;
    }
    std::vector<bool> fixed(n, false);
    size_t left = avail, open = n;
    // Fixing a column enlarges the share of those still open, so passes repeat until none changes.
    // With {2, 20, 30} and avail 24 the share is 8, so column 0 is fixed. The other two then get
    // 11 each.
    for (bool changed = true; changed && open > 0;) {
        changed = false;
        for (size_t c = 0; c < n; ++c) {
            if (!fixed[c] && natural[c] <= left / open) {
                fixed[c] = true;
                left -= natural[c];
                --open;
                changed = true;
            }
        }
    }
    for (size_t c = 0, k = 0; c < n; ++c) {
        if (fixed[c]) continue;
        // The floor of 1 leaves each open column room for at least one code point.
        natural[c] = std::max<size_t>(1, left / open + (k < left % open ? 1 : 0));
        ++k;
    }
    return natural;
}

}  // namespace

// Each piece is one code point read by utf8_next. Fewer or more than Count code points throws.
Borders::Borders(std::string_view pieces) {
    size_t i = 0, k = 0;
    for (; i < pieces.size() && k < Count; ++k) {
        const size_t start = i;
        utf8_next(pieces, i);
        piece[k] = std::string(pieces.substr(start, i - start));
    }
    if (k != Count || i != pieces.size()) throw Error("a border set has 19 characters");
}

std::string render_table(const Table& table, const Borders& b, std::optional<size_t> width) {
    std::vector<const std::vector<Cell>*> rows;
    if (!table.header.empty()) rows.push_back(&table.header);
    for (const auto& r : table.rows) rows.push_back(&r);
    size_t ncols = 0;
    // Rows shorter than ncols are padded with empty, unstyled cells below.
    for (const auto* r : rows) ncols = std::max(ncols, r->size());
    if (ncols == 0) return {};

    // Cell lines, by row and column.
    std::vector<std::vector<Lines>> lines(rows.size(), std::vector<Lines>(ncols));
    std::vector<size_t> natural(ncols, 0);
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < ncols; ++c) {
            lines[r][c] = c < rows[r]->size() ? split_lines((*rows[r])[c].text) : Lines{""};
            for (const auto& l : lines[r][c]) natural[c] = std::max(natural[c], display_width(l));
        }
    }
    std::vector<size_t> widths = natural;
    if (width) {
        // The frame is both side borders, a column line between each pair of columns, and a blank
        // on each side of every column. Three columns with one-column pieces take 1 + 1 + 2 + 6 =
        // 10. A width too small for the frame leaves 1 column per column.
        const size_t frame = display_width(b.piece[Borders::Left]) + display_width(b.piece[Borders::Right]) +
                             (ncols - 1) * display_width(b.piece[Borders::ColumnLine]) + 2 * ncols;
        widths = fit_widths(natural, *width > frame + ncols ? *width - frame : ncols);
    }

    // A horizontal line: left end, the line under each column, crossings, right end.
    auto rule = [&](Borders::Piece left, Borders::Piece line, Borders::Piece cross, Borders::Piece right) {
        std::string out = b.piece[left];
        for (size_t c = 0; c < ncols; ++c) {
            if (c > 0) out += b.piece[cross];
            // The + 2 matches the blank before each cell's text and the one after its padding.
            out += repeat(b.piece[line], widths[c] + 2);
        }
        return out + b.piece[right];
    };

    std::string out = rule(Borders::TopLeft, Borders::Top, Borders::TopJoin, Borders::TopRight);
    for (size_t r = 0; r < rows.size(); ++r) {
        // With a header, row 0 is the header, so the rule before row 1 is the header rule.
        if (r == 1 && !table.header.empty())
            out += "\n" + rule(Borders::HeaderLeft, Borders::HeaderLine, Borders::HeaderCross, Borders::HeaderRight);
        else if (r > 0)
            out += "\n" + rule(Borders::RowLeft, Borders::RowLine, Borders::RowCross, Borders::RowRight);
        std::vector<Lines> wrapped(ncols);
        // The row is as tall as its tallest wrapped cell. Shorter cells get blank lines, which
        // carry no style.
        size_t height = 1;
        for (size_t c = 0; c < ncols; ++c) {
            for (const auto& l : lines[r][c]) wrap(l, widths[c], wrapped[c]);
            height = std::max(height, wrapped[c].size());
        }
        for (size_t k = 0; k < height; ++k) {
            out += "\n" + b.piece[Borders::Left];
            for (size_t c = 0; c < ncols; ++c) {
                if (c > 0) out += b.piece[Borders::ColumnLine];
                const std::string text = k < wrapped[c].size() ? wrapped[c][k] : std::string();
                const Style style = c < rows[r]->size() && !text.empty() ? (*rows[r])[c].style : Style{};
                out += " " + paint(text, style);
                // min keeps the subtraction from underflowing when a single code point is wider
                // than its column. Such text gets only the trailing margin blank.
                out.append(widths[c] - std::min(widths[c], display_width(text)) + 1, ' ');
            }
            out += b.piece[Borders::Right];
        }
    }
    return out + "\n" + rule(Borders::BottomLeft, Borders::Bottom, Borders::BottomJoin, Borders::BottomRight);
}

}  // namespace lumox::term
