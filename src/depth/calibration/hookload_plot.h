#pragma once
// The hookload calibration's numbers without a window: the straight-line fit of the table's
// rows (CHookLoadDlg::FitLine) and everything CHookLoadDlg::DrawPlot places on its bitmap, in
// bitmap pixels.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace depth {

// One table row as read from its cells (column 1 load, column 2 sample).
struct HookloadRow {
    double load = 0.0;
    double sample = 0.0;
};

struct HookloadFit {
    float slope = 0.0f;      // kN per raw count
    float intercept = 0.0f;  // kN
};

// load = slope × sample + intercept by least squares over every row. Empty when the line is not
// defined: fewer than two different samples, or a result no float holds.
std::optional<HookloadFit> FitHookload(std::span<const HookloadRow> rows);

struct PlotPoint {
    int x = 0;
    int y = 0;
    bool operator==(const PlotPoint&) const = default;
};

struct PlotLabel {
    std::string text;
    PlotPoint centre;
    bool operator==(const PlotLabel&) const = default;
};

struct HookloadPlot {
    int width = 0;  // the bitmap
    int height = 0;
    // The frame: left, top, width and height; right = left + frameWidth, bottom = top + frameHeight.
    int left = 30;
    int top = 30;
    int frameWidth = 0;
    int frameHeight = 0;
    std::vector<int> gridX;  // ten vertical grid lines, top to bottom
    std::vector<int> gridY;  // ten horizontal grid lines, left to right
    // Samples and kN per grid cell; 0 when the table has no positive sample or load (no scale).
    int64_t nx = 0;
    int64_t ny = 0;
    double sx = 0.0;  // pixels per sample
    double sy = 0.0;  // pixels per kN
    std::vector<PlotLabel> labels;
    std::vector<PlotPoint> dots;  // top-left corner of each 6 × 6 point
    std::optional<std::pair<PlotPoint, PlotPoint>> line;

    int right() const { return left + frameWidth; }
    int bottom() const { return top + frameHeight; }
};

inline constexpr int kPlotDotSize = 6;

// The plot on a bitmap of width × height pixels; the line only with a fit and at least one row.
HookloadPlot PlanHookloadPlot(int width, int height, std::span<const HookloadRow> rows, std::optional<HookloadFit> fit);

}  // namespace depth
