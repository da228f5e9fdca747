#pragma once
// Print vectors for the printed gamma log's tests: total gamma only, at the depths given.

#include "shared/gamma_plot_point.h"

#include <vector>

namespace testenv {

// One record per depth, in that order, with total gamma total and no other value.
inline std::vector<GammaPlotPoint> GammaRecords(const std::vector<float>& depths, float total = 150.0f)
{
    std::vector<GammaPlotPoint> points;
    for (float d : depths) {
        GammaPlotPoint p;
        p.total = total;
        p.depth = d;
        points.push_back(p);
    }
    return points;
}

// 100.3, 100.7, ... 140.7 (every 0.4 m).
inline std::vector<GammaPlotPoint> Run100To141()
{
    std::vector<float> depths;
    for (int i = 0; i <= 101; ++i)
        depths.push_back(100.3f + 0.4f * static_cast<float>(i));
    return GammaRecords(depths);
}

}  // namespace testenv
