// Line charts drawn with braille dots (2 x 4 dots a character) in a frame with range labels.
#pragma once
#include <span>
#include <string>

namespace lumox::term {

struct Point {
    float x, y;
};

struct LineChart {
    unsigned width = 120, height = 60;  // the canvas in dots
    float x_min = 0, x_max = 1;
    std::string (*x_label)(double);
    std::string (*y_label)(double);
};

// A line through consecutive points. The y range is fitted to the points inside the x range; a
// point outside it, or with a coordinate that is not finite, breaks the line. An empty range is
// widened by 1 on each side. No line end after the last line.
std::string render_line_chart(std::span<const Point> points, const LineChart& chart);

}  // namespace lumox::term
