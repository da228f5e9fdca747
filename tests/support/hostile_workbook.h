#pragma once
// Hostile workbooks by family, each sized from a read's budget to land just past what it bounds:
// nesting, one long token of each kind, many small strings, long sheet names, numbers printed
// with thirty decimals, many relationships, many attribute names (the parser's own memory), rows
// a sink keeps, empty cells past the elements a read may meet, and long texts beyond the table
// (which a read must not hold at all). The sheet
// of each is named and as wide as the table it is aimed at.

#include "crafted_workbook.h"
#include "platform/xlsx_reader.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testenv {

struct HostileLayout {
    std::string sheet;
    std::size_t columns = 0;
    uint64_t budget = 0;  // the read's maxHeldBytes
    uint64_t elements = 0;  // the read's maxElements
};

struct HostileFamily {
    const char* name;
    // What refuses it (None: it reads, holding little).
    platform::XlsxLimit limit;
    // What refuses it when the workbook is kept whole.
    platform::XlsxLimit wholeLimit;
    std::function<CraftedParts(const HostileLayout&)> make;
};

inline std::string Repeated(std::size_t count, const std::string& unit)
{
    std::string out;
    out.reserve(count * unit.size());
    for (std::size_t i = 0; i < count; ++i)
        out += unit;
    return out;
}

// The header row of the table's columns, then rows.
inline CraftedParts HostileSheet(const HostileLayout& layout, RepeatedPart rows)
{
    CraftedParts parts;
    parts.sheet = layout.sheet;
    rows.head = "<row>" + Repeated(layout.columns, R"(<c t="inlineStr"><is><t>h</t></is></c>)") + "</row>" + rows.head;
    parts.rows = std::move(rows);
    return parts;
}

// A data row of the table's columns holding `cell`, after the header.
inline CraftedParts HostileRows(const HostileLayout& layout, const std::string& cell, uint64_t rows,
                                const std::string& beyond = {})
{
    return HostileSheet(layout, {"", "<row>" + Repeated(layout.columns, cell) + beyond + "</row>", rows, ""});
}

// One unfinished token of kMaxXmlTokenBytes and a little more, after `opening`.
inline CraftedParts LongToken(const HostileLayout& layout, const std::string& opening, const std::string& closing)
{
    return HostileSheet(layout, {"<row><c>" + opening, "a", platform::kMaxXmlTokenBytes + 64, closing + "</c></row>"});
}

inline std::vector<HostileFamily> HostileFamilies()
{
    using platform::XlsxLimit;
    // A printed number of thirty decimals: 340 characters, a heap block of 352 bytes.
    const std::string huge = R"(<c s="1"><v>1e308</v></c>)";
    return {
        {"nesting", XlsxLimit::Nesting, XlsxLimit::Nesting,
         [](const HostileLayout& layout) {
             return HostileSheet(layout, {R"(<row><c t="inlineStr"><is><t>)", "<x>", 1'000'000, ""});
         }},
        {"long-element-name", XlsxLimit::TokenBytes, XlsxLimit::TokenBytes,
         [](const HostileLayout& layout) { return LongToken(layout, "<v", "/>"); }},
        {"long-attribute-value", XlsxLimit::TokenBytes, XlsxLimit::TokenBytes,
         [](const HostileLayout& layout) { return LongToken(layout, R"(<v x=")", R"("/>)"); }},
        {"long-comment", XlsxLimit::TokenBytes, XlsxLimit::TokenBytes,
         [](const HostileLayout& layout) { return LongToken(layout, "<!--", "-->"); }},
        {"long-instruction", XlsxLimit::TokenBytes, XlsxLimit::TokenBytes,
         [](const HostileLayout& layout) { return LongToken(layout, "<?pi ", "?>"); }},
        {"long-cdata", XlsxLimit::TokenBytes, XlsxLimit::TokenBytes,
         [](const HostileLayout& layout) { return LongToken(layout, "<![CDATA[", "]]>"); }},
        {"long-reference", XlsxLimit::TokenBytes, XlsxLimit::TokenBytes,
         [](const HostileLayout& layout) { return LongToken(layout, "<v>&", ";</v>"); }},
        {"long-text", XlsxLimit::StringLength, XlsxLimit::StringLength,
         [](const HostileLayout& layout) {
             return HostileSheet(layout, {R"(<row><c t="inlineStr"><is><t>)", "a", 40000, "</t></is></c></row>"});
         }},
        {"many-small-strings", XlsxLimit::HeldBytes, XlsxLimit::HeldBytes,
         [](const HostileLayout& layout) {
             // Sixteen characters and their span each: past the budget well before the string limit.
             CraftedParts parts = HostileSheet(layout, {R"(<row><c t="s"><v>0</v></c></row>)", "", 0, ""});
             parts.strings = RepeatedPart{"", "<si><t>abcdefghijklmnop</t></si>", layout.budget / 28 + 1000, ""};
             return parts;
         }},
        {"long-sheet-names", XlsxLimit::HeldBytes, XlsxLimit::HeldBytes,
         [](const HostileLayout& layout) {
             // Each name is held as read, again case-folded, and in the set of names: a few of
             // 60,000 characters; their part numbers differ, so the names do too.
             CraftedParts parts = HostileRows(layout, "<c><v>1</v></c>", 1);
             const uint64_t names = layout.budget / (3 * 60000) + 2;
             std::string sheets;
             for (uint64_t i = 0; i < names && i < 1000; ++i)
                 sheets += R"(<sheet name=")" + std::to_string(i) + std::string(60000, 'n') + R"(" sheetId="2" r:id="r9"/>)";
             parts.moreSheets = RepeatedPart{sheets, "", 0, ""};
             return parts;
         }},
        {"thirty-decimals", XlsxLimit::HeldBytes, XlsxLimit::HeldBytes,
         [huge](const HostileLayout& layout) {
             CraftedParts parts = HostileRows(layout, huge, layout.budget / (layout.columns * 352) + 16);
             parts.styles = RepeatedPart{R"(<numFmts><numFmt numFmtId="164" formatCode="0.)" + std::string(30, '0') +
                                             R"("/></numFmts><cellXfs><xf numFmtId="0"/><xf numFmtId="164"/></cellXfs>)",
                                         "", 0, ""};
             return parts;
         }},
        {"many-relationships", XlsxLimit::HeldBytes, XlsxLimit::HeldBytes,
         [](const HostileLayout& layout) {
             // Ids must differ for the map to grow: each relationship's id is its position.
             CraftedParts parts = HostileRows(layout, "<c><v>1</v></c>", 1);
             const std::string target(2000, 't');
             const uint64_t count = std::min<uint64_t>(layout.budget / 2000 + 100, 99000);
             std::string rels;
             for (uint64_t i = 0; i < count; ++i)
                 rels += R"(<Relationship Id="x)" + std::to_string(i) + R"(" Type="t" Target=")" + target + R"("/>)";
             parts.relationships = RepeatedPart{rels, "", 0, ""};
             return parts;
         }},
        {"many-attribute-names", XlsxLimit::HeldBytes, XlsxLimit::HeldBytes,
         [](const HostileLayout& layout) {
             // The parser keeps every attribute name it has seen for the rest of the part.
             std::string names;
             const uint64_t count = layout.budget / 40 + 1000;
             for (uint64_t i = 0; i < count; ++i)
                 names += "<x a" + std::to_string(i) + R"(=""/>)";
             return HostileSheet(layout, {"<row>" + names + "<c><v>1</v></c></row>", "", 0, ""});
         }},
        {"rows-kept", XlsxLimit::HeldBytes, XlsxLimit::HeldBytes,
         [](const HostileLayout& layout) {
             // Each row kept costs its cells (a workbook kept whole) or its texts' objects (a
             // sink's rows), however short they are.
             return HostileRows(layout, "<c><v>1</v></c>", layout.budget / (layout.columns * 24 + 32) + 16);
         }},
        {"many-empty-cells", XlsxLimit::Elements, XlsxLimit::Elements,
         [](const HostileLayout& layout) {
             // Cells that hold nothing cost the parser's time all the same.
             return HostileSheet(layout, {"", "<row>" + Repeated(1000, "<c/>") + "</row>", layout.elements / 1000 + 1, ""});
         }},
        {"texts-beyond-the-table", XlsxLimit::None, XlsxLimit::HeldBytes,
         [](const HostileLayout& layout) {
             // Rows each of more long texts, in columns past the table, than the budget: never
             // held by a read for the table's rows (a workbook kept whole holds them all).
             const std::string text = R"(<c t="inlineStr"><is><t>)" + std::string(30000, 'b') + "</t></is></c>";
             return HostileRows(layout, "<c><v>1.5</v></c>", 3, Repeated(layout.budget / 30000 + 8, text));
         }},
    };
}

}  // namespace testenv
