// CountsToTravel, float bytes exact, and the counts that are refused.

#include "depth/tracking/drum_model.h"
#include "depth_test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

using namespace depthtest;
using depth::DrumModel;

namespace {

// One row of the travel table: a count fed to one drum, and the travel expected back in two forms,
// because the text is rounded while the bytes pin the exact float. A null bytes leaves the row to
// its text alone.
struct TravelCase {
    const char* name;
    DrumModel drum;
    int32_t count;
    const char* bytes;  // the float's four bytes, little-endian
    const char* shown;  // "%.*f" of the value
    int decimals;
};

}  // namespace

TEST(DrumModel, ConstructedParameters)
{
    const DrumModel drum;
    EXPECT_EQ(drum.d, 32);
    EXPECT_EQ(drum.N1, 19);
    EXPECT_EQ(drum.N, 32);
    EXPECT_EQ(drum.L1, 2450);
    EXPECT_EQ(drum.K, 12);
}

TEST(DrumModel, CountsToTravelTable)
{
    const DrumModel built;
    // A turn is 48 counts from a zero of 10000, so 10048 is one turn up: 2450 / 12 = 204.16667.
    // Upwards 13 turns (32 - 19) keep that length, the next 32 add 218.67706 each, and the 46th
    // adds about 233.187. Downwards 19 turns keep 204.16667 and the 20th gives about 189.656.
    const std::vector<TravelCase> cases = {
        {"one turn up", built, 10048, "AB 2A 4C 43", "204.16667", 5},
        {"one turn down", built, 9952, "AB 2A 4C C3", "-204.16667", 5},
        {"13 turns fill the outer layer", built, 10624, nullptr, "2654.1667", 4},
        {"14th turn, second layer", built, 10672, "80 8D 33 45", "2872.84375", 5},
        {"46 turns", built, 12208, nullptr, "9885.0205", 4},
        {"20 turns down", built, 9040, nullptr, "-4068.823", 3},
        {"N1 = N: the first turn starts a layer", DrumModel(32, 32, 32, 2450, 12), 10048, nullptr, "218.67706", 5},
    };
    for (const TravelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<float> travel = c.drum.CountsToTravel(c.count);
        ASSERT_TRUE(travel.has_value());
        if (c.bytes) {
            EXPECT_EQ(FloatBytes(*travel), Hex(c.bytes));
        }
        EXPECT_EQ(platform::FormatC("%.*f", c.decimals, static_cast<double>(*travel)), c.shown);
    }
}

TEST(DrumModel, ZeroCountGivesZeroWhateverTheParameters)
{
    // The last set is the one that NoLinesGiveNoTravel refuses at 10048 and 9952; at the zero
    // count it still has to give a value.
    const std::vector<DrumModel> drums = {
        DrumModel(),
        DrumModel(0, 0, 0, 0, 1),
        DrumModel(50, 40, 10, 100, 3),
        DrumModel(-5, -1, -7, -2450, 1),
        DrumModel(INT_MAX, INT_MIN, INT_MAX, INT_MAX, INT_MAX),
        DrumModel(32, 19, 32, 2450, -12),
        DrumModel(32, 19, 32, 2450, 0),
    };
    for (const DrumModel& drum : drums) {
        const std::optional<float> travel = drum.CountsToTravel(10000);
        ASSERT_TRUE(travel.has_value());
        // The byte comparison also rejects -0.0f, which compares equal to 0.0f but ends in the
        // byte 80.
        EXPECT_EQ(FloatBytes(*travel), Hex("00 00 00 00"));
    }
}

TEST(DrumModel, CountsFarFromZeroAreRefused)
{
    const DrumModel drum;
    // A million turns up is the last count computed; the loop ends.
    const std::optional<float> far = drum.CountsToTravel(48'010'000);
    ASSERT_TRUE(far.has_value());
    EXPECT_TRUE(std::isfinite(*far));
    EXPECT_GT(*far, 0.0f);
    // The bound lies 48,000,000 counts either side of 10000, so the lower end is -47,990,000 and
    // not the mirror image of the upper one.
    EXPECT_TRUE(drum.CountsToTravel(-47'990'000).has_value());
    EXPECT_FALSE(drum.CountsToTravel(48'010'001).has_value());
    EXPECT_FALSE(drum.CountsToTravel(-47'990'001).has_value());
    // INT_MIN less the zero count of 10000 does not fit in 32 bits, so this count also covers
    // overflow in the range test.
    EXPECT_FALSE(drum.CountsToTravel(INT_MIN).has_value());
    EXPECT_FALSE(drum.CountsToTravel(INT_MAX).has_value());
    EXPECT_TRUE(depth::CountInRange(48'010'000));
    EXPECT_FALSE(depth::CountInRange(48'010'001));
    EXPECT_FALSE(depth::CountInRange(INT_MIN));
}

TEST(DrumModel, NoLinesGiveNoTravel)
{
    const DrumModel drum(32, 19, 32, 2450, 0);
    EXPECT_FALSE(drum.CountsToTravel(10048).has_value());
    EXPECT_FALSE(drum.CountsToTravel(9952).has_value());
}

// The refusal at the reading: no field changes, nothing is written, the refusal is counted.
class RefusedCountTest : public DepthFolderTest {};

TEST_F(RefusedCountTest, ReadingsOutOfRangeChangeNothing)
{
    StandInHost host;
    StandInTally tally;
    depth::DepthTracker tracker(host, tally);
    tracker.OnInitDialog();
    EditState(tracker, [&](depth::DepthState& s) {
        s.hookScale = 0.05f;
        s.hookOffset = -50.0f;
    });
    // An accepted reading first, so that the state and the settings file hold known values for the
    // refusals to leave alone.
    tracker.OnDepthRecord(Reading(10048, 5000));
    const Bytes settings = Read("Save/depth.ini");
    ASSERT_EQ(settings.size(), 81u);
    const float block = tracker.State().blockHeight;
    const int32_t count = tracker.State().encoderCount;

    for (int32_t refused : {48'010'001, INT_MIN}) {
        SCOPED_TRACE(refused);
        // With the file gone, its absence after the reading proves that nothing was saved, which
        // comparing equal contents could not.
        fs::remove(m_dir / "Save/depth.ini");
        // The hookload of 1000 differs from the 5000 already held, so a reading applied in part
        // would show.
        const depth::DepthResult result = tracker.OnDepthRecord(Reading(refused, 1000));
        EXPECT_TRUE(result.refused);
        EXPECT_TRUE(result.texts.empty());
        EXPECT_TRUE(result.failures.empty());
        EXPECT_EQ(tracker.State().encoderCount, count);
        EXPECT_EQ(tracker.State().hookloadRaw, 5000);
        EXPECT_EQ(tracker.State().blockHeight, block);
        EXPECT_FALSE(Exists("Save/depth.ini"));  // nothing written
    }
    EXPECT_EQ(tracker.RefusedReadings(), 2u);

    // The last count in range is taken right after two refusals: the tracker goes on working,
    // saves again and leaves the refusal total at 2.
    const depth::DepthResult accepted = tracker.OnDepthRecord(Reading(48'010'000, 5000));
    EXPECT_FALSE(accepted.refused);
    EXPECT_EQ(tracker.State().encoderCount, 48'010'000);
    EXPECT_EQ(tracker.RefusedReadings(), 2u);
    EXPECT_TRUE(Exists("Save/depth.ini"));
}
