// "Save/hookload.ini" on the counted-name record file, the hookload fit, the plot's geometry, the
// picker's row texts and the record indexes after a delete.

#include "depth/calibration/calibration_file.h"
#include "depth/calibration/hookload_calibration.h"
#include "depth/calibration/hookload_plot.h"
#include "depth/calibration/winch_calibration.h"
#include "depth_test_support.h"
#include "shared/field_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace depthtest;
using depth::HookloadCalibration;
using depth::HookloadCalibrationFile;
using depth::HookloadPoint;
using depth::HookloadRow;
using depth::NamedRecordFile;

namespace {

// The file a single record must produce, for crew 7, well A1 and the points (0, 1000) and (100,
// 3000), stamped with TestClock(0). At 46 bytes it agrees with the size sum the later tests use:
// 12 + 2 * 3 + 8 * 2 + 12.
constexpr char kSevenA1[] =
    "01 00 00 00 37 00 02 00 00 00 41 00 31 00 02 00 00 00 00 00 00 00 00 00 7A 44 00 00 C8 42 00 80 3B 45 "
    "A5 5A BB C6 30 34 E6 40 00 00 00 00";

// Builds a record with a repeatable time stamp, so that two calls with the same arguments compare
// equal and give the same bytes. secondsLater goes to TestClock, which lets a replacement carry a
// different stamp from the record it replaces.
HookloadCalibration Record(std::u16string crew, std::u16string well, std::vector<HookloadPoint> points,
                           int secondsLater = 0)
{
    HookloadCalibration c;
    c.crew = std::move(crew);
    c.well = std::move(well);
    c.points = std::move(points);
    c.saved = TestClock(secondsLater);
    return c;
}

// Loads count up from start and samples from 1000, so neighbouring points differ and a lost or
// shifted point shows up in a comparison. Points(2, 2.0f) gives (2, 1000) and (3, 1001). A float
// holds these small whole numbers exactly, which allows equality checks.
std::vector<HookloadPoint> Points(int count, float start)
{
    std::vector<HookloadPoint> points;
    for (int i = 0; i < count; ++i)
        points.push_back({start + static_cast<float>(i), 1000.0f + static_cast<float>(i)});
    return points;
}

// The tests write through this file object and then check from two sides: Read() gives the raw
// bytes of "Save/hookload.ini", while List() and LoadCalibration() give what a reader makes of
// them. Tests that need damage patch the raw bytes and put them back with Write().
class HookloadFileTest : public DepthFolderTest {
protected:
    HookloadCalibrationFile file;
};

}  // namespace

TEST_F(HookloadFileTest, OneRecordHasTheLayoutsBytes)
{
    // No file exists yet, so this save has to create it and report index 0 for its first record.
    const auto result = file.Save(Record(u"7", u"A1", {{0.0f, 1000.0f}, {100.0f, 3000.0f}}));
    ASSERT_EQ(result.status, NamedRecordFile::WriteStatus::Written) << result.error;
    EXPECT_EQ(result.index, 0u);
    EXPECT_EQ(Read("Save/hookload.ini"), Hex(kSevenA1));
    const auto listing = file.List();
    ASSERT_EQ(listing.records.size(), 1u);
    // Reading back compares the whole record, saved time included, so a loss that the byte check
    // could not explain shows up here.
    EXPECT_EQ(listing.records[0], Record(u"7", u"A1", {{0.0f, 1000.0f}, {100.0f, 3000.0f}}));
}

TEST_F(HookloadFileTest, ReplacingARecordKeepsEverythingBehindItWhateverItsSize)
{
    // The second record's 700 points put 5.6 KB behind the first.
    file.Save(Record(u"7", u"A1", Points(2, 0.0f)));
    file.Save(Record(u"8", u"B2", Points(700, 10.0f)));
    file.Save(Record(u"9", u"C3", Points(3, 20.0f)));
    // The snapshot is the reference for the tail: whatever follows the first record here must
    // follow the replaced one byte for byte.
    const Bytes before = Read("Save/hookload.ini");
    // Size of a record: 12 bytes for the three counts (crew, well, points), 2 per character of
    // both names, 8 per point, and 12 after the points. With three characters and two points that
    // is 12 + 6 + 16 + 12 = 46.
    const std::size_t first = 12 + 2 * 3 + 8 * 2 + 12;
    ASSERT_GT(before.size() - first, 5600u);

    // Same crew and well, but five points instead of two: the record grows from 46 to 70 bytes, so
    // the 5684 bytes behind it must move up by 24. Writing over the old place without moving them
    // would destroy the start of the second record.
    const auto replaced = file.Save(Record(u"7", u"A1", Points(5, 50.0f), 60));
    ASSERT_EQ(replaced.status, NamedRecordFile::WriteStatus::Written) << replaced.error;
    EXPECT_FALSE(replaced.appended);
    EXPECT_EQ(replaced.index, 0u);
    const Bytes after = Read("Save/hookload.ini");
    const std::size_t newFirst = 12 + 2 * 3 + 8 * 5 + 12;
    // Serves only to build the expected bytes through RecordBytes(); no record is saved or read
    // through this object.
    const NamedRecordFile layout("unused", 0);
    EXPECT_EQ(Slice(after, 0, newFirst), layout.RecordBytes(u"7", u"A1", Record(u"7", u"A1", Points(5, 50.0f), 60).Body()));
    EXPECT_EQ(Bytes(after.begin() + static_cast<std::ptrdiff_t>(newFirst), after.end()),
              Bytes(before.begin() + static_cast<std::ptrdiff_t>(first), before.end()));

    // A matching crew with another well is skipped; a new pair is appended at the old count.
    const auto appended = file.Save(Record(u"8", u"B9", Points(1, 0.0f)));
    EXPECT_TRUE(appended.appended);
    EXPECT_EQ(appended.index, 3u);
    const auto listing = file.List();
    ASSERT_EQ(listing.records.size(), 4u);
    EXPECT_EQ(listing.records[1].points.size(), 700u);
    EXPECT_EQ(listing.records[3].well, u"B9");
    // The lookup by names still finds the third record at its old index, since neither the
    // replacement nor the append changed the order.
    EXPECT_EQ(file.FindIndex(u"9", u"C3"), 2u);
}

TEST_F(HookloadFileTest, LoadByIndexEndsOnTheRecordOrTheLastWholeOne)
{
    file.Save(Record(u"1", u"W1", Points(1, 1.0f)));
    file.Save(Record(u"2", u"W2", Points(2, 2.0f)));
    file.Save(Record(u"3", u"W3", Points(3, 3.0f)));
    EXPECT_EQ(file.LoadCalibration(2).record->well, u"W3");
    EXPECT_EQ(file.LoadCalibration(1).record->points, Points(2, 2.0f));
    // An index past the end is no error: the walk stops at the last record it could read, so 9
    // with three records gives W3.
    EXPECT_EQ(file.LoadCalibration(9).record->well, u"W3");
    // A negative index selects nothing, yet exists stays true. Callers can thus tell "no record
    // chosen" from "no file", which the last check covers.
    const auto none = file.LoadCalibration(-1);
    EXPECT_TRUE(none.exists);
    EXPECT_FALSE(none.record.has_value());
    std::filesystem::remove(m_dir / "Save/hookload.ini");
    EXPECT_FALSE(file.LoadCalibration(0).exists);
}

TEST_F(HookloadFileTest, APointCountPastTheBytesLeftIsDamage)
{
    file.Save(Record(u"1", u"W1", Points(2, 1.0f)));
    file.Save(Record(u"2", u"W2", Points(2, 2.0f)));
    file.Save(Record(u"3", u"W3", Points(2, 3.0f)));
    Bytes bytes = Read("Save/hookload.ini");
    const std::size_t second = 12 + 2 * 3 + 8 * 2 + 12;
    // Offset of the point count inside the second record: 4 for the crew's count, 2 for its one
    // character, 4 for the well's count and 4 for its two characters. That makes 46 + 14 = 60.
    const std::size_t countAt = second + 4 + 2 + 4 + 4;
    // Proves the offset before anything is patched; with a wrong one the loop would damage some
    // other field and test something else.
    ASSERT_EQ(platform::LoadI32(bytes.data() + countAt), 2);

    // One count claims 8,000,000 bytes of points in a file of 138, the other is negative. Both
    // must be caught before the count is used as a size.
    for (int32_t claimed : {1'000'000, -1}) {
        platform::StoreI32(bytes.data() + countAt, claimed);
        Write("Save/hookload.ini", bytes);
        const auto listing = file.List();
        EXPECT_EQ(listing.records.size(), 1u) << claimed;
        ASSERT_TRUE(listing.damage.has_value()) << claimed;
        // Records are numbered from 0 in the message, so the second record is "record 1".
        EXPECT_NE(listing.damage->find("record 1"), std::string::npos) << *listing.damage;
        // The third record's bytes are intact but out of reach, because its start depends on the
        // damaged count. The load therefore ends on the last whole record, W1.
        const auto loaded = file.LoadCalibration(2);
        ASSERT_TRUE(loaded.record.has_value());
        EXPECT_EQ(loaded.record->well, u"W1");

        // Even a save that matches the good first record is refused, and the file keeps its bytes,
        // because the records behind the damage cannot be told apart.
        const auto refused = file.Save(Record(u"1", u"W1", Points(1, 0.0f)));
        EXPECT_EQ(refused.status, NamedRecordFile::WriteStatus::Damaged);
        EXPECT_EQ(Read("Save/hookload.ini"), bytes);
    }
    // Deleting the good record carries the damaged bytes down unchanged.
    EXPECT_EQ(file.Delete(0).status, NamedRecordFile::WriteStatus::Written);
    EXPECT_EQ(Read("Save/hookload.ini"), Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(second), bytes.end()));
    // The damaged record now stands first. It is not a whole record, so index 0 names nothing that
    // could be deleted.
    EXPECT_EQ(file.Delete(0).status, NamedRecordFile::WriteStatus::BadIndex);
}

TEST_F(HookloadFileTest, DeletesCutTheRecordOutOrShortenTheFile)
{
    file.Save(Record(u"1", u"W1", Points(1, 1.0f)));
    file.Save(Record(u"2", u"W2", Points(4, 2.0f)));
    file.Save(Record(u"3", u"W3", Points(2, 3.0f)));
    const Bytes bytes = Read("Save/hookload.ini");
    // The three records take 38, 62 and 46 bytes, so cutting out the middle one must leave 38 + 46
    // = 84.
    const std::size_t r0 = 12 + 6 + 8 + 12;
    const std::size_t r1 = 12 + 6 + 32 + 12;
    ASSERT_EQ(file.Delete(1).status, NamedRecordFile::WriteStatus::Written);
    Bytes expected(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(r0));
    expected.insert(expected.end(), bytes.begin() + static_cast<std::ptrdiff_t>(r0 + r1), bytes.end());
    EXPECT_EQ(Read("Save/hookload.ini"), expected);
    // The former third record has moved to index 1 and is now the last, so the same index removes
    // it and the file ends after the first 38 bytes.
    ASSERT_EQ(file.Delete(1).status, NamedRecordFile::WriteStatus::Written);
    EXPECT_EQ(Read("Save/hookload.ini"), Slice(bytes, 0, r0));
}

// ---- The fit

TEST(HookloadFit, LeastSquaresOverEveryRow)
{
    // Rows are {load, sample} and the line gives load from sample: slope 100 / 2000 = 0.05,
    // intercept 0 - 0.05 * 1000 = -50. The results are compared as bytes because these floats are
    // stored in the settings file.
    const std::vector<HookloadRow> two = {{0, 1000}, {100, 3000}};
    const auto fit = depth::FitHookload(two);
    ASSERT_TRUE(fit.has_value());
    EXPECT_EQ(FloatBytes(fit->slope), Hex("CD CC 4C 3D"));
    EXPECT_EQ(FloatBytes(fit->intercept), Hex("00 00 48 C2"));
    // The depth dialog then reads 2000 as 50 kN.
    EXPECT_EQ(static_cast<float>(2000) * fit->slope + fit->intercept, 50.0f);

    // The middle load lies 5 above the straight line. The mean load becomes 155 / 3 while the mean
    // sample stays 2000, so the slope remains 0.05 and the intercept rises to 51.67 - 100 =
    // -48.33.
    const std::vector<HookloadRow> three = {{0, 1000}, {55, 2000}, {100, 3000}};
    const auto fit3 = depth::FitHookload(three);
    ASSERT_TRUE(fit3.has_value());
    EXPECT_EQ(fit3->slope, 0.05f);
    EXPECT_EQ(FloatBytes(fit3->intercept), Hex("55 55 41 C2"));

    // Twenty rows: sixteen of one sample alone would give no line.
    std::vector<HookloadRow> twenty(16, HookloadRow{0, 1000});
    for (int i = 0; i < 4; ++i)
        twenty.push_back({100, 3000});
    const auto fit20 = depth::FitHookload(twenty);
    ASSERT_TRUE(fit20.has_value());
    EXPECT_FLOAT_EQ(fit20->slope, 0.05f);
    EXPECT_FLOAT_EQ(fit20->intercept, -50.0f);
}

TEST(HookloadFit, NoLineWithoutTwoDifferentSamples)
{
    // A line needs spread in the samples. No rows, one row, or several rows with one sample leave
    // the sum of squared sample differences at zero, whatever the loads are, and the slope would
    // divide by it.
    const std::vector<std::vector<HookloadRow>> cases = {
        {}, {{100, 2000}}, {{0, 1000}, {100, 1000}}, {{0, 1234.5}, {5, 1234.5}, {9, 1234.5}}};
    for (const auto& rows : cases)
        EXPECT_FALSE(depth::FitHookload(rows).has_value()) << rows.size();
    // A slope no float holds.
    EXPECT_FALSE(depth::FitHookload(std::vector<HookloadRow>{{0, 0}, {1e300, 1e-300}}).has_value());
}

// ---- The plot

TEST(HookloadPlot, FramePointsLineAndLabels)
{
    const std::vector<HookloadRow> rows = {{0, 100}, {100, 300}};
    const auto fit = depth::FitHookload(rows);
    ASSERT_TRUE(fit.has_value());
    EXPECT_FLOAT_EQ(fit->intercept, -50.0f);
    // A margin of 30 on each side of 360 × 260 leaves a frame of 300 × 200, from (30, 30) to (330,
    // 230). Samples run to the right, loads upwards.
    const depth::HookloadPlot p = depth::PlanHookloadPlot(360, 260, rows, fit);
    EXPECT_EQ(p.frameWidth, 300);
    EXPECT_EQ(p.frameHeight, 200);
    EXPECT_EQ(p.bottom(), 230);
    EXPECT_EQ(p.gridY, (std::vector<int>{30, 50, 70, 90, 110, 130, 150, 170, 190, 210}));
    EXPECT_EQ(p.gridX, (std::vector<int>{30, 60, 90, 120, 150, 180, 210, 240, 270, 300}));
    // nx and ny are the values of one grid cell, a tenth of each axis: 300 / 10 = 30 samples and
    // 100 / 10 = 10 units of load.
    EXPECT_EQ(p.nx, 30);
    EXPECT_EQ(p.ny, 10);
    // A dot is given by its top left corner, 3 pixels before the point. Sample 100 and load 0 lie
    // at x = 30 + 100, y = 230, hence (127, 227).
    EXPECT_EQ(p.dots, (std::vector<depth::PlotPoint>{{127, 227}, {327, 27}}));
    ASSERT_TRUE(p.line.has_value());
    // At sample 0 the fit gives -50, which lies below the frame. The line therefore starts where
    // the load reaches 0, at sample 100 and x = 130.
    EXPECT_EQ(p.line->first, (depth::PlotPoint{130, 230}));
    EXPECT_EQ(p.line->second, (depth::PlotPoint{330, 30}));
    EXPECT_EQ(p.labels, (std::vector<depth::PlotLabel>{{"钩", {15, 120}},
                                                       {"载", {15, 140}},
                                                       {"采样值", {180, 245}},
                                                       {"0", {20, 240}},
                                                       {"100", {15, 35}},
                                                       {"300", {330, 240}}}));
}

TEST(HookloadPlot, ScaleRoundsUpToWholeCells)
{
    const std::vector<HookloadRow> rows = {{-40, 120}, {498, 2345}};
    const depth::HookloadPlot p = depth::PlanHookloadPlot(360, 260, rows, std::nullopt);
    // 2345 / 10 rounds up to 235 and 498 / 10 to 50, so the axes end at 2350 and 500, and the
    // largest values still fall inside the frame. The negative load has no part in the scale.
    EXPECT_EQ(p.nx, 235);
    EXPECT_EQ(p.ny, 50);
    EXPECT_EQ(p.labels[4].text, "500");
    EXPECT_EQ(p.labels[5].text, "2350");
    EXPECT_EQ(p.dots.size(), 2u);
    EXPECT_FALSE(p.line.has_value());  // no fit, no line
}

TEST(HookloadPlot, NoPositiveMaximumDrawsNoScale)
{
    // Either maximum being zero or less is enough, since positions are divided by the scale. The
    // third case does have a fit, with slope 0.05, and still gets no line. The two scale labels
    // are missing, the other four and the grid stay.
    const std::vector<std::vector<HookloadRow>> cases = {{}, {{0, 0}}, {{-5, 100}, {0, 200}}, {{10, 0}}};
    for (const auto& rows : cases) {
        const depth::HookloadPlot p = depth::PlanHookloadPlot(360, 260, rows, depth::FitHookload(rows));
        EXPECT_EQ(p.labels.size(), 4u) << rows.size();
        EXPECT_TRUE(p.dots.empty());
        EXPECT_FALSE(p.line.has_value());
        EXPECT_EQ(p.gridX.size(), 10u);
    }
}

TEST(HookloadPlot, FlatLinesAreDrawnOnlyInsideTheFrame)
{
    const std::vector<HookloadRow> rows = {{50, 100}, {100, 300}};
    // Flat below the frame, flat inside it, flat above it.
    EXPECT_FALSE(depth::PlanHookloadPlot(360, 260, rows, depth::HookloadFit{0.0f, -10.0f}).line.has_value());
    // Load 50 on a scale of 100 lies halfway up, y = 230 - 100 = 130. A flat line never crosses
    // the top or bottom edge, so there is no crossing to which its start could be moved.
    const auto inside = depth::PlanHookloadPlot(360, 260, rows, depth::HookloadFit{0.0f, 50.0f}).line;
    ASSERT_TRUE(inside.has_value());
    EXPECT_EQ(inside->first, (depth::PlotPoint{30, 130}));
    EXPECT_EQ(inside->second, (depth::PlotPoint{330, 130}));
    EXPECT_FALSE(depth::PlanHookloadPlot(360, 260, rows, depth::HookloadFit{0.0f, 500.0f}).line.has_value());
    // A start above the top moves to the top at the last row's load.
    const auto falling = depth::PlanHookloadPlot(360, 260, rows, depth::HookloadFit{-0.5f, 150.0f}).line;
    ASSERT_TRUE(falling.has_value());
    EXPECT_EQ(falling->first, (depth::PlotPoint{130, 30}));
    EXPECT_EQ(falling->second, (depth::PlotPoint{330, 230}));
}

// ---- The picker's rows and the indexes after a delete

TEST(CalibrationPicker, RowTexts)
{
    platform::OleDateTime saved = platform::MakeDateTime({2018, 7, 12, 14, 3, 5});
    EXPECT_EQ(depth::CalibrationListTexts(2, u"7", u"A1", saved),
              (depth::CalibrationListRow{"2", "7-A1", "2018/07/12  14:03:05"}));
    // Any status other than 0 makes the time invalid, including a value like 77 that has no
    // meaning of its own.
    for (int32_t status : {1, 2, 77}) {
        saved.status = status;
        EXPECT_EQ(depth::CalibrationListTexts(0, u"队", u"", saved).saved, "Invalid DateTime") << status;
    }
    // The dash stays when the well is empty, so the name keeps its shape.
    EXPECT_EQ(depth::CalibrationListTexts(0, u"队", u"", saved).name, "队-");
}

TEST(CalibrationPicker, IndexAfterDelete)
{
    struct Case {
        int32_t index;
        std::size_t deleted;
        int32_t after;
        bool inUse;
    };
    // An index behind the deleted record moves down by one, one before it stays, and the deleted
    // one becomes -1 with the flag set. The -1 case also guards the comparison: beside an unsigned
    // value, -1 would turn into a huge number and look like an index behind the deleted record.
    const Case cases[] = {{2, 1, 1, false}, {1, 1, -1, true}, {0, 1, 0, false}, {-1, 0, -1, false}, {5, 0, 4, false}};
    for (const Case& c : cases) {
        const depth::IndexAfterDelete a = depth::AdjustIndexAfterDelete(c.index, c.deleted);
        EXPECT_EQ(a.index, c.after) << c.index << " " << c.deleted;
        EXPECT_EQ(a.inUseDeleted, c.inUse) << c.index << " " << c.deleted;
    }
}

TEST(DrumEntries, WholeNumbersAndLinesNotZero)
{
    using Texts = std::array<std::u16string, 5>;
    // Blanks around a number are accepted, and the five texts reach DrumModel in the order in
    // which they were entered.
    const auto ok = depth::ParseDrumEntries(Texts{u"32", u" 19", u"32 ", u"2450", u"24"});
    ASSERT_TRUE(ok.drum.has_value());
    EXPECT_EQ(*ok.drum, depth::DrumModel(32, 19, 32, 2450, 24));
    struct Case {
        Texts texts;
        const char* refusal;
        int field;
    };
    // The expected field is the first one that is no integer. In the third case the empty text at
    // 0 is reported although the lines are "0", so the zero check comes after the number checks.
    // The last case has too many digits for a 32-bit integer.
    const Case cases[] = {{{u"32", u"19", u"32", u"2450", u"0"}, depth::kZeroLinesText, 4},
                          {{u"32", u"19", u"32", u"2450", u"1.5"}, kNotAnIntegerText, 4},
                          {{u"", u"19", u"32", u"2450", u"0"}, kNotAnIntegerText, 0},
                          {{u"32", u"19", u"x", u"2450", u"12"}, kNotAnIntegerText, 2},
                          {{u"32", u"99999999999", u"32", u"2450", u"12"}, kNotAnIntegerText, 1}};
    for (const Case& c : cases) {
        const auto r = depth::ParseDrumEntries(c.texts);
        EXPECT_FALSE(r.drum.has_value()) << c.field;
        EXPECT_EQ(r.refusal, c.refusal) << c.field;
        EXPECT_EQ(r.refusedField, c.field);
    }
}
