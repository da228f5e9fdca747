#include "depth/tracking/drum_model.h"

#include <cmath>
#include <numbers>

namespace depth {

bool CountInRange(int32_t count)
{
    const int64_t offset = static_cast<int64_t>(count) - kZeroTravelCount;
    return offset >= -kMaxCountOffset && offset <= kMaxCountOffset;
}

std::optional<float> DrumModel::CountsToTravel(int32_t count) const
{
    if (!CountInRange(count))
        return std::nullopt;
    if (count == kZeroTravelCount)
        return 0.0f;
    if (K == 0)
        return std::nullopt;

    // Drum turns from the zero position, worked in double and kept as a float.
    const float t = static_cast<float>(static_cast<double>(static_cast<int64_t>(count) - kZeroTravelCount) /
                                       static_cast<double>(kCountsPerTurn));
    const double sqrt3 = std::sqrt(3.0);
    const bool up = t >= 0.0f;
    float c = static_cast<float>(L1);
    int64_t layer = 0;
    float sum = 0.0f;
    float r = up ? t : -t;
    // 64 bits: N - N1 of arbitrary stored values must not overflow.
    int64_t room = up ? static_cast<int64_t>(N) - N1 : static_cast<int64_t>(N1);
    while (r > 0.0f) {
        if (room <= 0) {
            room = N;
            ++layer;
            // Each outer (or deeper) layer adds √3·π·d of rope per turn; in double, left to
            // right, then narrowed.
            const double grow = static_cast<double>(layer) * sqrt3 * std::numbers::pi * static_cast<double>(d);
            c = static_cast<float>(up ? static_cast<double>(L1) + grow : static_cast<double>(L1) - grow);
        }
        if (r < 1.0f) {
            sum = sum + c * r;
            break;
        }
        sum = sum + c;
        room = room - 1;
        r = r - 1.0f;
    }
    if (!up)
        sum = -sum;
    return sum / static_cast<float>(K);
}

}  // namespace depth
