#pragma once
// Points for the curve panels' tests: a gamma point with its channels, a resistivity record with
// its three plotted channels. kEmpty marks a channel without a value.

#include "displays/gamma_log.h"
#include "shared/res_depth_record.h"

namespace panel_test {

inline constexpr float kEmpty = -1.0f;

inline GammaPlotPoint Gamma(float depth, float total, float up = kEmpty, float down = kEmpty, float left = kEmpty,
                            float right = kEmpty)
{
    GammaPlotPoint p;
    p.depth = depth;
    p.total = total;
    p.up = up;
    p.down = down;
    p.left = left;
    p.right = right;
    return p;
}

inline ResDepthRecord Res(float depth, float rs, float rm = 0, float rd = 0)
{
    ResDepthRecord r;
    r.depth = depth;
    r.channels[res_channel::kShallow] = rs;
    r.channels[res_channel::kMedium] = rm;
    r.channels[res_channel::kDeep] = rd;
    return r;
}

}  // namespace panel_test
