/*
 * Runs the LAS exporter on small gamma tables held in memory and checks the bytes on disk, the
 * status returned and the prompts shown. Rows of cell texts go through TableOf, whose callback
 * hands the exporter one cell at a time, and the settings start from GoldenSettings with a few
 * fields changed. The written file is then cut into lines and sections, so one test can pin the
 * whole file while the others name only the parts they vary. The failure tests also look at the
 * folder afterwards, because a refused or broken export must leave the earlier file as it was.
 */
#include "curves/exports/las_export.h"

#include "child_process.h"
#include "file_size_limit.h"
#include "las_file_check.h"
#include "scripted_prompts.h"
#include "test_environment.h"

#include "platform/file_error_text.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace fs = std::filesystem;
using curves::LasColumn;
using curves::LasExportStatus;
using curves::LasSettings;

namespace {

// One gamma table row as its cells read.
struct Row {
    // The order here is not that of the file, where the exporter writes gamma, up, right, down,
    // left. An empty text stands for a cell without a value.
    std::string md, tvd, gamma, up, down, left, right;
};

// A row with a total gamma only.
Row GammaRow(std::string md, std::string gamma, std::string tvd = "")
{
    // The vertical depth comes last and may be left out, which keeps the row out of a TVD export.
    return {std::move(md), std::move(tvd), std::move(gamma), "", "", "", ""};
}

// The table keeps a reference to `rows`, not a copy, so the vector must outlive every use of the
// table. A temporary passed here would be gone by the time the exporter asks for a cell.
curves::LasTable TableOf(const std::vector<Row>& rows)
{
    curves::LasTable table;
    table.rows = rows.size();
    table.cell = [&rows](std::size_t row, LasColumn column, std::string& text) {
        // at() throws for an index past the end, so an exporter reading beyond table.rows would
        // fail the test instead of picking up stray memory.
        const Row& r = rows.at(row);
        switch (column) {
        case LasColumn::MeasuredDepth: text = r.md; break;
        case LasColumn::VerticalDepth: text = r.tvd; break;
        case LasColumn::Gamma: text = r.gamma; break;
        case LasColumn::Upper: text = r.up; break;
        case LasColumn::Lower: text = r.down; break;
        case LasColumn::Left: text = r.left; break;
        case LasColumn::Right: text = r.right; break;
        }
    };
    return table;
}

// The curve boxes and the depth axis stay at the defaults of LasSettings, which the golden file
// shows to be every curve over measured depth.
LasSettings GoldenSettings()
{
    LasSettings settings;
    settings.company = "C1";
    settings.well = "W-1";
    settings.field = "F1";
    settings.location = "L1";
    settings.country = "CN";
    // The interval is text, as typed. It reaches the STEP line only when a single depth row is
    // exported; with more rows the depths decide.
    settings.interval = "0.1000";
    // Only the day is written, as 2020-03-31 on the DATE line; the time of day is dropped.
    settings.date = platform::MakeDateTime({2020, 3, 31, 14, 5, 6});
    return settings;
}

// The first row's left side is 5.5, a value below the limit of 6, so it comes out as -999.25 just
// like the empty low side next to it. The second row has an empty high side instead, which puts
// the null value in another column.
const std::vector<Row> kGoldenRows = {
    {"100.00", "", "56.8", "40.1", "", "5.5", "70.2"},
    {"100.10", "", "57.0", "", "38.2", "60.0", "12.5"},
};

// Header texts are padded with blanks, while two comment lines and the curve descriptions hold
// tabs, so re-indenting this literal would break the comparison. SRVC repeats the company, and UWI
// has no setting behind it and stays blank.
const char* const kGolden =
    "~VERSION INFORMATION SECTION\r\n"
    "VERS.                                    2.0    :CWLS LOG ASCII STANDARD - VERSION 2.0\r\n"
    "WRAP.                                     NO    :One Line per Depth step\r\n"
    "#-------------------------------------------------------------------------------------\r\n"
    "~WELL INFORMATION SECTION\r\n"
    "#MNEM              .UNIT       Value/Name\t\t\t\t:Description\r\n"
    "#----\t\t\t\t-----\t\t----------\t\t\t\t------------\r\n"
    "STRT               .M           100.00                  :Start Depth\r\n"
    "STOP               .M           100.10                  :Stop Depth\r\n"
    "STEP               .M           0.1000                  :Step\r\n"
    "NULL               .            -999.25                 :Null Value\r\n"
    "COMP               .            C1                      :Company\r\n"
    "WELL               .            W-1                     :Well\r\n"
    "FLD                .            F1                      :Field\r\n"
    "LOC                .            L1                      :Location\r\n"
    "CTRY               .            CN                      :Country\r\n"
    "SRVC               .            C1                      :Service Company\r\n"
    "DATE               .            2020-03-31              :Log Date\r\n"
    "UWI                .                                    :Unique Well ID\r\n"
    "~CURVE INFORMATION SECTION\r\n"
    "#MNEM              .UNIT       :Curves Description\r\n"
    "#----              -----       -------------------\r\n"
    "DEPT               .M           :1\tMeasured Depth\r\n"
    "MG1                .API         :2\tGAMMA RAY\r\n"
    "GITIMG1            .API         :3\tHigh side Gamma\r\n"
    "GITIMG4            .API         :4\tRight side Gamma\r\n"
    "GITIMG3            .API         :5\tLow side Gamma\r\n"
    "GITIMG2            .API         :6\tLeft side Gamma\r\n"
    "~A\r\n"
    "100.00        56.8        40.1        70.2     -999.25     -999.25\r\n"
    "100.10        57.0     -999.25        12.5        38.2        60.0\r\n";

// The file's lines without their CR LF.
std::vector<std::string> FileLines(const fs::path& path)
{
    std::vector<std::string> lines;
    const std::string text = testenv::FileText(path);
    // The loop ends once `start` reaches the size, so a file that closes with CR LF yields no
    // empty last line.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        // For a last line without CR LF `end` is npos, and the huge length is clipped to the end
        // of the text, so the line is still returned whole.
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 2;
    }
    return lines;
}

// The lines after the first one equal to `from` and before the first one starting with `until`.
std::vector<std::string> LinesBetween(const std::vector<std::string>& lines, const std::string& from,
                                      const std::string& until)
{
    std::vector<std::string> out;
    bool inside = false;
    for (const std::string& line : lines) {
        // The end is tested before the line is stored, and only from inside the section, so the
        // closing line is left out and an earlier match is ignored. An empty `until` never stops
        // the loop and takes everything to the end of the file.
        if (inside && !until.empty() && line.rfind(until, 0) == 0)
            break;
        if (inside)
            out.push_back(line);
        // Updated last, so the line equal to `from` opens the section without being part of the
        // result.
        inside = inside || line == from;
    }
    return out;
}

// The DEPT line is still the first entry of the result; callers that want only the chosen curves
// skip it.
std::vector<std::string> CurveLines(const std::vector<std::string>& lines)
{
    std::vector<std::string> curves = LinesBetween(lines, "~CURVE INFORMATION SECTION", "~A");
    return std::vector<std::string>(curves.begin() + 2, curves.end());  // after the two comment lines
}

// The blank added to the mnemonic stops a longer name with the same start from matching. The
// search covers the whole file, so it finds the DEPT line of the curve section too. A missing line
// gives an empty text, which fails the caller's comparison.
std::string WellLine(const std::vector<std::string>& lines, const std::string& mnemonic)
{
    for (const std::string& line : lines)
        if (line.rfind(mnemonic + " ", 0) == 0)
            return line;
    return {};
}

}  // namespace

TEST(LasExport, GoldenFileByteForByte)
{
    const auto dir = testenv::FreshDir("las");
    const auto path = dir / "golden.las";
    const auto table = TableOf(kGoldenRows);
    const curves::LasExportResult result = curves::ExportLasFile(path, GoldenSettings(), table);
    ASSERT_EQ(result.status, LasExportStatus::Written) << result.error;
    const std::string text = testenv::FileText(path);
    EXPECT_EQ(text, kGolden);
    // The header takes 1662 bytes and each of the two rows 68: six for the depth, five fields of
    // twelve, and CR LF.
    EXPECT_EQ(text.size(), 1798u);
    // Twenty-nine lines up to and including ~A, then one for each row.
    EXPECT_EQ(FileLines(path).size(), 31u);
    // The export must leave nothing else beside its target, such as a partly written copy.
    EXPECT_EQ(testenv::FolderNames(dir), std::vector<std::string>{"golden.las"});
    lascheck::ExpectSoundLasFile(path);

    // The well items las-js reads are the dialog's texts.
    const lascheck::Reading reading = lascheck::ReadWithLasJs(path);
    ASSERT_EQ(reading.failure, "");
    const std::map<std::string, std::string> well = {
        {"STRT", "100.00"}, {"STOP", "100.10"}, {"STEP", "0.1000"}, {"NULL", "-999.25"},
        {"COMP", "C1"},     {"WELL", "W-1"},    {"FLD", "F1"},      {"LOC", "L1"},
        {"CTRY", "CN"},     {"SRVC", "C1"},     {"DATE", "2020-03-31"}, {"UWI", ""},
    };
    EXPECT_EQ(reading.well, well);
    // Data values come back as numbers, so 100.00 reads as 100 and 57.0 as 57, whereas the well
    // items above keep their text, as STEP does with 0.1000.
    EXPECT_EQ(reading.rows, (std::vector<std::vector<std::string>>{{"100", "56.8", "40.1", "70.2", "-999.25", "-999.25"},
                                                                   {"100.1", "57", "-999.25", "12.5", "38.2", "60"}}));
}

TEST(LasExport, CasesTable)
{
    struct Case {
        const char* name;
        std::function<void(LasSettings&)> settings;
        // A row is exported only if its depth starts with a number: "" and "abc" are dropped,
        // 100.1x is written as 100.10 and 100 as 100.00, while -3.5 keeps its single decimal. STRT
        // and STOP are the first and last rows kept, not the lowest and highest, so that case runs
        // from 100.00 to -3.5.
        std::vector<Row> rows;
        std::vector<std::string> curves;  // the ~C lines after DEPT's
        std::vector<std::string> data;    // the ~A lines
        // Only the lines listed are checked. The TVD case also looks up DEPT here, because the
        // curve comparison skips that line and would miss its changed description.
        std::map<std::string, std::string> well;  // whole ~W lines by mnemonic
    };
    const auto onlyGamma = [](LasSettings& s) { s.highLow = s.leftRight = false; };
    // The number after the colon is the position among the curves written, with DEPT as 1, so
    // later curves move up when one is switched off.
    const std::string mg1 = "MG1                .API         :2\tGAMMA RAY";
    // All seven cells differ, so a column taken from the wrong side shows up in the data line.
    const Row full = {"100.00", "99.00", "56.8", "40.1", "41.2", "42.3", "43.4"};
    // In the value cases a number is right-aligned in twelve columns and must leave a blank in
    // front: 12345678.12 has eleven characters and fits, 123456789.12 has twelve and becomes
    // -999.25. A magnitude below 6 becomes -999.25 too, without rounding first, so 5.9999999999 is
    // dropped and -7.5 stays. A plain number keeps its text, while 12abc, 1e3 and a number with a
    // leading blank are written from their value with two decimals: 12.00, 1000.00 and 56.80.
    const std::vector<Case> cases = {
        {"L/R Gm and Gamma", [](LasSettings& s) { s.highLow = false; },
         {full},
         {"MG1                .API         :2\tGAMMA RAY", "GITIMG4            .API         :3\tRight side Gamma",
          "GITIMG2            .API         :4\tLeft side Gamma"},
         {"100.00        56.8        43.4        42.3"},
         {}},
        {"only Gamma", onlyGamma, {full}, {mg1}, {"100.00        56.8"}, {}},
        {"no curve box", [](LasSettings& s) { s.gamma = s.highLow = s.leftRight = false; }, {full},
         {}, {"100.00"}, {}},
        {"Gamma unchecked", [](LasSettings& s) { s.gamma = false; },
         {full},
         {"GITIMG1            .API         :2\tHigh side Gamma", "GITIMG4            .API         :3\tRight side Gamma",
          "GITIMG3            .API         :4\tLow side Gamma", "GITIMG2            .API         :5\tLeft side Gamma"},
         {"100.00        40.1        43.4        41.2        42.3"},
         {}},
        {"value fields", onlyGamma,
         {GammaRow("1.00", "5.99"), GammaRow("2.00", "6"), GammaRow("3.00", "-7.5"), GammaRow("4.00", ""), GammaRow("5.00", "abc"),
          GammaRow("6.00", "12abc"), GammaRow("7.00", "123456789.12"), GammaRow("8.00", "12345678.12"), GammaRow("9.00", "-5.99"),
          GammaRow("10.00", " 56.8"), GammaRow("11.00", "1e3"), GammaRow("12.00", "-6"), GammaRow("13.00", "0005.99"),
          GammaRow("14.00", "5.9999999999")},
         {mg1},
         {"1.00     -999.25", "2.00           6", "3.00        -7.5", "4.00     -999.25", "5.00     -999.25",
          "6.00       12.00", "7.00     -999.25", "8.00 12345678.12", "9.00     -999.25", "10.00       56.80",
          "11.00     1000.00", "12.00          -6", "13.00     -999.25", "14.00     -999.25"},
         {}},
        {"depth fields and rows without a depth", onlyGamma,
         {GammaRow("", "50"), GammaRow("100", "50"), GammaRow("abc", "50"), GammaRow("100.1x", "50"), GammaRow("-3.5", "50")},
         {mg1},
         {"100.00          50", "100.10          50", "-3.5          50"},
         {{"STRT", "STRT               .M           100.00                  :Start Depth"},
          {"STOP", "STOP               .M           -3.5                    :Stop Depth"},
          {"STEP", "STEP               .M           0.0000                  :Step"}}},
        {"TVD axis", [](LasSettings& s) { s.yAxis = 1; s.highLow = s.leftRight = false; },
         {GammaRow("100.00", "50"), GammaRow("100.10", "60", "95.00"), GammaRow("100.20", "70", "95.10"), GammaRow("100.30", "80")},
         {mg1},
         {"95.00          60", "95.10          70"},
         {{"STRT", "STRT               .M           95.00                   :Start Depth"},
          {"STOP", "STOP               .M           95.10                   :Stop Depth"},
          {"STEP", "STEP               .M           0.1000                  :Step"},
          {"DEPT", "DEPT               .M           :1\tTrue Vertical Depth"}}},
        {"irregular step", onlyGamma,
         {GammaRow("100.00", "50"), GammaRow("100.10", "50"), GammaRow("100.25", "50")},
         {mg1},
         {"100.00          50", "100.10          50", "100.25          50"},
         {{"STEP", "STEP               .M           0.0000                  :Step"}}},
        {"descending depths", onlyGamma,
         {GammaRow("100.10", "50"), GammaRow("100.00", "50")},
         {mg1},
         {"100.10          50", "100.00          50"},
         {{"STEP", "STEP               .M           -0.1000                 :Step"}}},
        {"one row, interval typed without zeros", [](LasSettings& s) { s.interval = ".25"; s.highLow = s.leftRight = false; },
         {GammaRow("7.00", "50")},
         {mg1},
         {"7.00          50"},
         {{"STEP", "STEP               .M           0.2500                  :Step"}}},
        {"one row, interval that is no number", [](LasSettings& s) { s.interval = "abc"; s.highLow = s.leftRight = false; },
         {GammaRow("7.00", "50")},
         {mg1},
         {"7.00          50"},
         {{"STEP", "STEP               .M           0.0000                  :Step"}}},
        // Evenly spaced rows give their spacing whatever the interval text says.
        {"evenly spaced, interval empty", [](LasSettings& s) { s.interval = ""; s.highLow = s.leftRight = false; },
         {GammaRow("100.00", "50"), GammaRow("100.10", "50"), GammaRow("100.20", "50"), GammaRow("100.30", "50")},
         {mg1},
         {"100.00          50", "100.10          50", "100.20          50", "100.30          50"},
         {{"STEP", "STEP               .M           0.1000                  :Step"}}},
        {"evenly spaced, interval no number", [](LasSettings& s) { s.interval = "abc"; s.highLow = s.leftRight = false; },
         {GammaRow("7.00", "50"), GammaRow("7.10", "50")},
         {mg1},
         {"7.00          50", "7.10          50"},
         {{"STEP", "STEP               .M           0.1000                  :Step"}}},
        {"evenly spaced, another interval", [](LasSettings& s) { s.interval = "0.2500"; s.highLow = s.leftRight = false; },
         {GammaRow("7.00", "50"), GammaRow("7.125", "50"), GammaRow("7.25", "50")},
         {mg1},
         {"7.00          50", "7.125          50", "7.25          50"},
         {{"STEP", "STEP               .M           0.1250                  :Step"}}},
        {"steps within 0.0005 of the spacing", [](LasSettings& s) { s.interval = ""; s.highLow = s.leftRight = false; },
         {GammaRow("10.0000", "50"), GammaRow("10.1004", "50"), GammaRow("10.2000", "50")},
         {mg1},
         {"10.0000          50", "10.1004          50", "10.2000          50"},
         {{"STEP", "STEP               .M           0.1000                  :Step"}}},
        {"a step 0.0006 off the spacing", [](LasSettings& s) { s.interval = "0.1000"; s.highLow = s.leftRight = false; },
         {GammaRow("10.0000", "50"), GammaRow("10.1006", "50"), GammaRow("10.2000", "50")},
         {mg1},
         {"10.0000          50", "10.1006          50", "10.2000          50"},
         {{"STEP", "STEP               .M           0.0000                  :Step"}}},
        {"repeated depth", onlyGamma,
         {GammaRow("7.00", "50"), GammaRow("7.00", "50")},
         {mg1},
         {"7.00          50", "7.00          50"},
         {{"STEP", "STEP               .M           0.0000                  :Step"}}},
        {"header texts", [](LasSettings& s) {
             s.company = "中油测井";
             // The tab turns into a blank and the line break leaves no trace, so a text cannot
             // split its header line in two.
             s.well = "W\t2\r\n";
             // A text over the width is neither cut nor followed by a blank; the colon comes
             // straight after it.
             s.location = "a location longer than the twenty-four bytes";
             s.highLow = s.leftRight = false;
         },
         {GammaRow("7.00", "50")},
         {mg1},
         {"7.00          50"},
         {{"COMP", "COMP               .            中油测井                :Company"},
          {"SRVC", "SRVC               .            中油测井                :Service Company"},
          {"WELL", "WELL               .            W 2                     :Well"},
          {"LOC", "LOC                .            a location longer than the twenty-four bytes:Location"}}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dir = testenv::FreshDir("las");
        const auto path = dir / "case.las";
        // Each case starts from fresh settings, so a box switched off in one case does not carry
        // over to the next.
        LasSettings settings = GoldenSettings();
        c.settings(settings);
        const auto table = TableOf(c.rows);
        const curves::LasExportResult result = curves::ExportLasFile(path, settings, table);
        ASSERT_EQ(result.status, LasExportStatus::Written) << result.error;
        const std::vector<std::string> lines = FileLines(path);
        const std::vector<std::string> curves = CurveLines(lines);
        // Guards the begin() + 1 below, which needs the DEPT line to be there.
        ASSERT_FALSE(curves.empty());
        EXPECT_EQ(std::vector<std::string>(curves.begin() + 1, curves.end()), c.curves);
        EXPECT_EQ(LinesBetween(lines, "~A", ""), c.data);
        // The file holds code page 936 bytes and the expected lines are UTF-8, so each line is
        // converted before it is compared.
        for (const auto& [mnemonic, line] : c.well)
            EXPECT_EQ(platform::GbkToUtf8(WellLine(lines, mnemonic)), line);
        lascheck::ExpectSoundLasFile(path);
    }
}

// The width of 24 counts encoded bytes. Counting the characters would add twenty blanks and put
// the colon at byte 60; counting the twelve UTF-8 bytes would add twelve and put it at 52.
TEST(LasExport, HeaderTextsArePaddedInCodePage936Bytes)
{
    const auto dir = testenv::FreshDir("las");
    const auto path = dir / "gbk.las";
    LasSettings settings = GoldenSettings();
    settings.company = "中油测井";
    const auto table = TableOf(kGoldenRows);
    ASSERT_EQ(curves::ExportLasFile(path, settings, table).status, LasExportStatus::Written);
    // Four characters, eight bytes, sixteen blanks: the description starts at byte 56.
    const std::string comp = WellLine(FileLines(path), "COMP");
    EXPECT_EQ(comp, "COMP               .            \xD6\xD0\xD3\xCD\xB2\xE2\xBE\xAE                :Company");
    EXPECT_EQ(comp.find(":Company"), 56u);
    lascheck::ExpectSoundLasFile(path);
}

TEST(LasExport, RefusalsWriteNothing)
{
    const auto dir = testenv::FreshDir("las");
    const auto path = dir / "kept.las";
    // An older file stands at the target, so a refusal that had already opened it for writing
    // would show as lost content.
    testenv::WriteFileBytes(path, {'o', 'l', 'd'});
    const auto table = TableOf(kGoldenRows);

    // A header text with no GBK form (Thai) is refused before anything is written.
    for (std::string LasSettings::*text :
         {&LasSettings::company, &LasSettings::well, &LasSettings::field, &LasSettings::location, &LasSettings::country}) {
        // A new copy for each field, so exactly one text is unencodable at a time and each of the
        // five is proved to be checked.
        LasSettings settings = GoldenSettings();
        settings.*text = "\u0E01";
        EXPECT_FALSE(curves::LasHeaderEncodable(settings));
        EXPECT_EQ(curves::ExportLasFile(path, settings, table).status, LasExportStatus::NotEncodable);
    }

    // No row with a depth: an empty table, or TVD not computed.
    const std::vector<Row> noRows;
    // Built from a named vector because the table only refers to it.
    const auto empty = TableOf(noRows);
    EXPECT_EQ(curves::ExportLasFile(path, GoldenSettings(), empty).status, LasExportStatus::NoDepthRows);
    LasSettings tvd = GoldenSettings();
    tvd.yAxis = 1;
    // The golden rows have depths, but their vertical depth cells are empty, so on the TVD axis no
    // row is left to write.
    EXPECT_EQ(curves::ExportLasFile(path, tvd, table).status, LasExportStatus::NoDepthRows);
    // Checked once after all seven refusals; one of them writing to the file would be enough to
    // fail it.
    EXPECT_EQ(testenv::FileText(path), "old");
    EXPECT_EQ(testenv::FolderNames(dir), std::vector<std::string>{"kept.las"});

    // A missing folder: the system's reason, nothing created.
    const curves::LasExportResult missing = curves::ExportLasFile(dir / "gone" / "x.las", GoldenSettings(), table);
    EXPECT_EQ(missing.status, LasExportStatus::WriteFailed);
    EXPECT_NE(missing.error.find(std::strerror(ENOENT)), std::string::npos) << missing.error;
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

// The export has to fail after part of the data is out, which a missing folder cannot show. The
// target must then still hold its old bytes.
TEST(LasExport, WriteFailingMidwayKeepsTheOldFile)
{
    const auto dir = testenv::FreshDir("las");
    const auto path = dir / "kept.las";
    std::vector<uint8_t> old(3000, 'o');
    testenv::WriteFileBytes(path, old);

    // Enough rows to pass the 16 kB the child may write.
    std::vector<Row> rows;
    // Each row takes 68 bytes, so 5000 rows make about 340 kB and the limit is met after a little
    // over two hundred of them.
    for (int i = 0; i < 5000; ++i)
        rows.push_back({platform::FormatC("%0.2f", 100.0 + i * 0.1), "", "56.8", "40.1", "41.2", "42.3", "43.4"});
    const auto table = TableOf(rows);
    // The limit applies to a whole process, so it is set in a child and the test itself can go on
    // writing. The child reports through its exit code: 1 for a wrong status, 2 for an error text
    // without the system's reason, 0 when both are right.
    const int code = testenv::ExitCodeInChild([&] {
        testenv::ScopedFileSizeLimit limit(16 * 1024);
        const curves::LasExportResult result = curves::ExportLasFile(path, GoldenSettings(), table);
        if (result.status != LasExportStatus::WriteFailed)
            return 1;
        return result.error.find(std::strerror(EFBIG)) == std::string::npos ? 2 : 0;
    });
    EXPECT_EQ(code, 0);
    // Read back in the parent, from the disk, after the child has ended.
    EXPECT_EQ(testenv::ReadFileBytes(path), old);
    EXPECT_EQ(testenv::FolderNames(dir), std::vector<std::string>{"kept.las"});

    // Without the limit the same table is written whole.
    ASSERT_EQ(curves::ExportLasFile(path, GoldenSettings(), table).status, LasExportStatus::Written);
    EXPECT_EQ(FileLines(path).size(), 29u + rows.size());
    lascheck::ExpectSoundLasFile(path);
}

TEST(LasExport, ProposedName)
{
    // One second before midnight: a date rounded up to the next day would give 20200401 in the
    // name.
    const platform::OleDateTime date = platform::MakeDateTime({2020, 3, 31, 23, 59, 59});
    EXPECT_EQ(curves::LasProposedName("W-1", date, 0), "W-1_20200331_MD");
    EXPECT_EQ(curves::LasProposedName("W-1", date, 1), "W-1_20200331_TVD");
    // Zero means measured depth and other values, 7 among them here, count as TVD.
    EXPECT_EQ(curves::LasProposedName("W-1", date, 7), "W-1_20200331_TVD");
    // A slash would make the name a path into another folder, so it is replaced by an underscore.
    EXPECT_EQ(curves::LasProposedName("A/1", date, 0), "A_1_20200331_MD");
    // An empty well name is accepted and leaves the leading underscore.
    EXPECT_EQ(curves::LasProposedName("", date, 0), "_20200331_MD");
}

TEST(LasExport, ButtonFlowThroughThePrompts)
{
    const auto dir = testenv::FreshDir("las");
    const auto table = TableOf(kGoldenRows);
    // The settings carry W-1 and the request W-0 beside them, so the checks can tell which of the
    // two is used where.
    curves::LasExportRequest request{GoldenSettings(), "W-0"};
    request.settings.yAxis = 0;

    // The Well edited in the dialog is written; the saved one names the file.
    {
        // Each block has its own prompts, so the counts of boxes and file dialogs start at zero.
        testenv::ScopedScriptedPrompts prompts;
        // Both answers are queued before the export runs, which asks for the path first and
        // reports success afterwards.
        prompts->ExpectFile((dir / "W-0_20200331_MD.las").string());
        prompts->ExpectBox(platform::BoxResult::Ok);
        EXPECT_EQ(curves::ExportLas(request, table).status, LasExportStatus::Written);
        ASSERT_EQ(prompts->FileDialogs().size(), 1u);
        const platform::FileDialogRequest& dialog = prompts->FileDialogs()[0].request;
        EXPECT_TRUE(dialog.save);
        EXPECT_EQ(dialog.fileName, "W-0_20200331_MD");
        EXPECT_EQ(dialog.defaultExtension, "las");
        EXPECT_EQ(dialog.filter, "");
        EXPECT_TRUE(dialog.overwritePrompt);
        ASSERT_EQ(prompts->Boxes().size(), 1u);
        EXPECT_EQ(prompts->Boxes()[0].request.text, "保存完毕！");
        EXPECT_EQ(prompts->Boxes()[0].request.caption, "Las保存");
        EXPECT_EQ(prompts->Boxes()[0].request.icon, platform::BoxIcon::Information);
        EXPECT_EQ(testenv::FileText(dir / "W-0_20200331_MD.las"), kGolden);
    }

    // Cancel: nothing written, no box.
    {
        testenv::ScopedScriptedPrompts prompts;
        // An answer without a path stands for the user pressing Cancel.
        prompts->ExpectFile(std::nullopt);
        EXPECT_EQ(curves::ExportLas(request, table).status, LasExportStatus::Cancelled);
        EXPECT_TRUE(prompts->Boxes().empty());
    }

    // No depth rows: the box, no save dialog.
    {
        testenv::ScopedScriptedPrompts prompts;
        prompts->ExpectBox(platform::BoxResult::Ok);
        // A copy, so the blocks that follow still export over measured depth.
        curves::LasExportRequest tvd = request;
        tvd.settings.yAxis = 1;
        EXPECT_EQ(curves::ExportLas(tvd, table).status, LasExportStatus::NoDepthRows);
        // The rows are checked before a path is asked for, so the user does not choose a name for
        // a file that cannot be written.
        EXPECT_TRUE(prompts->FileDialogs().empty());
        ASSERT_EQ(prompts->Boxes().size(), 1u);
        EXPECT_EQ(prompts->Boxes()[0].request.text, "没有可导出的深度数据");
        EXPECT_EQ(prompts->Boxes()[0].request.caption, "Las保存");
    }

    // A folder that is gone: "文件创建失败" with the reason, no success box, no file.
    {
        testenv::ScopedScriptedPrompts prompts;
        prompts->ExpectFile((dir / "gone" / "x.las").string());
        prompts->ExpectBox(platform::BoxResult::Ok);
        EXPECT_EQ(curves::ExportLas(request, table).status, LasExportStatus::WriteFailed);
        ASSERT_EQ(prompts->Boxes().size(), 1u);
        // rfind with position 0 matches only at the start: the fixed text and a line break come
        // first, and the system's reason follows.
        EXPECT_EQ(prompts->Boxes()[0].request.text.rfind("文件创建失败\n", 0), 0u);
        EXPECT_NE(prompts->Boxes()[0].request.text.find(platform::FileErrorReason(ENOENT)), std::string::npos);
        EXPECT_EQ(prompts->Boxes()[0].request.caption, "Las保存");
        EXPECT_FALSE(fs::exists(dir / "gone"));
    }

    // A header text with no GBK form: no prompt at all here; the dialog shows its own box.
    {
        testenv::ScopedScriptedPrompts prompts;
        curves::LasExportRequest bad = request;
        bad.settings.field = "\u0E01";
        EXPECT_EQ(curves::ExportLas(bad, table).status, LasExportStatus::NotEncodable);
        EXPECT_TRUE(prompts->Boxes().empty());
        EXPECT_TRUE(prompts->FileDialogs().empty());
    }
    // Looks back over all the blocks: of the five exports only the first may have left a file.
    EXPECT_EQ(testenv::FolderNames(dir), std::vector<std::string>{"W-0_20200331_MD.las"});
}
