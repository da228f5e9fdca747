/*
 * Maps pressures, sample numbers and the widget's size to positions on the chart, without keeping
 * any state. VisibleBlocks sets the plot's width, PlotRectangle builds on it, and the trace
 * functions measure from that rectangle's edges. Limits are in kPa but samples in MPa, hence the
 * factors of 1000.
 */
#include "core/windows/wave_view_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace waveview {

bool LimitsUsable(const WaveLimits& limits)
{
    return limits.upperKPa > limits.lowerKPa;
}

WaveLimits AutomaticLimits(int32_t upperKPa)
{
    WaveLimits limits;
    limits.upperKPa = upperKPa;
    // The product is small enough for an int whatever the upper limit; the cast cuts toward zero.
    limits.lowerKPa = static_cast<int32_t>(static_cast<double>(upperKPa) * -0.05);
    limits.thresholdKPa = upperKPa / 2;
    return limits;
}

int VisibleBlocks(double clientWidth)
{
    // Every 20 pixels add two blocks: a width of 800 gives floor(37.7) * 2 = 74 blocks, a trace
    // 740 pixels wide.
    const double n = std::floor(clientWidth / 20.0 - 2.3) * 2.0;
    // Written as a negation so that NaN also returns 0 and never reaches the cast.
    if (!(n > 0))
        return 0;
    // A wider trace than the ring holds would repeat it.
    return static_cast<int>(std::min(n, static_cast<double>(kRingBlocks)));
}

PlotRect PlotRectangle(double x, double y, double w, double h)
{
    PlotRect plot;
    plot.left = x + kPlotLeftMargin;
    plot.top = y + kPlotTopMargin;
    plot.width = static_cast<double>(kSamplesPerBlock * VisibleBlocks(w));
    plot.height = std::max(0.0, h - kPlotHeightLoss);
    return plot;
}

namespace {

// In double so that no pair of int32 limits can overflow.
double Span(const WaveLimits& limits)
{
    return static_cast<double>(limits.upperKPa) - static_cast<double>(limits.lowerKPa);
}

}  // namespace

double TraceScale(const PlotRect& plot, const WaveLimits& limits)
{
    if (!LimitsUsable(limits))
        return 0.0;
    return plot.height / Span(limits) * 1000.0;
}

double TraceY(const PlotRect& plot, const WaveLimits& limits, float sampleMPa)
{
    const double k = TraceScale(plot, limits);
    // An infinite or NaN sample is drawn as 0 MPa, which keeps the coordinate finite.
    const double v = std::isfinite(sampleMPa) ? static_cast<double>(sampleMPa) : 0.0;
    return plot.bottom() - k * (v - static_cast<double>(limits.lowerKPa) / 1000.0);
}

double ClampTraceY(const PlotRect& plot, int pointIndex, double y)
{
    if (y < plot.top)
        return plot.top;
    if (pointIndex >= 1 && y > plot.bottom())
        return plot.bottom();
    return y;
}

double TraceX(const PlotRect& plot, int pointIndex)
{
    return plot.right() - 0.5 - pointIndex;
}

int RingIndexOfPoint(int blockIndex, int pointIndex)
{
    // In C++ the remainder keeps the dividend's sign: block 0, point 0 gives -1, which wraps to
    // 2559, the ring's last sample.
    const int raw = (kSamplesPerBlock * blockIndex - 1 - pointIndex) % kRingSamples;
    return raw < 0 ? raw + kRingSamples : raw;
}

double ThresholdLineY(double y, double h, const WaveLimits& limits)
{
    if (!LimitsUsable(limits))
        return y + h;
    // With limits 400 and -20, threshold 200 and height 420, the line lies 220 pixels above the
    // bottom.
    const double above = static_cast<double>(limits.thresholdKPa) - static_cast<double>(limits.lowerKPa);
    return y + h - above * h / Span(limits);
}

std::array<Label, 3> Labels(double x, double y, double h, const WaveLimits& limits)
{
    auto text = [](int32_t value) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(value));
        return std::string(buffer);
    };
    const double cx = x + kLabelCentreX;
    // The order must follow LabelIndex, by which the view picks its labels.
    return {{
        {text(limits.lowerKPa), cx, y + h - kLabelEdgeOffset},
        {text(limits.upperKPa), cx, y + kLabelEdgeOffset},
        {text(limits.thresholdKPa), cx, ThresholdLineY(y, h, limits)},
    }};
}

int GrowShownBlocks(int shownBlocks, int visibleBlocks)
{
    // A narrower pane cuts the count back at once: 74 shown with 30 visible gives 30.
    return std::max(1, std::min(shownBlocks + 1, visibleBlocks));
}

int TracePointCount(int shownBlocks, int visibleBlocks)
{
    // The shown count may still stem from a wider pane, so the smaller one decides.
    const int blocks = std::min(shownBlocks, visibleBlocks);
    return blocks <= 0 ? 0 : blocks * kSamplesPerBlock;
}

}  // namespace waveview
