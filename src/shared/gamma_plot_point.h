#pragma once
// One point of the gamma curves, as both programs plot and print them.

// The depths, in metres either side of 0, that a plot or a printed log takes; a depth beyond them
// (or no number) is a damaged record or a mistyped cell, not a place in a well.
inline constexpr double kPlotDepthLimit = 1000000.0;

// The five values (-1.0 for none) and the depth in metres (measured or true vertical, as the
// vector that holds the point says).
struct GammaPlotPoint {
    float total = -1.0f;
    float up = -1.0f;
    float down = -1.0f;
    float left = -1.0f;
    float right = -1.0f;
    float depth = 0.0f;

    bool operator==(const GammaPlotPoint&) const = default;
};
static_assert(sizeof(GammaPlotPoint) == 6 * sizeof(float));
