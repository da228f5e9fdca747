#pragma once
// The drawworks drum: encoder count -> travelling-block travel, turn by turn and layer by layer
// (CWinchDlg::CountsToTravel). The depth tracker owns the live model; the
// calibration dialog forwards to it.

#include <cstdint>
#include <optional>

namespace depth {

// The count of zero travel, shown after a drawworks reset.
inline constexpr int32_t kZeroTravelCount = 10000;
// Encoder counts per drum turn.
inline constexpr int32_t kCountsPerTurn = 48;
// Readings further than this from the zero count (a million drum turns, about 200 km of block
// travel) are refused: below it the per-turn loop always ends, its float turn counter being
// exact below 2^24 turns.
inline constexpr int64_t kMaxCountOffset = 48'000'000;

// |count - 10000| <= 48,000,000.
bool CountInRange(int32_t count);

// Whatever turns a count into block travel: the drum model, or a stand-in in tests.
class BlockTravelModel {
public:
    virtual ~BlockTravelModel() = default;
    // Block travel in mm from the zero count, positive upwards; empty when the count is refused.
    virtual std::optional<float> CountsToTravel(int32_t count) const = 0;
};

class DrumModel : public BlockTravelModel {
public:
    DrumModel() = default;
    DrumModel(int32_t d, int32_t N1, int32_t N, int32_t L1, int32_t K) : d(d), N1(N1), N(N), L1(L1), K(K) {}

    // Turn by turn in floats (the layer circumference in double, narrowed): the count
    // 10000 gives 0 whatever the parameters; a count out of range gives nothing, and so does any
    // other count when K is 0 (such a model is never made live: the travel would be infinite).
    std::optional<float> CountsToTravel(int32_t count) const override;

    bool operator==(const DrumModel& other) const
    {
        return d == other.d && N1 == other.N1 && N == other.N && L1 == other.L1 && K == other.K;
    }

    int32_t d = 32;     // rope diameter, mm ("钢丝绳直径d")
    int32_t N1 = 19;    // turns on the outer layer at the count 10000 ("外层匝数N1")
    int32_t N = 32;     // turns in a full layer ("每层总匝数N")
    int32_t L1 = 2450;  // rope per turn of the outer layer, mm ("外层周长L1")
    int32_t K = 12;     // effective lines: the block travels 1/K of the rope ("有效绳数K")
};

}  // namespace depth
