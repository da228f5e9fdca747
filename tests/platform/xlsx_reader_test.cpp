/*
 * Builds small xlsx archives in memory or on disk and checks what the platform's reader makes of
 * them: the shown text of cells, the refusals with their error texts, and the number formatting.
 * WorkbookParts supplies the parts of a valid one-sheet workbook, a test swaps some of them
 * through Replace, and MakeZip turns the result into bytes for ReadXlsxBytes or a file. Whole
 * reads are flattened by Texts and streamed reads by CollectedRows into the same "row:column=text"
 * strings, so the two can be compared directly. Rows and columns in those strings count from 0,
 * while the XML counts rows from 1.
 */
#include "platform/xlsx_reader.h"

#include "child_process.h"
#include "crafted_workbook.h"
#include "special_files.h"
#include "test_environment.h"

#include <zip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace platform;
namespace fs = std::filesystem;
using Parts = std::vector<std::pair<std::string, std::string>>;

// A zip holding the given parts, deflated, as bytes.
std::vector<uint8_t> MakeZip(const Parts& parts)
{
    const fs::path path = testenv::FreshDir("xlsx-zip") / "book.xlsx";
    int code = 0;
    // ZIP_TRUNCATE discards an archive already at the path, so the result holds nothing but the
    // given parts.
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    EXPECT_NE(zip, nullptr);
    // EXPECT_NE only records the failure, so this return keeps the null handle out of the calls
    // below.
    if (!zip)
        return {};
    for (const auto& [name, content] : parts) {
        // The last argument 0 leaves the buffer with the caller, and libzip reads it only when the
        // archive is closed. The loop therefore binds by reference: a copied pair would be gone by
        // then, and zip_close would read freed memory.
        zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
        EXPECT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
    }
    // Compression and writing happen here, so the file can be read back only after this call.
    EXPECT_EQ(zip_close(zip), 0);
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string SheetXml(const std::string& sheetData)
{
    // The pageMargins element gives the reader something to pass over after the rows.
    // AnInflationBombIsRefused cuts this text at "</sheetData>", so that tag has to stay in this
    // exact form.
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><worksheet xmlns=")" + kMain +
           R"("><sheetData>)" + sheetData + "</sheetData><pageMargins/></worksheet>";
}

// The parts of a one-sheet workbook; callers replace or add parts.
Parts WorkbookParts(const std::string& sheetData, const std::string& sharedStrings = {},
                    const std::string& styles = {}, const std::string& sheetName = "S")
{
    // The order matters at the end: MissingOptionalPartsAndFolderRelativeTargets drops the last
    // two entries to remove the shared strings and styles. The relationship targets cover both
    // forms, "worksheets/sheet1.xml" relative to the xl folder and "/xl/sharedStrings.xml" from
    // the root of the package.
    Parts parts = {
        {"[Content_Types].xml", R"(<?xml version="1.0"?><Types/>)"},
        {"_rels/.rels",
         R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type=")" + kRel + R"(/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
        {"xl/workbook.xml", R"(<?xml version="1.0"?><workbook xmlns=")" + kMain + R"(" xmlns:r=")" + kRel +
                                R"("><sheets><sheet name=")" + sheetName +
                                R"(" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type=")" + kRel + R"(/worksheet" Target="worksheets/sheet1.xml"/>)"
         R"(<Relationship Id="rId2" Type=")" + kRel + R"(/sharedStrings" Target="/xl/sharedStrings.xml"/>)"
         R"(<Relationship Id="rId3" Type=")" + kRel + R"(/styles" Target="styles.xml"/></Relationships>)"},
        {"xl/worksheets/sheet1.xml", SheetXml(sheetData)},
        {"xl/sharedStrings.xml", R"(<?xml version="1.0"?><sst xmlns=")" + kMain + R"(">)" + sharedStrings + "</sst>"},
        {"xl/styles.xml", R"(<?xml version="1.0"?><styleSheet xmlns=")" + kMain + R"(">)" + styles + "</styleSheet>"},
    };
    return parts;
}

void Replace(Parts& parts, const std::string& name, const std::string& content)
{
    // A name that matches no part changes nothing and reports nothing, so a misspelt name leaves
    // the valid workbook in place. A new part has to be appended to the vector instead.
    for (auto& part : parts)
        if (part.first == name)
            part.second = content;
}

// Column letters of a 1-based column number: 1 -> "A", 28 -> "AB".
std::string ColumnName(uint64_t column)
{
    std::string name;
    // There is no digit for zero in column letters, hence the minus one in both steps. For 28, 27
    // % 26 = 1 gives "B" and 27 / 26 = 1 remains; then 0 % 26 gives "A" in front and 0 / 26 ends
    // the loop. Column 0 would give an empty name.
    while (column > 0) {
        name.insert(name.begin(), static_cast<char>('A' + (column - 1) % 26));
        column = (column - 1) / 26;
    }
    return name;
}

// Flattens a sheet to one list of strings per kept row. The row index and column go into each
// string, so a skipped row or cell shows up as a gap in the numbers: the XML cell C1 becomes
// "0:2=...".
std::vector<std::vector<std::string>> Texts(const XlsxWorkbook& book, const XlsxSheet& sheet)
{
    std::vector<std::vector<std::string>> out;
    for (const auto& row : sheet.rows) {
        std::vector<std::string> texts;
        for (const auto& cell : row.cells)
            texts.push_back(std::to_string(row.index) + ":" + std::to_string(cell.column) + "=" +
                            XlsxCellText(book, cell));
        out.push_back(std::move(texts));
    }
    return out;
}

TEST(XlsxReader, ReadsEveryCellKindWithItsShownText)
{
    // A cell's s attribute counts the xf elements of cellXfs alone. The xf under cellStyleXfs is
    // there to catch a reader that counts it as well: s="1" would then land on format 0 and A3
    // would show 12.5 instead of 12.500. Of the two custom codes, "0.000" fixes the decimals,
    // while "#,##0.00" is not a plain fixed format and leaves 1234.5 as it is.
    const std::string styles =
        R"(<numFmts count="2"><numFmt numFmtId="164" formatCode="0.000"/><numFmt numFmtId="165" formatCode="#,##0.00"/></numFmts>)"
        R"(<cellStyleXfs count="1"><xf numFmtId="2"/></cellStyleXfs>)"
        R"(<cellXfs count="5"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="2"/><xf numFmtId="165"/><xf numFmtId="1"/></cellXfs>)";
    // String 1 joins its rich text runs and leaves out the phonetic one. In string 2, _x000D_
    // becomes a carriage return and _x005F_ an underscore; the "_x0041_" this produces must not be
    // decoded a second time into "A". The empty <si/> still takes up index 3, which G4 refers to.
    const std::string shared =
        R"(<si><t>伽马</t></si>)"
        R"(<si><r><rPr><b/></rPr><t xml:space="preserve">it's </t></r><r><t>&lt;rich&gt;</t></r><rPh><t>PHONETIC</t></rPh></si>)"
        R"(<si><t>a_x000D_b_x005F_x0041_</t></si>)"
        R"(<si/>)";
    // In row 3 the cells without a reference take the column after the one before, so s="99" ends
    // up in column 6 and, having no such style, prints plainly. J3 has a style but no value and is
    // dropped. C4 shows the stored value, not its formula; the second "=" in "3:2==SUM(A1)"
    // belongs to that value.
    const std::string cells =
        R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1" t="s"><v>1</v></c><c r="D1" t="s"><v>2</v></c></row>)"
        R"(<row r="3" spans="1:9"><c r="A3" s="1"><v>12.5</v></c><c s="2"><v>12.5</v></c><c s="3"><v>1234.5</v></c>)"
        R"(<c s="4"><v>2.0</v></c><c><v>0.1</v></c><c><v>1E+300</v></c><c s="99"><v>-7</v></c>)"
        R"(<c r="J3" s="1"/></row>)"
        R"(<row r="4"><c r="B4" t="inlineStr"><is><t>inline 文本</t></is></c><c r="C4" t="str"><f>A1</f><v>=SUM(A1)</v></c>)"
        R"(<c r="D4" t="b"><v>1</v></c><c r="E4" t="b"><v>0</v></c><c r="F4" t="e"><v>#DIV/0!</v></c><c r="G4" t="s"><v>3</v></c></row>)"
        R"(<row r="5"><c r="A5" s="1"/></row>)";
    std::string error;
    const auto book = ReadXlsxBytes(MakeZip(WorkbookParts(cells, shared, styles, "井深伽马数据")), &error);
    ASSERT_TRUE(book) << error;
    ASSERT_EQ(book->sheets.size(), 1u);
    EXPECT_EQ(book->sheets[0].name, "井深伽马数据");
    // Row 5 holds only a formatted empty cell: not a used row.
    const std::vector<std::vector<std::string>> expected = {
        {"0:0=伽马", "0:2=it's <rich>", "0:3=a\rb_x0041_"},
        {"2:0=12.500", "2:1=12.50", "2:2=1234.5", "2:3=2", "2:4=0.1", "2:5=1e+300", "2:6=-7"},
        {"3:1=inline 文本", "3:2==SUM(A1)", "3:3=TRUE", "3:4=FALSE", "3:5=#DIV/0!", "3:6="},
    };
    EXPECT_EQ(Texts(*book, book->sheets[0]), expected);
}

TEST(XlsxReader, MissingOptionalPartsAndFolderRelativeTargets)
{
    // No styles and no shared strings; the sheet's target climbs out of a folder and back.
    Parts parts = WorkbookParts(R"(<row><c><v>5</v></c><c t="inlineStr"><is><t>x</t></is></c></row>)");
    // Removes sharedStrings.xml and styles.xml, the last two entries of WorkbookParts.
    parts.erase(parts.end() - 2, parts.end());
    // The target is resolved against the xl folder: "./other/../worksheets/sheet1.xml" comes to
    // xl/worksheets/sheet1.xml, although no part lies under "other". The new list also drops the
    // relationships of the two removed parts.
    Replace(parts, "xl/_rels/workbook.xml.rels",
            R"(<Relationships><Relationship Id="rId1" Type=")" + kRel +
                R"(/worksheet" Target="./other/../worksheets/sheet1.xml"/></Relationships>)");
    std::string error;
    const auto book = ReadXlsxBytes(MakeZip(parts), &error);
    ASSERT_TRUE(book) << error;
    // Neither the row nor its cells carry a reference, so both count from the start: row 0,
    // columns 0 and 1.
    EXPECT_EQ(Texts(*book, book->sheets[0]), (std::vector<std::vector<std::string>>{{"0:0=5", "0:1=x"}}));
}

TEST(XlsxReader, HostileOrBrokenWorkbooksAreRefusedWithAReason)
{
    // Fully expanded, &lol3; is 4 x 5 x 5 = 100 times "lol", or 300 characters, far below the size
    // limits in this test. The refusal therefore has to come from the DOCTYPE itself and not from
    // the amount of text.
    const std::string laughs =
        R"(<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol"><!ENTITY lol1 "&lol;&lol;&lol;&lol;&lol;">)"
        R"(<!ENTITY lol2 "&lol1;&lol1;&lol1;&lol1;&lol1;"><!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;">]>)"
        R"(<worksheet><sheetData><row><c t="inlineStr"><is><t>&lol3;</t></is></c></row></sheetData></worksheet>)";
    // The expected reason is the DOCTYPE, so the outcome does not depend on whether the named file
    // exists or can be read.
    const std::string external =
        R"(<?xml version="1.0"?><!DOCTYPE sst [<!ENTITY x SYSTEM "file:///etc/passwd">]><sst><si><t>&x;</t></si></sst>)";
    // 3 MiB of spaces, three times the part limit set below, which deflate to very little in the
    // archive.
    const std::string padding(3 << 20, ' ');

    struct Case {
        const char* name;
        Parts parts;
        std::string expected;  // part of the error text
    };
    // Several inputs sit just past a boundary: XFE is column 24 x 676 + 6 x 26 + 5 = 16385, one
    // more than a sheet has, and row 1048577 is one past 2^20. The row of twenty nines does not
    // fit in 64 bits, so a parser that let it wrap could take it for a valid row. Shared string 1
    // is asked for where only index 0 exists.
    std::vector<Case> cases = {
        {"column 10^7", WorkbookParts(R"(<row r="1"><c r=")" + ColumnName(10'000'000) + R"(1"><v>1</v></c></row>)"),
         "outside the sheet's limits"},
        {"column XFE", WorkbookParts(R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)"), "outside the sheet's limits"},
        {"row beyond the sheet", WorkbookParts(R"(<row r="1048577"><c><v>1</v></c></row>)"), "row number"},
        {"reference beyond the sheet", WorkbookParts(R"(<row r="1"><c r="A99999999999999999999"><v>1</v></c></row>)"),
         "outside the sheet's limits"},
        {"cell in another row", WorkbookParts(R"(<row r="2"><c r="A3"><v>1</v></c></row>)"), "outside its row"},
        {"rows out of order", WorkbookParts(R"(<row r="5"><c><v>1</v></c></row><row r="2"><c><v>1</v></c></row>)"),
         "rows out of order"},
        {"cells out of order", WorkbookParts(R"(<row r="1"><c r="C1"><v>1</v></c><c r="B1"><v>1</v></c></row>)"),
         "cells out of order"},
        {"shared string out of range", WorkbookParts(R"(<row><c t="s"><v>1</v></c></row>)", "<si><t>a</t></si>"),
         "shared string index"},
        {"number that is none", WorkbookParts(R"(<row><c><v>12abc</v></c></row>)"), "holds no number"},
        {"nested entity expansion", WorkbookParts(""), "DOCTYPE"},
        {"external entity", WorkbookParts(""), "DOCTYPE"},
        {"sheet inflating past the cap", WorkbookParts("<row><c><v>1</v></c></row>" + padding + "<row/>"),
         "size limit"},
        {"string longer than the cap", WorkbookParts(R"(<row><c t="inlineStr"><is><t>)" + std::string(40000, 'x') +
                                                     "</t></is></c></row>"),
         "longer than"},
        {"sheet without its part", WorkbookParts(""), "has no part"},
        {"unclosed element", WorkbookParts(""), "xl/worksheets/sheet1.xml"},
        {"row inside a row", WorkbookParts(R"(<row r="1"><row r="2"><c><v>1</v></c></row></row>)"), "a row inside a row"},
        {"row inside a cell", WorkbookParts(R"(<row r="1"><c><row r="2"/></c></row>)"), "a row inside a cell"},
        {"cell inside a cell", WorkbookParts(R"(<row r="1"><c r="A1"><c r="B1"><v>1</v></c></c></row>)"),
         "a cell inside a cell"},
        {"cell inside a value", WorkbookParts(R"(<row r="1"><c r="A1"><v><c r="B1"/></v></c></row>)"),
         "a cell inside a cell"},
    };
    // These replacements address the cases by position, so a case inserted before "unclosed
    // element" shifts them onto the wrong workbooks. New cases belong at the end, or the indexes
    // must move along.
    Replace(cases[9].parts, "xl/worksheets/sheet1.xml", laughs);
    Replace(cases[10].parts, "xl/sharedStrings.xml", external);
    // With no relationships left, the sheet's rId1 leads nowhere, even though the sheet part is
    // still in the archive.
    Replace(cases[13].parts, "xl/_rels/workbook.xml.rels", "<Relationships/>");
    Replace(cases[14].parts, "xl/worksheets/sheet1.xml", "<worksheet><sheetData><row><c><v>1</v></c>");

    XlsxLimits limits;
    // Lowered to 1 MiB so that the 3 MiB padding crosses it. The 40000-character string stays well
    // below, so that case meets the limit on string length and not this one.
    limits.maxPartBytes = 1 << 20;
    for (const auto& c : cases) {
        std::string error;
        const auto book = ReadXlsxBytes(MakeZip(c.parts), &error, limits);
        EXPECT_FALSE(book) << c.name;
        // Checking the reason as well as the refusal keeps a case from passing because of some
        // other fault in its workbook.
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
    }
}

TEST(XlsxReader, BrokenArchivesAndTheArchiveCaps)
{
    const auto good = MakeZip(WorkbookParts(R"(<row><c><v>1</v></c></row>)"));
    std::string error;
    ASSERT_TRUE(ReadXlsxBytes(good, &error)) << error;

    // A zip keeps its central directory at the end, so cutting off the second half removes the
    // index of the entries.
    const std::vector<uint8_t> half(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    EXPECT_FALSE(ReadXlsxBytes(half, &error));
    EXPECT_FALSE(error.empty());

    const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p'};
    EXPECT_FALSE(ReadXlsxBytes(text, &error));
    EXPECT_FALSE(ReadXlsxBytes({}, &error));

    XlsxLimits few;
    // The good workbook has seven parts.
    few.maxEntries = 3;
    EXPECT_FALSE(ReadXlsxBytes(good, &error, few));
    EXPECT_NE(error.find("entries"), std::string::npos) << error;

    XlsxLimits small;
    // One byte less than the archive, the tightest limit that must still refuse it.
    small.maxFileBytes = good.size() - 1;
    EXPECT_FALSE(ReadXlsxBytes(good, &error, small));

    XlsxLimits total;
    total.maxTotalBytes = 200;  // the parts together are larger
    EXPECT_FALSE(ReadXlsxBytes(good, &error, total));
    EXPECT_NE(error.find("size limit"), std::string::npos) << error;

    XlsxLimits cells;
    cells.maxCells = 2;
    EXPECT_FALSE(ReadXlsxBytes(MakeZip(WorkbookParts(R"(<row><c><v>1</v></c><c><v>2</v></c><c><v>3</v></c></row>)")),
                               &error, cells));
    EXPECT_NE(error.find("cells"), std::string::npos) << error;

    // The same archive from a file; a missing file is an error, not a crash.
    const fs::path path = testenv::FreshDir("xlsx-file") / "b.xlsx";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before ReadXlsxFile opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(good.data()),
                                                static_cast<std::streamsize>(good.size()));
    EXPECT_TRUE(ReadXlsxFile(path, &error)) << error;
    EXPECT_FALSE(ReadXlsxFile(path.parent_path() / "none.xlsx", &error));
    // The parent path is a folder that exists, which must be refused just like a missing file.
    EXPECT_FALSE(ReadXlsxFile(path.parent_path(), &error));
}

// The rows of a streamed sheet as "row:column=text", and whether the sheet was found.
struct CollectedRows : XlsxRowSink {
    uint64_t Row(uint32_t index, std::span<const XlsxCellView> cells) override
    {
        // The texts are copied into strings owned by the sink before the call returns, so rows
        // never refers to the reader's views afterwards.
        std::vector<std::string> texts;
        for (const XlsxCellView& cell : cells) {
            // The string starts out filled so that AssignXlsxCellText has to replace it. A cell
            // kind that left it alone or appended to it would show "stale" in the comparison.
            std::string text = "stale";
            AssignXlsxCellText(cell, text);
            texts.push_back(std::to_string(index) + ":" + std::to_string(cell.column) + "=" + text);
        }
        rows.push_back(std::move(texts));
        return 0;
    }
    std::vector<std::vector<std::string>> rows;
};

// Two worksheets around a chart sheet: streaming either gives the rows the whole read keeps of
// it (inline texts in row after row, so one row's text must not show in the next), whatever the
// case of the name asked for; every sheet still counts against the workbook's limits and a fault
// in a sheet that is not streamed refuses the stream with the whole read's reason.
TEST(XlsxReader, AStreamedSheetGivesTheRowsTheWholeReadKeeps)
{
    // The long text in row 1 is followed by shorter ones, so leftovers from a reused buffer would
    // be visible. Row 2 is absent, and row 3 starts at B and skips C, so the indexes must come
    // from the references and not from counting.
    const std::string first =
        R"(<row r="1"><c t="s"><v>0</v></c><c t="inlineStr"><is><t>long inline text of row one</t></is></c></row>)"
        R"(<row r="3"><c r="B3" t="inlineStr"><is><t>x_x000D_</t></is></c><c r="D3" s="1"><v>2.5</v></c></row>)"
        R"(<row r="4"><c t="b"><v>1</v></c><c t="str"><v>short</v></c><c t="inlineStr"><is><t>伽马</t></is></c></row>)";
    const std::string second = R"(<row><c t="inlineStr"><is><t>other</t></is></c><c><v>7</v></c></row>)";
    Parts parts = WorkbookParts(first, "<si><t>shared</t></si>",
                                R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="2"/></cellXfs>)");
    // The chart sheet stands between the two worksheets. Its relationship names a part that is not
    // in the archive, so the reads succeed only if they pass over it by its type without opening
    // it.
    Replace(parts, "xl/workbook.xml",
            R"(<workbook xmlns=")" + kMain + R"(" xmlns:r=")" + kRel + R"("><sheets><sheet name="Data" r:id="rId1"/>)"
            R"(<sheet name="Chart" r:id="rId4"/><sheet name="Zwei" r:id="rId5"/></sheets></workbook>)");
    Replace(parts, "xl/_rels/workbook.xml.rels",
            R"(<Relationships><Relationship Id="rId1" Type=")" + kRel + R"(/worksheet" Target="worksheets/sheet1.xml"/>)"
            R"(<Relationship Id="rId2" Type=")" + kRel + R"(/sharedStrings" Target="sharedStrings.xml"/>)"
            R"(<Relationship Id="rId3" Type=")" + kRel + R"(/styles" Target="styles.xml"/>)"
            R"(<Relationship Id="rId4" Type=")" + kRel + R"(/chartsheet" Target="chartsheets/sheet1.xml"/>)"
            R"(<Relationship Id="rId5" Type=")" + kRel + R"(/worksheet" Target="worksheets/sheet2.xml"/></Relationships>)");
    // Replace cannot add a part, so the second worksheet is appended.
    parts.emplace_back("xl/worksheets/sheet2.xml", SheetXml(second));
    const fs::path path = testenv::FreshDir("xlsx-stream") / "book.xlsx";
    // Each call overwrites the same file, which lets the reads further down see the changed
    // workbook under the same path.
    const auto write = [&path](const Parts& content) {
        const std::vector<uint8_t> bytes = MakeZip(content);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    };
    write(parts);

    std::string error;
    const auto book = ReadXlsxFile(path, &error);
    ASSERT_TRUE(book) << error;
    ASSERT_EQ(book->sheets.size(), 2u);
    // The number is the position among the sheets kept by the whole read. The chart sheet is not
    // kept, so "Zwei" is at 1 although it comes third in the workbook. Both names differ in case
    // from the stored ones.
    const std::pair<const char*, std::size_t> streams[] = {{"data", 0}, {"ZWEI", 1}};
    for (const auto& [name, kept] : streams) {
        CollectedRows sink;
        bool found = false;
        EXPECT_TRUE(StreamXlsxSheet(path, name, sink, found, &error)) << error;
        EXPECT_TRUE(found) << name;
        EXPECT_EQ(sink.rows, Texts(*book, book->sheets[kept])) << name;
    }
    // Sheet row 3 is the second row kept, hence position 1 with index 2 in its texts. Style 1 has
    // number format 2, which prints 2.5 with two decimals.
    EXPECT_EQ(Texts(*book, book->sheets[0])[1], (std::vector<std::string>{"2:1=x\r", "2:3=2.50"}));
    for (const char* name : {"Chart", "Nowhere"}) {
        CollectedRows sink;
        // Starts as true so that the call has to clear it. A name without a worksheet is no error:
        // the stream returns true and reports the absence through found alone.
        bool found = true;
        EXPECT_TRUE(StreamXlsxSheet(path, name, sink, found, &error)) << error;
        EXPECT_FALSE(found) << name;
        EXPECT_TRUE(sink.rows.empty()) << name;
    }

    // Nine cells and six strings in all: the shared one, four in "Data" and one in "Zwei". Streaming
    // "Zwei" passes a limit of eight cells or five strings only when "Data" is not counted.
    const std::pair<std::size_t XlsxLimits::*, std::size_t> caps[] = {{&XlsxLimits::maxCells, 8},
                                                                       {&XlsxLimits::maxStrings, 5}};
    for (const auto& [limit, most] : caps) {
        XlsxLimits limits;
        limits.*limit = most;
        std::string whole;
        std::string streamed;
        EXPECT_FALSE(ReadXlsxFile(path, &whole, limits));
        CollectedRows sink;
        bool found = false;
        EXPECT_FALSE(StreamXlsxSheet(path, "Zwei", sink, found, &streamed, limits));
        EXPECT_EQ(streamed, whole);
        EXPECT_FALSE(whole.empty());
    }

    // The fault goes into the second worksheet while "Data" is the one streamed below, so the
    // stream can fail only by checking the sheet it does not deliver.
    Replace(parts, "xl/worksheets/sheet2.xml", SheetXml(R"(<row><c t="zz"><v>1</v></c></row>)"));
    write(parts);
    std::string whole;
    EXPECT_FALSE(ReadXlsxFile(path, &whole));
    CollectedRows sink;
    bool found = false;
    EXPECT_FALSE(StreamXlsxSheet(path, "Data", sink, found, &error));
    EXPECT_EQ(error, whole);
    EXPECT_NE(error.find("sheet2.xml line 1: an unknown cell type zz"), std::string::npos) << error;
}

TEST(XlsxReader, FixedDecimalFormatsAndNumberTexts)
{
    // A count comes back only for "0" alone or "0." followed by 1 to 30 zeros; anything else gives
    // -1, including 31 zeros, a bare "0." and a second leading zero.
    const std::vector<std::pair<std::string, int>> formats = {
        {"0", 0}, {"0.0", 1}, {"0.00", 2}, {"0." + std::string(30, '0'), 30}, {"0." + std::string(31, '0'), -1},
        {"0.", -1}, {"General", -1}, {"#,##0.00", -1}, {"0.00%", -1}, {"0.00E+00", -1}, {"00.00", -1}, {"", -1},
    };
    for (const auto& [code, decimals] : formats)
        EXPECT_EQ(FixedDecimalsOfFormat(code), decimals) << code;

    struct NumberCase {
        double value;
        int decimals;
        const char* text;
    };
    // With -1 decimals the text is the shortest that reads back as the same double: 5.0 gives "5",
    // while 0.30000000000000004 needs all its digits to stay distinct from 0.3.
    const NumberCase numbers[] = {
        {12.5, 2, "12.50"}, {0.1, -1, "0.1"}, {0.0, 0, "0"}, {1e300, -1, "1e+300"},
        {0.30000000000000004, -1, "0.30000000000000004"}, {-1234.5, 1, "-1234.5"}, {5.0, -1, "5"},
        {1e-7, -1, "1e-07"}, {123456789.0, 3, "123456789.000"},
    };
    for (const auto& n : numbers)
        EXPECT_EQ(FormatXlsxNumber(n.value, n.decimals), n.text) << n.text;
}

// A fixed-decimals number prints as to_chars prints it: ties and values just off them, negative
// values that round to zero, large and tiny ones, and a sweep of values near what tables hold.
TEST(XlsxReader, FixedDecimalNumbersPrintAsToCharsPrintsThem)
{
    const auto expected = [](double value, int decimals) {
        // The longest text asked for is -1e20 with 17 decimals: a sign, 21 digits, the point and
        // 17 more, 40 characters in all. It fits easily, so the result's error code is not looked
        // at.
        char buffer[512];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
        return std::string(buffer, result.ptr);
    };
    // 0.125, 0.375 and 2.5 are exact in binary and so are true ties at some number of decimals.
    // 1.005 is stored slightly below its decimal value and rounds to 1.00 at two decimals, where
    // scaling by 100 first could round it up. -0.001 at two decimals keeps its sign as "-0.00".
    const double values[] = {0.0,   -0.0,   0.125, 0.375,  2.5,   -2.5,    0.005, -0.001, 1.005,  0.045,
                             999.995, 1e-300, 1e14, 1e15,  1e16,  -1e20,   0x1p50, 123456789.0, 1000.1, 0.1};
    for (const double value : values)
        for (int decimals = 0; decimals <= 17; ++decimals)
            EXPECT_EQ(FormatXlsxNumber(value, decimals), expected(value, decimals)) << value << " " << decimals;
    // The fixed seed makes each run test the same values, so a failure can be repeated. The
    // unsigned multiplication wraps by definition.
    uint64_t state = 12345;
    for (int i = 0; i < 200000; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Takes the top four bits, giving 0 to 15 decimals.
        const int decimals = static_cast<int>((state >> 60) % 16);
        // The upper 31 bits minus 2^30 give a whole number from -2^30 to 2^30 - 1, so the tenths
        // reach about 107 million either way.
        const double tenths = static_cast<double>(static_cast<int64_t>(state >> 33) - (int64_t{1} << 30)) / 10.0;
        // Odd rounds use the tenths as they are. Even rounds divide by 100 and pass through float,
        // which gives doubles carrying float's rounding error, close to a short decimal but seldom
        // equal to it.
        const double value = i % 2 ? tenths : static_cast<double>(static_cast<float>(tenths / 100.0));
        // ASSERT stops at the first mismatch, where EXPECT could print up to 200000 of them.
        ASSERT_EQ(FormatXlsxNumber(value, decimals), expected(value, decimals)) << value << " " << decimals;
    }
}

}  // namespace

// A workbook of about 1 MB whose sheet inflates past what any sheet within the row and cell
// limits needs is refused while it inflates, with its reason.
TEST(XlsxReader, AnInflationBombIsRefused)
{
    const XlsxLimits limits;
    // Keeps the sheet up to and including the opening sheetData tag, so the filler goes where the
    // rows would be.
    const std::string head = SheetXml("").substr(0, SheetXml("").find("</sheetData>"));
    const std::string tail = "</sheetData></worksheet>";
    // Taking off the lengths of head and tail makes the whole part 64 MiB larger than the limit,
    // since the repeated unit is one byte. The reader thus has to stop well before the part ends.
    testenv::RepeatedPart sheet{head, " ", limits.maxPartBytes + (64u << 20) - head.size() - tail.size(), tail};
    const fs::path path = testenv::FreshDir("xlsx-bomb") / "bomb.xlsx";
    {
        Parts parts = WorkbookParts("");
        int code = 0;
        // The archive is built here and not by MakeZip because the sheet is generated piece by
        // piece instead of being held in memory.
        zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        ASSERT_NE(zip, nullptr);
        for (const auto& [name, content] : parts) {
            // libzip calls the function while closing the archive, so sheet is declared outside
            // this block and must live until zip_close returns. The sheet text from WorkbookParts
            // goes unused.
            zip_source_t* source = name == "xl/worksheets/sheet1.xml"
                                       ? zip_source_function(zip, testenv::ReadRepeatedPart, &sheet)
                                       : zip_source_buffer(zip, content.data(), content.size(), 0);
            ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
        }
        ASSERT_EQ(zip_close(zip), 0);
    }
    // Confirms that the archive really is small, so the refusal concerns the inflated size and not
    // the size of the file.
    EXPECT_LT(fs::file_size(path), 1100u * 1024u);
    std::string error;
    EXPECT_FALSE(ReadXlsxFile(path, &error));
    EXPECT_NE(error.find("xl/worksheets/sheet1.xml: inflates beyond the size limit"), std::string::npos) << error;
    // The import streams the sheet and refuses it the same way.
    CollectedRows sink;
    bool found = false;
    // This overload reports the fault as values next to the text: the kind, the limit that was hit
    // and its number, which the checks below compare with the default limits.
    XlsxError streamed;
    EXPECT_FALSE(StreamXlsxSheet(path, "S", sink, found, streamed));
    EXPECT_EQ(streamed.text, error);
    EXPECT_EQ(streamed.fault, XlsxFault::TooLarge);
    EXPECT_EQ(streamed.limit, XlsxLimit::InflatedBytes);
    EXPECT_EQ(streamed.limitValue, limits.maxPartBytes);
}

// What is not a regular file in a workbook's place is refused at once, as one that cannot be
// opened: the file is opened once, by the opener that never waits on a FIFO, and the archive
// reads that descriptor.
TEST(XlsxReader, WhatIsNotARegularFileIsRefusedAtOnce)
{
    // Working inside the folder allows a relative path, so the expected message is the same
    // wherever the test folder lies.
    const testenv::ScopedCurrentDir cwd(testenv::FreshDir("xlsx-special"));
    const fs::path path = "book.xlsx";
    for (const testenv::SpecialFile kind : testenv::kSpecialFiles) {
        ASSERT_TRUE(testenv::MakeSpecialFile(path, kind));
        SCOPED_TRACE(testenv::SpecialFileName(kind));
        // The reads run in a child so that an open that blocks, as on a FIFO without a writer,
        // ends as a missing text here and does not hang the test program.
        const std::optional<std::string> text = testenv::TextFromChild([&] {
            XlsxError whole;
            XlsxError streamed;
            CollectedRows sink;
            bool found = false;
            // The stream is tried only when the whole read has failed. If either succeeds, or the
            // two errors differ, the child answers "read", which cannot match the expected
            // message.
            const bool read = ReadXlsxFile(path, whole).has_value() || StreamXlsxSheet(path, "S", sink, found, streamed);
            if (read || whole.fault != XlsxFault::CannotOpen || streamed.text != whole.text)
                return std::string("read");
            return whole.text;
        });
        ASSERT_TRUE(text) << "did not return";
        EXPECT_EQ(*text, "book.xlsx is not a regular file");
    }
}
