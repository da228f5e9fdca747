// The gamma table's rules on texts: the row of a loaded record, true vertical depth from the
// stations, the correction, the depth order, and the stations read from trajectory cells.

#include "curves/tables/cell_number.h"
#include "curves/tables/gamma_table_logic.h"
#include "platform/ole_datetime.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace curves;

namespace {

// The state comes in as a raw byte so that tests can pass values such as 7, which has no text of
// its own. The side gammas are not set here, and the time is fixed so that its text can be
// compared exactly.
GammaDepthRecord Record(float total, float md, uint8_t state)
{
    GammaDepthRecord r;
    r.gamma = total;
    r.depth = md;
    r.drillState = static_cast<DrillState>(state);
    r.time = platform::MakeDateTime({2023, 5, 6, 7, 8, 9});
    return r;
}

// Sets just the two fields that the interpolation tests work with, measured depth first, then true
// vertical depth.
SurveyStation Station(float md, float tvd)
{
    SurveyStation s;
    s.md = md;
    s.tvd = tvd;
    return s;
}

}  // namespace

TEST(GammaRecordText, ShowsTheCellsOfALoadedRecord)
{
    const GammaDepthRecord r = Record(56.5f, 1234.5f, 1);
    // Column 0 is the row number and is not part of the record, so entry i holds the text of
    // column i + 1.
    const std::array<std::string, 9> expected = {"1234.50", "", "56.5", "", "", "", "", "钻进", "2023-05-06 07:08:09"};
    for (int column = 1; column <= 9; ++column)
        EXPECT_EQ(GammaRecordText(r, column), expected[static_cast<std::size_t>(column - 1)]) << column;
    // Row numbers are shown counting from zero.
    EXPECT_EQ(RowNumberText(0), "0");

    GammaDepthRecord values = r;
    values.upGamma = 12.34f;
    values.downGamma = 0.0f;
    values.leftGamma = 0.05f;
    values.rightGamma = -3.0f;
    // Gammas show one decimal, so 12.34 becomes "12.3" and 0.05 rounds up to "0.1". Zero and
    // negative gammas leave the cell empty instead of showing a number.
    EXPECT_EQ(GammaRecordText(values, kColUp), "12.3");
    EXPECT_EQ(GammaRecordText(values, kColDown), "");
    EXPECT_EQ(GammaRecordText(values, kColLeft), "0.1");
    EXPECT_EQ(GammaRecordText(values, kColRight), "");
    EXPECT_EQ(GammaRecordText(Record(0.0f, 1.0f, 1), kColTotal), "");

    // The same straight from the log's 48 bytes, a different value in every gamma column.
    GammaDepthRecord distinct = r;
    // With a different value in each column, an offset read from the wrong place in the bytes
    // cannot give the right text by chance.
    distinct.upGamma = 12.34f;
    distinct.downGamma = 23.4f;
    distinct.leftGamma = 34.5f;
    distinct.rightGamma = 45.6f;
    std::array<uint8_t, GammaDepthRecord::kSize> bytes{};
    distinct.Write(bytes.data());
    for (int column = 1; column <= 9; ++column)
        EXPECT_EQ(GammaRecordText(bytes.data(), column), GammaRecordText(distinct, column)) << column;
}

TEST(GammaRecordText, StateAndTimeTexts)
{
    // The last pair is a state outside the named ones: its cell is empty, unlike state 0, which
    // shows dashes.
    const std::pair<uint8_t, const char*> states[] = {{0, "-----"}, {1, "钻进"}, {2, "坐卡"}, {3, "复测"}, {7, ""}};
    for (const auto& [state, text] : states)
        EXPECT_EQ(GammaRecordText(Record(1.0f, 1.0f, state), kColState), text) << int(state);
    GammaDepthRecord invalid = Record(1.0f, 1.0f, 1);
    // Just the status changes and the date value stays, so the text has to be decided by the
    // status.
    invalid.time.status = platform::OleDateTime::Invalid;
    EXPECT_EQ(GammaRecordText(invalid, kColTime), "Invalid DateTime");
    // A log record carries no true vertical depth, so this cell starts empty until it is computed
    // or typed.
    EXPECT_EQ(GammaRecordText(invalid, kColTvd), "");
}

TEST(GammaRecordNumber, ReadsWhatTheTextShows)
{
    // Values on rounding edges, beyond the float range of the text and not finite.
    const float values[] = {0.0f, -1.0f, 0.05f, 0.15f, 0.25f, 1.005f, 2.675f, 56.5f, 1234.5f, 99999.995f,
                            3.4e38f, -3.4e38f, 1e-40f, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    // The number taken straight from the bytes must equal the one parsed from the displayed text,
    // rounding included. A NaN never compares equal to itself, so the NaN input must also come
    // back as an ordinary number.
    for (float value : values) {
        GammaDepthRecord r = Record(value, value, 1);
        r.rightGamma = value;
        uint8_t bytes[GammaDepthRecord::kSize];
        r.Write(bytes);
        // The TVD column is included on purpose: it yields a number that is flagged empty, not a
        // missing result.
        for (int column : {kColMd, kColTvd, kColTotal, kColRight}) {
            const std::string text = GammaRecordText(bytes, column);
            const auto number = GammaRecordNumber(bytes, column);
            ASSERT_TRUE(number) << column;
            EXPECT_EQ(number->empty, text.empty()) << value << " " << column;
            EXPECT_EQ(number->number, CellNumber(text)) << value << " " << column << " " << text;
        }
    }
    uint8_t bytes[GammaDepthRecord::kSize];
    Record(1, 1, 1).Write(bytes);
    // State and time have no numeric reading, so the result is absent, which differs from present
    // but empty.
    EXPECT_FALSE(GammaRecordNumber(bytes, kColState));
    EXPECT_FALSE(GammaRecordNumber(bytes, kColTime));
}

TEST(TvdAt, InterpolatesWithinTheFirstPairHoldingTheDepth)
{
    const std::vector<SurveyStation> two = {Station(100, 99), Station(200, 190)};
    // 150 lies halfway between the stations: 99 + 0.5 * (190 - 99) = 144.50. Both end depths
    // belong to the pair, and depths outside it give no result because nothing is extrapolated.
    EXPECT_EQ(DepthText(*TvdAt(150.0, two)), "144.50");
    EXPECT_EQ(DepthText(*TvdAt(100.0, two)), "99.00");
    EXPECT_EQ(DepthText(*TvdAt(200.0, two)), "190.00");
    EXPECT_FALSE(TvdAt(250.0, two));
    EXPECT_FALSE(TvdAt(99.99, two));
    // One station or none makes no pair, so there is nothing to interpolate between.
    EXPECT_FALSE(TvdAt(150.0, std::vector<SurveyStation>{Station(100, 99)}));
    EXPECT_FALSE(TvdAt(150.0, std::vector<SurveyStation>{}));

    // A pair of equal measured depth would divide by zero: the next pair serves.
    const std::vector<SurveyStation> repeated = {Station(100, 99), Station(100, 99.5f), Station(200, 190)};
    ASSERT_TRUE(TvdAt(100.0, repeated));
    // Both pairs hold depth 100, but the first has zero length, so the result is the start of the
    // second pair, 99.50.
    EXPECT_EQ(DepthText(*TvdAt(100.0, repeated)), "99.50");
    const std::vector<SurveyStation> onlyRepeated = {Station(100, 99), Station(100, 99.5f)};
    EXPECT_FALSE(TvdAt(100.0, onlyRepeated));

}

TEST(CorrectRow, ShiftsTheDepthAndScalesTheMenuColumn)
{
    // One row to correct: the column the menu was opened over, the row's depth and that column's
    // value, then the offset and factor. An absent scaled text means the value cell is to be left
    // alone.
    struct Case {
        int column;
        float md, value, offset, factor;
        std::string depth;
        std::optional<std::string> scaled;
    };
    // In the first case the depth is 100 + 1.5 = 101.50 and the total 56.5 * 2 = 113.00. The depth
    // is shifted whatever the column is, even for -1.
    const Case cases[] = {
        {kColTotal, 100.0f, 56.5f, 1.5f, 2.0f, "101.50", "113.00"},
        {kColTotal, 100.0f, 0.0f, 1.5f, 2.0f, "101.50", std::nullopt},   // empty total stays empty
        {kColRight, 100.0f, -4.0f, 0.0f, 2.0f, "100.00", "-8.00"},
        {kColMd, 100.0f, 100.0f, 1.5f, 2.0f, "101.50", "203.00"},        // the shifted MD is scaled
        {kColTvd, 100.0f, 90.0f, 0.0f, 1.0f, "100.00", "90.00"},
        {kColTime, 100.0f, 2023.0f, 1.5f, 1.0f, "101.50", std::nullopt},  // time and state are not numbers
        {kColState, 100.0f, 0.0f, 1.5f, 2.0f, "101.50", std::nullopt},
        {kColNumber, 100.0f, 3.0f, 1.5f, 2.0f, "101.50", std::nullopt},
        {-1, 100.0f, 3.0f, 1.5f, 2.0f, "101.50", std::nullopt},
    };
    for (const Case& c : cases) {
        // The correction takes offset, factor, column, which is not the order of the fields in
        // Case.
        const auto row = CorrectRow(c.md, c.value, {c.offset, c.factor, c.column});
        ASSERT_TRUE(row) << c.column;
        EXPECT_EQ(row->depth, c.depth) << c.column;
        EXPECT_EQ(row->value, c.scaled) << c.column;
    }
}

TEST(CorrectRow, RefusesResultsBeyondTheFloatRange)
{
    // 100 * 3e38 is 3e40, above the float limit of about 3.4e38. The next line overflows in the
    // shifted depth instead, 3e38 + 3e38, so it is refused although the time column is not scaled.
    EXPECT_FALSE(CorrectRow(100.0f, 100.0f, {0.0f, 3e38f, kColTotal}));
    EXPECT_FALSE(CorrectRow(3e38f, 0.0f, {3e38f, 1.0f, kColTime}));
    // The same factor is accepted when the product still fits: 1 * 3e38.
    EXPECT_TRUE(CorrectRow(100.0f, 1.0f, {0.0f, 3e38f, kColTotal}));
    // Over a column that does not scale, the factor cannot refuse anything.
    EXPECT_TRUE(CorrectRow(100.0f, 100.0f, {0.0f, 3e38f, kColTime}));
}

TEST(DepthOrder, AscendingAndStableForEqualDepths)
{
    // Texts "5", "", "3", "5", "1" read 5, 0, 3, 5, 1.
    const std::vector<float> depths = {5, 0, 3, 5, 1};
    // The result lists row indexes, not depths: 0 is at index 1, 1 at index 4, 3 at index 2, and
    // the two fives keep their order, 0 before 3.
    EXPECT_EQ(DepthOrder(depths), (std::vector<std::size_t>{1, 4, 2, 0, 3}));
    // The comparison must be strict. Equal depths compare false both ways, as the standard sorts
    // require.
    EXPECT_FALSE(CompareDepthItems(5, 5));
    EXPECT_TRUE(CompareDepthItems(4.99f, 5));

    // With all depths equal, a stable order is the identity. The check stops at the first wrong
    // index, so a failure does not print up to 100000 messages.
    const std::vector<float> equal(100000, 12.5f);
    const std::vector<std::size_t> order = DepthOrder(equal);
    for (std::size_t i = 0; i < order.size(); ++i)
        ASSERT_EQ(order[i], i);
}

TEST(PrintDepthColumn, TvdOnlyForAxisOne)
{
    // Any axis value other than 1 falls back to measured depth, negative values included.
    EXPECT_EQ(PrintDepthColumn(0), kColMd);
    EXPECT_EQ(PrintDepthColumn(1), kColTvd);
    EXPECT_EQ(PrintDepthColumn(2), kColMd);
    EXPECT_EQ(PrintDepthColumn(-1), kColMd);
}

TEST(BuildStations, ACellBeyondTheFloatRangeReadsZero)
{
    TraceRow row;
    row[1] = u"1e39";
    row[2] = u"3.5";
    row[4] = u"-1e39";
    row[5] = u"";
    // Cell 1 feeds the measured depth, 2 the inclination, 4 the true vertical depth and 5 the east
    // value. 1e39 is beyond a float in either direction and becomes 0, as does the empty cell,
    // while the row itself is kept as a station.
    const std::vector<SurveyStation> stations = BuildStations({row});
    ASSERT_EQ(stations.size(), 1u);
    EXPECT_EQ(stations[0].md, 0.0f);
    EXPECT_EQ(stations[0].inclination, 3.5f);
    EXPECT_EQ(stations[0].tvd, 0.0f);
    EXPECT_EQ(stations[0].east, 0.0f);
}
