#pragma once
// Workbooks no writer makes, for the reader's limits: a part is made as libzip reads it (a head,
// one unit repeated, a tail), so an archive whose parts inflate to gigabytes is written without
// ever holding them, and stays a few kilobytes or megabytes on disk.

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace testenv {

struct RepeatedPart {
    RepeatedPart() = default;
    RepeatedPart(std::string h, std::string u, uint64_t n, std::string t)
        : head(std::move(h)), unit(std::move(u)), count(n), tail(std::move(t))
    {
    }

    std::string head;
    std::string unit;
    uint64_t count = 0;
    std::string tail;
    uint64_t at = 0;  // where libzip reads
    std::string block;  // the unit repeated, copied from in large runs

    uint64_t Size() const { return head.size() + unit.size() * count + tail.size(); }
};

inline void FillRepeated(RepeatedPart& part, uint64_t at, char* out, uint64_t n)
{
    if (part.block.empty() && !part.unit.empty())
        while (part.block.size() < (64u << 10))
            part.block += part.unit;
    const uint64_t unitsEnd = part.head.size() + part.unit.size() * part.count;
    while (n > 0) {
        uint64_t run = 0;
        if (at < part.head.size()) {
            run = std::min(n, part.head.size() - at);
            std::memcpy(out, part.head.data() + at, run);
        } else if (at < unitsEnd) {
            const uint64_t offset = (at - part.head.size()) % part.block.size();
            run = std::min({n, part.block.size() - offset, unitsEnd - at});
            std::memcpy(out, part.block.data() + offset, run);
        } else {
            run = std::min(n, part.Size() - at);
            std::memcpy(out, part.tail.data() + (at - unitsEnd), run);
        }
        out += run;
        at += run;
        n -= run;
    }
}

inline zip_int64_t ReadRepeatedPart(void* data, void* out, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* part = static_cast<RepeatedPart*>(data);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        part->at = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const uint64_t n = std::min<uint64_t>(length, part->Size() - part->at);
        FillRepeated(*part, part->at, static_cast<char*>(out), n);
        part->at += n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(out);
        zip_stat_init(st);
        st->size = part->Size();
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        std::memset(out, 0, 2 * sizeof(int));
        return 2 * sizeof(int);
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

// An archive of the parts, each given whole or made as it is read (the fastest deflate: the
// repeated parts are large and alike). Throws when libzip cannot write it.
inline void WriteArchive(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& parts,
                         std::vector<std::pair<std::string, RepeatedPart*>> repeated = {})
{
    const auto fail = [&path](const std::string& why) { throw std::runtime_error(path.string() + ": " + why); };
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip)
        fail("cannot make the archive");
    for (const auto& [name, content] : parts)
        if (zip_file_add(zip, name.c_str(), zip_source_buffer(zip, content.data(), content.size(), 0), ZIP_FL_OVERWRITE) < 0)
            fail(zip_strerror(zip));
    for (const auto& [name, part] : repeated) {
        const zip_int64_t index =
            zip_file_add(zip, name.c_str(), zip_source_function(zip, ReadRepeatedPart, part), ZIP_FL_OVERWRITE);
        if (index < 0)
            fail(zip_strerror(zip));
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
    }
    if (zip_close(zip) != 0) {
        const std::string why = zip_strerror(zip);
        zip_discard(zip);
        fail(why);
    }
}

// The parts of a one-sheet workbook; each repeated one is the content of its part's root.
struct CraftedParts {
    std::string sheet = "S";
    RepeatedPart rows;                           // inside <sheetData>
    std::optional<RepeatedPart> strings;         // inside <sst>
    std::optional<RepeatedPart> styles;          // inside <styleSheet>
    std::optional<RepeatedPart> moreSheets;      // after the sheet's own entry inside <sheets>
    std::optional<RepeatedPart> relationships;   // after the workbook's own relationships
};

inline std::filesystem::path WriteCraftedBook(const std::filesystem::path& path, CraftedParts parts)
{
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    std::string bookRels =
        R"(<Relationships><Relationship Id="r1" Type=")" + rel + R"(/worksheet" Target="worksheets/sheet1.xml"/>)";
    if (parts.strings)
        bookRels += R"(<Relationship Id="r2" Type=")" + rel + R"(/sharedStrings" Target="sharedStrings.xml"/>)";
    if (parts.styles)
        bookRels += R"(<Relationship Id="r3" Type=")" + rel + R"(/styles" Target="styles.xml"/>)";
    const std::vector<std::pair<std::string, std::string>> fixed = {
        {"_rels/.rels", R"(<Relationships><Relationship Id="r1" Type=")" + rel +
                            R"(/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
    };
    const auto wrap = [](RepeatedPart& part, const std::string& open, const std::string& close) {
        part.head = open + part.head;
        part.tail += close;
    };
    RepeatedPart book = parts.moreSheets.value_or(RepeatedPart{});
    wrap(book, R"(<workbook xmlns=")" + main + R"(" xmlns:r=")" + rel + R"("><sheets><sheet name=")" + parts.sheet +
                   R"(" sheetId="1" r:id="r1"/>)",
         "</sheets></workbook>");
    RepeatedPart rels = parts.relationships.value_or(RepeatedPart{});
    wrap(rels, bookRels, "</Relationships>");
    wrap(parts.rows, R"(<worksheet xmlns=")" + main + R"("><sheetData>)", "</sheetData></worksheet>");
    std::vector<std::pair<std::string, RepeatedPart*>> repeated = {{"xl/workbook.xml", &book},
                                                                    {"xl/_rels/workbook.xml.rels", &rels},
                                                                    {"xl/worksheets/sheet1.xml", &parts.rows}};
    if (parts.strings) {
        wrap(*parts.strings, R"(<sst xmlns=")" + main + R"(">)", "</sst>");
        repeated.emplace_back("xl/sharedStrings.xml", &*parts.strings);
    }
    if (parts.styles) {
        wrap(*parts.styles, R"(<styleSheet xmlns=")" + main + R"(">)", "</styleSheet>");
        repeated.emplace_back("xl/styles.xml", &*parts.styles);
    }
    WriteArchive(path, fixed, repeated);
    return path;
}

// A one-sheet workbook named `sheet`: the rows of its sheet data are rows.head, then rows.unit
// rows.count times, then rows.tail; the shared strings likewise (no part when strings is null).
inline std::filesystem::path CraftedWorkbook(const std::filesystem::path& path, const std::string& sheet,
                                             RepeatedPart rows, RepeatedPart* strings = nullptr)
{
    CraftedParts parts;
    parts.sheet = sheet;
    parts.rows = std::move(rows);
    if (strings)
        parts.strings = *strings;
    return WriteCraftedBook(path, std::move(parts));
}

}  // namespace testenv
