#pragma once
// Every number the waveform view works out before it draws: how many blocks fit, where the plot
// lies, the scales, the label texts and places, the threshold line and which ring sample each
// trace point shows. Pure functions, so the drawing can be checked without a window.
//
// Pixel convention: the plot covers whole pixel columns [left, left + width) and rows
// [top, top + height); lines that must be crisp are drawn through pixel centres (+0.5).

#include <array>
#include <cstdint>
#include <string>

namespace waveview {

constexpr int kSamplesPerBlock = 10;
constexpr int kRingBlocks = 256;
constexpr int kRingSamples = kSamplesPerBlock * kRingBlocks;  // 2560

// Left margin of the plot (the label column is centred at half of it) and the gap above and
// below it.
constexpr int kPlotLeftMargin = 40;
constexpr int kLabelCentreX = 20;
constexpr int kPlotTopMargin = 5;
constexpr int kPlotHeightLoss = 10;
// Label centres of the lower and upper limit, from the bottom and the top edge.
constexpr int kLabelEdgeOffset = 10;

// The limits and the threshold the view draws by, kPa.
struct WaveLimits {
    int32_t upperKPa = 400;
    int32_t lowerKPa = -20;
    int32_t thresholdKPa = 200;

    bool operator==(const WaveLimits&) const = default;
};

// Upper must lie above lower, or the scale has no meaning.
bool LimitsUsable(const WaveLimits& limits);

// What "自动" makes of an upper limit: lower = upper · (−0.05) and threshold = upper / 2, both
// cut toward zero.
WaveLimits AutomaticLimits(int32_t upperKPa);

// n: the whole part of floor(W / 20 − 2.3) · 2, never below 0 (a narrow pane has no trace).
int VisibleBlocks(double clientWidth);

struct PlotRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;

    double right() const { return left + width; }
    double bottom() const { return top + height; }
};

// The plot rectangle of a client rectangle: left X + 40, top Y + 5, width 10 · n, height H − 10
// (never negative).
PlotRect PlotRectangle(double x, double y, double w, double h);

// Trace scale in pixels per MPa: plot height / (upper − lower) · 1000; 0 for unusable limits.
double TraceScale(const PlotRect& plot, const WaveLimits& limits);

// y of a sample (MPa): k · (v − lower / 1000) above the plot's bottom edge, so trace, labels and
// threshold line share one scale. Unclamped.
double TraceY(const PlotRect& plot, const WaveLimits& limits, float sampleMPa);
// Points i >= 1 are held between the plot's top and bottom; the newest (i = 0) only below the top.
double ClampTraceY(const PlotRect& plot, int pointIndex, double y);
// x of trace point i (0 the newest): the centre of the plot's i-th pixel column from the right.
double TraceX(const PlotRect& plot, int pointIndex);

// Ring sample shown by trace point i, the next block to fill being blockIndex:
// (10 · blockIndex − 1 − i) mod 2560.
int RingIndexOfPoint(int blockIndex, int pointIndex);
// Ring position of sample s of block b.
inline int RingIndexOfSample(int block, int sample) { return block * kSamplesPerBlock + sample; }
// Block index after one more block: (b + 1) mod 256.
inline int NextBlockIndex(int blockIndex) { return (blockIndex + 1) % kRingBlocks; }

// The threshold line: y = Y + H − (threshold − lower) · H / (upper − lower).
double ThresholdLineY(double y, double h, const WaveLimits& limits);
// The grey middle line, Y + H / 2.
inline double MiddleLineY(double y, double h) { return y + h / 2.0; }

struct Label {
    std::string text;  // "%d" of the value
    double centreX = 0;
    double centreY = 0;
};
enum LabelIndex { kLowerLabel = 0, kUpperLabel = 1, kThresholdLabel = 2 };
// Lower at (X + 20, Y + H − 10), upper at (X + 20, Y + 10), threshold at (X + 20, threshold y).
std::array<Label, 3> Labels(double x, double y, double h, const WaveLimits& limits);

// Shown blocks after one paint of the trace: one more, at most n (and at least 1).
int GrowShownBlocks(int shownBlocks, int visibleBlocks);
// Points drawn: 10 · shown blocks, at most the plot's width.
int TracePointCount(int shownBlocks, int visibleBlocks);

}  // namespace waveview
