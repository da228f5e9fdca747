// "Save/PrintSet.ini": its 64 lines byte for byte, reading short and odd files, the opening
// rules (range, scale, Depth logged, Scale text) and Chinese texts in code page 936.

#include "curves/printing/print_settings_file.h"

#include "test_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace curves;

namespace {

// Only the numbers are set; every text stays empty, the interval included. This lets the tests
// tell a text that was read from one that was never touched.
GammaPrintSettingsRecord StartValues()
{
    GammaPrintSettingsRecord s;
    s.range = 300;
    s.scale = 500;
    return s;
}

}  // namespace

TEST(PrintSettingsFile, EmptySettingsWriteExactlyTheirNumbersAndSixtyEmptyLines)
{
    const fs::path path = testenv::FreshDir("print-set") / "PrintSet.ini";
    ASSERT_EQ(WritePrintSettings(path, StartValues()), LineWriteResult::Written);
    std::string expected = "300\r\n0\r\n500\r\n0\r\n";
    for (int i = 0; i < 60; ++i)
        expected += "\r\n";
    EXPECT_EQ(testenv::FileText(path), expected);
    // The number lines take 5 + 3 + 5 + 3 = 16 bytes and the 60 empty lines two bytes each: 16 +
    // 120 = 136.
    EXPECT_EQ(expected.size(), 136u);
}

TEST(PrintSettingsFile, LinesGoInFileOrderAndReadBack)
{
    GammaPrintSettingsRecord s = StartValues();
    s.range = 1000;
    s.xAxis = 1;
    s.scale = 200;
    s.yAxis = 1;
    const auto texts = PrintTextsInFileOrder(s);
    // Each text gets the number of its line, counted from 1. The four number lines come first, so
    // index 0 becomes "t5" and index 59 "t64".
    for (std::size_t t = 0; t < texts.size(); ++t) {
        std::string text = "t";
        text += std::to_string(t + 5);
        *texts[t] = text;
    }
    const std::vector<std::string> lines = PrintSettingsLines(s);
    ASSERT_EQ(lines.size(), 64u);
    EXPECT_EQ(lines[0], "1000");
    EXPECT_EQ(lines[1], "1");
    EXPECT_EQ(lines[2], "200");
    EXPECT_EQ(lines[3], "1");
    // Company first in the file, Well first in the record; tables row by row.
    EXPECT_EQ(s.company, "t5");
    EXPECT_EQ(s.well, "t6");
    EXPECT_EQ(s.country, "t10");
    EXPECT_EQ(s.depthLogged, "t19");
    EXPECT_EQ(s.spudDate, "t26");
    // A table row takes three lines, so the second hole size is three lines after the first: t27,
    // then t30. Six rows end at t44, and the casing table runs from t45 to t62 in the same way.
    EXPECT_EQ(s.holeSize[0], "t27");
    EXPECT_EQ(s.holeTo[0], "t29");
    EXPECT_EQ(s.holeSize[1], "t30");
    EXPECT_EQ(s.casingSize[0], "t45");
    EXPECT_EQ(s.casingTo[5], "t62");
    EXPECT_EQ(s.probeNumber, "t63");
    EXPECT_EQ(s.interval, "t64");

    const fs::path path = testenv::FreshDir("print-set-order") / "PrintSet.ini";
    ASSERT_EQ(WritePrintSettings(path, s), LineWriteResult::Written);
    GammaPrintSettingsRecord back;
    ASSERT_TRUE(ReadPrintSettings(path, back));
    // Comparing the lines covers all 64 values at once.
    EXPECT_EQ(PrintSettingsLines(back), lines);
}

TEST(PrintSettingsFile, ShortFilesAndOddNumbers)
{
    // Ten lines: the numbers, Company to Country; every other text empty and the interval 0.1000.
    GammaPrintSettingsRecord s = StartValues();
    // Both texts are filled beforehand to show that missing lines overwrite: the geologist is
    // cleared and the interval goes back to 0.1000 instead of keeping 0.5.
    s.geologist = "old";
    s.interval = "0.5";
    ApplyPrintSettingsLines({"150", "1", "100", "0", "C", "W", "F", "L", "R", "N"}, s);
    EXPECT_EQ(s.range, 150.0f);
    EXPECT_EQ(s.xAxis, 1);
    EXPECT_EQ(s.scale, 100.0f);
    EXPECT_EQ(s.yAxis, 0);
    EXPECT_EQ(s.company, "C");
    EXPECT_EQ(s.country, "N");
    EXPECT_EQ(s.geologist, "");
    EXPECT_EQ(s.interval, "0.1000");

    // Empty number lines keep the numbers; axes keep the integer part.
    GammaPrintSettingsRecord kept = StartValues();
    kept.xAxis = 1;
    // The empty axis line must keep the 1 set above, and "1.9" is cut to 1, not rounded to 2.
    ApplyPrintSettingsLines({"", "", "", "1.9"}, kept);
    EXPECT_EQ(kept.range, 300.0f);
    EXPECT_EQ(kept.xAxis, 1);
    EXPECT_EQ(kept.yAxis, 1);

    // 250 is no range and 1000 no scale.
    GammaPrintSettingsRecord odd = StartValues();
    ApplyPrintSettingsLines({"250", "0", "1000", "0"}, odd);
    // Applying the lines does not check the numbers against the lists; this separate step replaces
    // 250 with 300 and 1000 with 500.
    ValidateRangeAndScale(odd);
    EXPECT_EQ(odd.range, 300.0f);
    EXPECT_EQ(odd.scale, 500.0f);

    // A huge axis line reads 0 instead of overflowing.
    GammaPrintSettingsRecord huge = StartValues();
    // 1e300 is beyond a float and 1e20 beyond an int; both read as 0, as does the negative one.
    ApplyPrintSettingsLines({"1e300", "1e20", "", "-1e20"}, huge);
    EXPECT_EQ(huge.range, 0.0f);
    EXPECT_EQ(huge.xAxis, 0);
    EXPECT_EQ(huge.yAxis, 0);
}

TEST(PrintSettingsFile, ChineseTextsInCodePage936)
{
    const fs::path path = testenv::FreshDir("print-set-gbk") / "PrintSet.ini";
    GammaPrintSettingsRecord s = StartValues();
    s.company = "中油测井";
    // CR and LF are each replaced by one blank, hence the two blanks read back below.
    s.well = "line\r\nbreak";
    ASSERT_EQ(WritePrintSettings(path, s), LineWriteResult::Written);
    const auto bytes = testenv::ReadFileBytes(path);
    const std::vector<uint8_t> company = {0xD6, 0xD0, 0xD3, 0xCD, 0xB2, 0xE2, 0xBE, 0xAE, '\r', '\n'};
    const std::string head = "300\r\n0\r\n500\r\n0\r\n";
    ASSERT_GE(bytes.size(), head.size() + company.size());
    EXPECT_TRUE(std::equal(company.begin(), company.end(), bytes.begin() + static_cast<long>(head.size())));
    GammaPrintSettingsRecord back;
    ASSERT_TRUE(ReadPrintSettings(path, back));
    EXPECT_EQ(back.company, "中油测井");
    // A line break inside a text is written as blanks, so no later line shifts.
    EXPECT_EQ(back.well, "line  break");
    // The interval was written as an empty line, and reading turns that into the default.
    EXPECT_EQ(back.interval, "0.1000");

    s.rig = "😀";
    // Code page 936 has no form for this character. The write is refused before the file is
    // touched, so the earlier bytes stay as they were.
    EXPECT_EQ(WritePrintSettings(path, s), LineWriteResult::NotEncodable);
    EXPECT_EQ(testenv::ReadFileBytes(path), bytes);
}

TEST(PrintSettingsFile, TextsTheDialogFillsIn)
{
    EXPECT_EQ(DepthLoggedText("", ""), "m To m");
    EXPECT_EQ(DepthLoggedText("100.00", "250.00"), "100.00m To 250.00m");
    EXPECT_EQ(ScaleText(100), "1 : 100");
    EXPECT_EQ(ScaleText(500), "1 : 500");
    EXPECT_EQ(PrintRangeIndex(150), 1);
    // -1 marks a value that is not in the list, the same number a combo box uses for no selection.
    EXPECT_EQ(PrintRangeIndex(250), -1);
    EXPECT_EQ(PrintScaleIndex(200), 1);
    GammaPrintSettingsRecord untouched = StartValues();
    EXPECT_FALSE(ReadPrintSettings(testenv::FreshDir("print-set-none") / "PrintSet.ini", untouched));
    // A missing file leaves the record alone: even the interval gets no default.
    EXPECT_EQ(untouched.interval, "");
}
