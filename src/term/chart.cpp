/*
 * Plots points as a braille line chart. render_line_chart takes the x range from the chart
 * settings and fits the y range to the finite points inside it. It maps each point to dot
 * coordinates and joins consecutive points with lines on a Canvas. The Canvas packs dots into one
 * byte per character cell, 2 dots wide and 4 tall, and turns each cell row into braille
 * characters. The frame, the y labels on the first and last rows, and the x labels under the frame
 * are added around those rows.
 */
#include "term/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "term/width.h"

namespace lumox::term {
namespace {

class Canvas {
public:
    // Zero sizes become 1. Partial cells round up, so 5 by 6 dots gives 3 columns and 2 rows.
    Canvas(unsigned width, unsigned height)
        : w_(std::max(width, 1u)), h_(std::max(height, 1u)), cols_((w_ + 1) / 2), rows_((h_ + 3) / 4),
          cells_(static_cast<size_t>(cols_) * rows_, 0) {}

    unsigned cols() const { return cols_; }
    unsigned rows() const { return rows_; }
    unsigned width() const { return w_; }
    unsigned height() const { return h_; }

    // Dot (x, y), y counted from the top.
    void dot(int x, int y) {
        if (x < 0 || y < 0 || x >= static_cast<int>(w_) || y >= static_cast<int>(h_)) return;
        // The bits follow the Unicode braille dot order. Dot (3, 6) lands in cell row 1, column 1,
        // and sets bits[2][1], which is 0x20.
        static constexpr uint8_t bits[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
        cells_[static_cast<size_t>(y / 4) * cols_ + x / 2] |= bits[y % 4][x % 2];
    }

    // Bresenham's integer line algorithm. Both ends are drawn, and the line runs in any direction.
    void line(int x0, int y0, int x1, int y1) {
        const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
        for (int err = dx + dy;;) {
            dot(x0, y0);
            if (x0 == x1 && y0 == y1) return;
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }

    // One character row; a cell without dots is a blank.
    std::string row(unsigned r) const {
        std::string out;
        for (unsigned c = 0; c < cols_; ++c) {
            const uint8_t bits = cells_[static_cast<size_t>(r) * cols_ + c];
            if (bits == 0) {
                out += ' ';
                continue;
            }
            // Every pattern from U+2800 to U+28FF needs three UTF-8 bytes. Bits 0x20 give U+2820,
            // which encodes as E2 A0 A0.
            const char32_t cp = 0x2800 + bits;  // three UTF-8 bytes
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        return out;
    }

private:
    unsigned w_, h_, cols_, rows_;
    std::vector<uint8_t> cells_;
};

struct Range {
    double lo, hi;
};

// A range with one value, such as {3, 3}, becomes {2, 4}, so scale does not divide by zero for it.
Range widened(Range r) { return r.lo < r.hi ? r : Range{r.lo - 1, r.hi + 1}; }

// lo maps to dot 0 and hi to dot dots - 1, rounded to the nearest dot. With range 0..1 and 120
// dots, 0.5 gives 59.5, which lround makes 60.
int scale(double v, Range r, unsigned dots) {
    return static_cast<int>(std::lround((v - r.lo) / (r.hi - r.lo) * (dots - 1)));
}

}  // namespace

std::string render_line_chart(std::span<const Point> points, const LineChart& chart) {
    const Range x = widened({chart.x_min, chart.x_max});
    auto inside = [&](const Point& p) {
        return std::isfinite(p.x) && std::isfinite(p.y) && p.x >= x.lo && p.x <= x.hi;
    };
    // When no point is inside, fitted stays empty, and the y range becomes {-1, 1}.
    std::optional<Range> fitted;
    for (const Point& p : points) {
        if (!inside(p)) continue;
        fitted = fitted ? Range{std::min<double>(fitted->lo, p.y), std::max<double>(fitted->hi, p.y)}
                        : Range{p.y, p.y};
    }
    const Range y = widened(fitted.value_or(Range{0, 0}));

    Canvas canvas(chart.width, chart.height);
    // A skipped point resets last. The next point then starts as a lone dot instead of joining the
    // earlier one.
    std::optional<std::pair<int, int>> last;
    for (const Point& p : points) {
        if (!inside(p)) {
            last.reset();
            continue;
        }
        const int px = scale(p.x, x, canvas.width());
        // scale counts from the bottom, but the canvas counts from the top, so y.hi lands on dot
        // row 0.
        const int py = static_cast<int>(canvas.height()) - 1 - scale(p.y, y, canvas.height());
        if (last)
            canvas.line(last->first, last->second, px, py);
        else
            canvas.dot(px, py);
        last = {px, py};
    }

    const std::string rule = repeat("─", canvas.cols());
    std::string out = "┌" + rule + "┐";
    for (unsigned r = 0; r < canvas.rows(); ++r) {
        out += "\n│" + canvas.row(r) + "│";
        // With a single row both tests hold, and only the y.hi label is written.
        if (r == 0 || r + 1 == canvas.rows()) {
            out += ' ';
            out += chart.y_label(r == 0 ? y.hi : y.lo);
        }
    }
    out += "\n└" + rule + "┘\n ";
    const std::string lo = chart.x_label(x.lo), hi = chart.x_label(x.hi);
    out += lo;
    const size_t labels = display_width(lo) + display_width(hi);
    // The leading blank after the corner puts lo under the first column. With 60 columns and
    // labels 3 and 4 wide, 53 blanks end hi under the last column. When the labels don't fit, one
    // blank keeps them apart.
    out.append(canvas.cols() > labels ? canvas.cols() - labels : 1, ' ');
    return out + hi;
}

}  // namespace lumox::term
