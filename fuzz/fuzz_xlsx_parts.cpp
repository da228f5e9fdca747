// The workbook reader's XML parts on arbitrary text. Byte 0 picks which part the rest of the input
// becomes in a stored (uncompressed) archive whose other parts are fixed and valid: the first
// sheet (0), the shared strings (1) or the styles (2). Random bytes as a whole archive almost
// never get past the zip layer; here every input reaches the XML readers.
#include "read_workbook.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kPackageRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Target="xl/workbook.xml" )"
    R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument"/>)"
    R"(</Relationships>)";

constexpr std::string_view kWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="井深伽马数据" sheetId="1" r:id="rId1"/></sheets></workbook>)";

constexpr std::string_view kWorkbookRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Target="worksheets/sheet1.xml" )"
    R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet"/>)"
    R"(<Relationship Id="rId2" Target="sharedStrings.xml" )"
    R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings"/>)"
    R"(<Relationship Id="rId3" Target="styles.xml" )"
    R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles"/>)"
    R"(</Relationships>)";

// Used when the input is another part: sixteen strings, so that the sheets of real workbooks
// find theirs; one of them in runs.
constexpr std::string_view kSharedStrings =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="16" uniqueCount="16">)"
    R"(<si><t>序号</t></si><si><t>钻进</t></si><si><r><t>a_x000D_</t></r><r><t>b</t></r></si>)"
    R"(<si><t>3</t></si><si><t>4</t></si><si><t>5</t></si><si><t>6</t></si><si><t>7</t></si>)"
    R"(<si><t>8</t></si><si><t>9</t></si><si><t>10</t></si><si><t>11</t></si><si><t>12</t></si>)"
    R"(<si><t>13</t></si><si><t>14</t></si><si><t>15</t></si></sst>)";

// Cell styles 0 general, 1 the custom "0.00", 2 the built-in "0.00".
constexpr std::string_view kStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="0.00"/></numFmts>)"
    R"(<cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="2"/></cellXfs></styleSheet>)";

// Used when the input is another part: every cell kind, the shared strings and the styles.
constexpr std::string_view kSheet =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
    R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>2</v></c><c r="C1" s="1"><v>12.5</v></c></row>)"
    R"(<row r="3"><c r="A3" s="2"><v>0.1</v></c><c r="B3" t="b"><v>1</v></c>)"
    R"(<c r="D3" t="inlineStr"><is><t>it's</t></is></c><c r="E3" t="str"><v>x</v></c></row>)"
    R"(</sheetData></worksheet>)";

uint32_t Crc32(std::span<const uint8_t> bytes)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (const uint8_t b : bytes)
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::span<const uint8_t> Bytes(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A zip archive whose entries are all stored, with one central directory.
class StoredZip {
public:
    void Add(std::string_view name, std::span<const uint8_t> data)
    {
        Entry entry{name, Crc32(data), static_cast<uint32_t>(data.size()), static_cast<uint32_t>(m_out.size())};
        U32(0x04034b50);
        Header(entry);
        U16(0);  // no extra field
        Append(Bytes(name));
        Append(data);
        m_entries.push_back(entry);
    }

    std::vector<uint8_t> Finish()
    {
        const auto directoryAt = static_cast<uint32_t>(m_out.size());
        for (const Entry& entry : m_entries) {
            U32(0x02014b50);
            U16(20);  // made by
            Header(entry);
            U16(0);  // extra field
            U16(0);  // comment
            U16(0);  // disk
            U16(0);  // internal attributes
            U32(0);  // external attributes
            U32(entry.offset);
            Append(Bytes(entry.name));
        }
        const auto directorySize = static_cast<uint32_t>(m_out.size() - directoryAt);
        U32(0x06054b50);
        U16(0);
        U16(0);
        U16(static_cast<uint16_t>(m_entries.size()));
        U16(static_cast<uint16_t>(m_entries.size()));
        U32(directorySize);
        U32(directoryAt);
        U16(0);
        return std::move(m_out);
    }

private:
    struct Entry {
        std::string_view name;
        uint32_t crc;
        uint32_t size;
        uint32_t offset;
    };

    // From "version needed" to the name's length, alike in local and central headers.
    void Header(const Entry& entry)
    {
        U16(20);      // version needed
        U16(0x0800);  // names in UTF-8
        U16(0);       // stored
        U16(0);       // time 00:00
        U16(0x21);    // date 1980-01-01
        U32(entry.crc);
        U32(entry.size);
        U32(entry.size);
        U16(static_cast<uint16_t>(entry.name.size()));
    }
    void U16(uint16_t v) { Append(std::array<uint8_t, 2>{uint8_t(v), uint8_t(v >> 8)}); }
    void U32(uint32_t v)
    {
        Append(std::array<uint8_t, 4>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    }
    void Append(std::span<const uint8_t> bytes) { m_out.insert(m_out.end(), bytes.begin(), bytes.end()); }

    std::vector<uint8_t> m_out;
    std::vector<Entry> m_entries;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::span<const uint8_t> input(data + 1, size - 1);
    const int target = data[0] % 3;
    StoredZip zip;
    zip.Add("_rels/.rels", Bytes(kPackageRels));
    zip.Add("xl/workbook.xml", Bytes(kWorkbook));
    zip.Add("xl/_rels/workbook.xml.rels", Bytes(kWorkbookRels));
    zip.Add("xl/worksheets/sheet1.xml", target == 0 ? input : Bytes(kSheet));
    zip.Add("xl/sharedStrings.xml", target == 1 ? input : Bytes(kSharedStrings));
    zip.Add("xl/styles.xml", target == 2 ? input : Bytes(kStyles));
    ReadWorkbookAndEveryCell(zip.Finish());
    return 0;
}
