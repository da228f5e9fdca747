// The probe memory table without a window: the row texts of a computed survey, the exported row,
// and the file "Save/IncProbe.log" whole, with its damaged forms.

#include "depth/directional_probe/probe_memory.h"

#include "platform/byte_io.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

ProbeStoredRecord Computed(uint32_t index, int32_t pump)
{
    ProbeStoredRecord stored;
    stored.index = index;
    SurveyRecord& r = stored.record;
    r.inclination = 30.004f;
    r.azimuth = 119.96f;
    r.temperature = 25.0f;
    r.gravityToolface = 224.96f;
    r.magneticToolface = 0.04f;
    r.dip = -59.99f;
    r.gt = 1.00004f;
    r.mt = 0.99994f;
    r.corrected = {-0.35353f, 0.35353f, 0.866f, -0.7656f, 0.1531f, 0.62489f};
    r.raw = {1, 2, 3, 4, 5, 6};
    stored.time = platform::MakeDateTime({2024, 6, 29, 10, 20, 30});
    stored.batteryVoltage = 24.96f;
    stored.pumpFlag = pump;
    return stored;
}

TEST(ProbeMemoryRows, EachColumnInItsFormat)
{
    const depth::ProbeMemoryRow row = depth::ProbeSurveyRow(Computed(0, 1));
    // Columns 0 and 2 stay empty. The angles do not follow the order in which the record is
    // filled: the dip comes before both toolfaces. The raw counts 1 to 6 appear nowhere in the
    // row, while the six corrected values fill columns 14 to 19.
    EXPECT_EQ(row, (depth::ProbeMemoryRow{"", "    1", "", "30.00", "120.0", "-60.0", "225.0", "0.0", "25.0", "25.0",
                                          "2024-06-29 10:20:30", "Open ", "1.0000", "0.9999", "-0.3535", "0.3535",
                                          "0.8660", "-0.7656", "0.1531", "0.6249"}));
    // Both pump texts are five characters long, which is why "Open " carries a trailing space.
    EXPECT_EQ(depth::ProbeSurveyRow(Computed(1, 0))[11], "Close");
    // The number is index + 1 whatever the index; it never wraps.
    EXPECT_EQ(depth::ProbeSurveyRow(Computed(0xFFFFFFFFu, 0))[1], "4294967296");
    // Numbers are padded on the left to five characters but not cut to them: 123457 keeps all six
    // digits.
    EXPECT_EQ(depth::ProbeSurveyRow(Computed(123456, 0))[1], "123457");

    // Exported: table columns 1 to 19, the empty depth as "0"; text columns as they are.
    depth::ProbeMemoryRow shown = row;
    // An emptied time column shows that only the depth is replaced by "0". The time is table
    // column 10, so it becomes exported[9] and stays empty.
    shown[10].clear();
    const std::vector<std::string> exported = depth::ProbeExportRow(shown);
    ASSERT_EQ(exported.size(), 19u);
    EXPECT_EQ(exported[0], "    1");
    EXPECT_EQ(exported[1], "0");
    EXPECT_EQ(exported[9], "");
    EXPECT_EQ(exported[10], "Open ");
    EXPECT_EQ(exported[18], "0.6249");
    EXPECT_EQ(std::string(depth::kProbeExportColumnDefinitions[1]), "测深 Number");
}

TEST(ProbeMemoryRows, TheDataFormatChoosesTheComputation)
{
    // A tool at inclination 30, azimuth 120 in both probes' layouts (magnetometer x and z
    // reversed in format 0), with the calibrations the survey computation takes as plain.
    SurveyRecord raw;
    raw.temperature = 25.0f;
    // Each triple of counts is a vector about 4500 long, and 3897 / 4500 = 0.866 is the cosine of
    // the 30 degrees expected below.
    raw.raw = {-1591, 1591, 3897, -3445, 689, 2812};
    CalibrationCoefficients plain;
    for (std::size_t p = 0; p < 6; ++p) {
        // The size 4500 matches the length of the raw vectors, and the sign alternates between
        // even and odd p.
        plain.gPolynomials[p][6] = plain.mPolynomials[p][6] = p % 2 == 0 ? 4500.0 : -4500.0;
    }
    // Identity matrices leave the vectors unmixed.
    plain.gMatrix = plain.mMatrix = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    plain.high = {0, 0, 1, 0, 0};

    // Format 1 gets its result with empty coefficients, so it does not depend on the last
    // argument. Format 0 below needs that argument filled.
    const SurveyRecord one = depth::ComputeStoredSurvey(raw, 1, ProbeCalibration{}, CalibrationCoefficients{});
    EXPECT_NEAR(one.inclination, 30.0, 0.02);
    EXPECT_NEAR(one.azimuth, 120.0, 0.02);

    // Only the fourth and sixth counts change sign against the format 1 input, and the same angles
    // must come out.
    raw.raw = {-1591, 1591, 3897, 3445, 689, -2812};
    const SurveyRecord zero = depth::ComputeStoredSurvey(raw, 0, ProbeCalibration{}, plain);
    EXPECT_NEAR(zero.inclination, 30.0, 0.02);
    EXPECT_NEAR(zero.azimuth, 120.0, 0.02);
    // Format 0 with empty coefficients cannot compute: the zeros stay.
    const SurveyRecord none = depth::ComputeStoredSurvey(raw, 0, ProbeCalibration{}, CalibrationCoefficients{});
    EXPECT_EQ(none.inclination, 0.0f);
    EXPECT_EQ(none.gt, 0.0f);
}

// Fills column 1 and columns 3 to 19, leaving 0 and 2 empty as in a computed survey's row.
depth::ProbeMemoryCells Cells(std::u16string number, std::u16string other = u"")
{
    depth::ProbeMemoryCells cells;
    cells[1] = std::move(number);
    for (std::size_t c = 3; c < cells.size(); ++c)
        cells[c] = other;
    return cells;
}

TEST(ProbeMemoryFile, WritesEveryCellCountedAndReadsThemBack)
{
    // Cells of any UTF-16 units, a lone surrogate too, come back unit for unit.
    const std::vector<depth::ProbeMemoryCells> rows = {Cells(u"    1", u"30.00"), Cells(u"    2", u"时间\xD800"),
                                                       Cells(u"")};
    const Bytes bytes = depth::WriteProbeMemoryTable(rows);
    // The file is a 4-byte row count followed by the cells, each with a 4-byte count of UTF-16
    // units and then two bytes per unit.
    std::size_t expected = 4;
    for (const auto& row : rows)
        for (const auto& cell : row)
            expected += 4 + 2 * cell.size();
    EXPECT_EQ(bytes.size(), expected);
    const depth::ProbeMemoryRead read = depth::ReadProbeMemoryTable(bytes);
    EXPECT_FALSE(read.damaged);
    EXPECT_EQ(read.rows, rows);

    // One row, empty but for column 1: 94 bytes, back byte for byte.
    Bytes one = {1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0x20, 0, 0x20, 0, 0x20, 0, 0x20, 0, 0x31, 0};
    // The 22 bytes written out are the row count, column 0's zero count, and column 1's count of 5
    // with its five units. The zeros added are the counts of the other 18 empty cells: 22 + 18 * 4
    // = 94.
    one.resize(94, 0);
    const depth::ProbeMemoryRead fixture = depth::ReadProbeMemoryTable(one);
    ASSERT_FALSE(fixture.damaged);
    ASSERT_EQ(fixture.rows.size(), 1u);
    EXPECT_EQ(fixture.rows[0][1], u"    1");
    EXPECT_EQ(depth::WriteProbeMemoryTable(fixture.rows), one);
    EXPECT_EQ(depth::WriteProbeMemoryTable({}), (Bytes{0, 0, 0, 0}));
}

TEST(ProbeMemoryFile, ADamagedFileGivesTheRowsReadWhole)
{
    const std::vector<depth::ProbeMemoryCells> five(5, Cells(u"    9", u"1.0"));
    Bytes full = depth::WriteProbeMemoryTable(five);
    // The five rows are identical, so the division is exact: 20 counts of 4 bytes, 10 bytes for "
    // 9" and 17 cells of 6 bytes make 192.
    const std::size_t rowBytes = (full.size() - 4) / 5;

    struct Case {
        const char* name;
        Bytes bytes;
        std::size_t rows;
    };
    // Cut at byte 4 + 384 + 96 = 484, halfway through the third row, so two rows are whole.
    Bytes insideThird(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(4 + 2 * rowBytes + rowBytes / 2));
    Bytes hugeCell = depth::WriteProbeMemoryTable(std::vector<depth::ProbeMemoryCells>{Cells(u"1")});
    // Offset 4 is just past the row count. With the very first cell unreadable, no row can be
    // completed.
    platform::StoreI32(hugeCell.data() + 4, std::numeric_limits<int32_t>::max());  // column 0's count
    Bytes negativeCell = hugeCell;
    platform::StoreI32(negativeCell.data() + 4, -2);
    Bytes manyRows = depth::WriteProbeMemoryTable(std::vector<depth::ProbeMemoryCells>{Cells(u"1")});
    // The count promises 2147483647 rows while the bytes hold one. That one must still be
    // returned, so the count cannot be trusted for sizing anything before the bytes are checked.
    platform::StoreI32(manyRows.data(), std::numeric_limits<int32_t>::max());
    const Case cases[] = {
        {"ends inside the third row", insideThird, 2},
        {"a cell count past the end", hugeCell, 0},
        {"a negative cell count", negativeCell, 0},
        {"more rows than bytes", manyRows, 1},
        {"a negative row count", Bytes{0xFF, 0xFF, 0xFF, 0xFF}, 0},
        {"shorter than the row count", Bytes{1, 0}, 0},
    };
    // Damage is reported beside the rows rather than instead of them: the flag and error text are
    // set, and the rows finished before the damage remain.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const depth::ProbeMemoryRead read = depth::ReadProbeMemoryTable(c.bytes);
        EXPECT_TRUE(read.damaged);
        EXPECT_FALSE(read.error.empty());
        EXPECT_EQ(read.rows.size(), c.rows);
    }
    EXPECT_EQ(depth::ReadProbeMemoryTable(insideThird).rows[1], five[1]);
}

}  // namespace
