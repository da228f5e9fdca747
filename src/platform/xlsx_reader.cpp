#include "platform/xlsx_reader.h"

#include "platform/file_io.h"
#include "platform/xlsx_part.h"

#include <QString>

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

namespace platform {
namespace {

using xlsx::CheckString;
using xlsx::Attributes;
using xlsx::ParseNumber;
using xlsx::ParseUint;
using xlsx::ReadState;
using xlsx::RichText;
using xlsx::XmlPart;

// "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels"
std::string RelsPathOf(const std::string& part)
{
    const auto slash = part.rfind('/');
    if (slash == std::string::npos)
        return "_rels/" + part + ".rels";
    return part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

// A relationship target taken relative to the folder of its source part ("/..." from the root).
std::string ResolveTarget(const std::string& sourcePart, std::string_view target)
{
    std::string joined;
    if (!target.empty() && target.front() == '/') {
        joined = target.substr(1);
    } else {
        const auto slash = sourcePart.rfind('/');
        joined = (slash == std::string::npos ? std::string() : sourcePart.substr(0, slash + 1)) + std::string(target);
    }
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= joined.size()) {
        const auto end = std::min(joined.find('/', start), joined.size());
        const std::string segment = joined.substr(start, end - start);
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& segment : segments) {
        if (!out.empty())
            out += '/';
        out += segment;
    }
    return out;
}

bool EndsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

struct Relationship {
    std::string type;
    std::string target;  // resolved part name
};
using Relationships = std::map<std::string, Relationship, std::less<>>;

class RelationshipsPart : public XmlPart {
public:
    RelationshipsPart(ReadState& state, const std::string& sourcePart, Relationships& out)
        : XmlPart(state, RelsPathOf(sourcePart)), m_source(sourcePart), m_out(out)
    {
    }

protected:
    bool OnStart(std::string_view name, const Attributes& attributes) override
    {
        if (name != "Relationship" || attributes.Get("TargetMode") == "External")
            return true;
        if (m_out.size() >= 100000)
            return Fail("too many relationships");
        m_out[std::string(attributes.Get("Id").value_or(""))] =
            Relationship{std::string(attributes.Get("Type").value_or("")),
                         ResolveTarget(m_source, attributes.Get("Target").value_or(""))};
        return true;
    }
    bool OnEnd(std::string_view) override { return true; }

private:
    std::string m_source;
    Relationships& m_out;
};

// Id -> relationship of one .rels part; external targets are left out. A missing part is no
// fault when missing is given.
bool ReadRelationships(ReadState& state, const std::string& sourcePart, Relationships& out, bool* missing)
{
    RelationshipsPart part(state, sourcePart, out);
    bool absent = false;
    if (part.Parse(missing ? &absent : nullptr))
        return true;
    if (absent)
        *missing = true;
    return absent;
}

class SharedStringsPart : public XmlPart {
public:
    SharedStringsPart(ReadState& state, const std::string& name, XlsxWorkbook& book)
        : XmlPart(state, name), m_book(book)
    {
    }

protected:
    bool OnStart(std::string_view name, const Attributes&) override
    {
        if (m_inItem) {
            m_text.Start(name);
        } else if (name == "si") {
            m_inItem = true;
            m_text.Clear();
            m_text.Begin();
        }
        return true;
    }
    bool OnEnd(std::string_view) override
    {
        if (!m_inItem || !m_text.End())
            return true;
        m_inItem = false;
        if (!CheckString(m_state, *this, m_text.text) || !CountText(m_state, *this, m_text.text.size()))
            return false;
        m_book.strings.push_back(std::move(m_text.text));
        return true;
    }
    bool OnText(std::string_view text) override
    {
        return !m_inItem || m_text.Text(*this, m_state.limits, text);
    }

private:
    XlsxWorkbook& m_book;
    RichText m_text;
    bool m_inItem = false;
};

// The fixed decimals of every cell style (index = the cell's "s").
class StylesPart : public XmlPart {
public:
    StylesPart(ReadState& state, const std::string& name) : XmlPart(state, name) {}

    std::vector<int8_t> DecimalsOfStyle() const
    {
        std::vector<int8_t> decimalsOfStyle;
        for (const uint64_t id : m_formatOfStyle) {
            int decimals = -1;
            if (id == 1)
                decimals = 0;  // built-in "0"
            else if (id == 2)
                decimals = 2;  // built-in "0.00"
            else if (auto it = m_customDecimals.find(id); it != m_customDecimals.end())
                decimals = it->second;
            decimalsOfStyle.push_back(static_cast<int8_t>(decimals));
        }
        return decimalsOfStyle;
    }

protected:
    bool OnStart(std::string_view name, const Attributes& attributes) override
    {
        if (name == "cellXfs") {
            m_inCellXfs = true;
        } else if (name == "numFmt") {
            uint64_t id = 0;
            if (!ParseUint(attributes.Get("numFmtId").value_or(""), id))
                return Fail("a number format without a valid id");
            if (m_customDecimals.size() >= 65536)
                return Fail("too many number formats");
            m_customDecimals[id] = FixedDecimalsOfFormat(attributes.Get("formatCode").value_or(""));
        } else if (name == "xf" && m_inCellXfs) {
            uint64_t id = 0;
            const std::optional<std::string_view> format = attributes.Get("numFmtId");
            if (format && !ParseUint(*format, id))
                return Fail("a cell style without a valid number format id");
            if (m_formatOfStyle.size() >= 65536)
                return Fail("too many cell styles");
            m_formatOfStyle.push_back(id);
        }
        return true;
    }
    bool OnEnd(std::string_view name) override
    {
        if (name == "cellXfs")
            m_inCellXfs = false;
        return true;
    }

private:
    std::map<uint64_t, int> m_customDecimals;
    std::vector<uint64_t> m_formatOfStyle;
    bool m_inCellXfs = false;
};

struct SheetEntry {
    std::string name;
    std::string relationshipId;
};

QString Folded(const std::string& name)
{
    return QString::fromStdString(name).toCaseFolded();
}

class WorkbookPart : public XmlPart {
public:
    WorkbookPart(ReadState& state, const std::string& name, std::vector<SheetEntry>& sheets)
        : XmlPart(state, name), m_sheets(sheets)
    {
    }

protected:
    bool OnStart(std::string_view name, const Attributes& attributes) override
    {
        if (name != "sheet")
            return true;
        SheetEntry entry{std::string(attributes.Get("name").value_or("")),
                         std::string(attributes.Get("id", true).value_or(""))};
        if (entry.name.empty() || entry.relationshipId.empty())
            return Fail("a sheet without a name or relationship");
        if (m_sheets.size() >= m_state.limits.maxSheets)
            return TooLarge(XlsxLimit::Sheets, m_state.limits.maxSheets, "too many sheets");
        const QString folded = Folded(entry.name);
        for (const auto& other : m_sheets)
            if (Folded(other.name) == folded)
                return Fail("two sheets named " + entry.name);
        m_sheets.push_back(std::move(entry));
        return true;
    }
    bool OnEnd(std::string_view) override { return true; }

private:
    std::vector<SheetEntry>& m_sheets;
};

// The rows of a sheet kept in the workbook. Its inline texts follow the shared ones among the
// workbook's strings once every sheet has read; till then the shared ones stay where they are.
class KeptRows : public xlsx::SheetRows {
public:
    KeptRows(std::size_t sharedCount, std::vector<std::string>& inlineTexts, XlsxSheet& sheet)
        : m_sharedCount(sharedCount), m_inline(inlineTexts), m_sheet(sheet)
    {
    }
    uint32_t KeptColumns() const override { return UINT32_MAX; }
    uint32_t KeepText(std::string& text) override
    {
        m_inline.push_back(std::move(text));
        return static_cast<uint32_t>(m_sharedCount + m_inline.size() - 1);
    }
    void Row(uint32_t index, std::span<const XlsxCell> cells) override
    {
        m_sheet.rows.push_back(XlsxRow{index, std::vector<XlsxCell>(cells.begin(), cells.end())});
    }

private:
    const std::size_t m_sharedCount;
    std::vector<std::string>& m_inline;
    XlsxSheet& m_sheet;
};

// The rows of a sheet that is read only to know that it reads.
class CheckedRows : public xlsx::SheetRows {
public:
    uint32_t KeptColumns() const override { return 0; }
    uint32_t KeepText(std::string&) override { return xlsx::kUnkeptText; }
    void Row(uint32_t, std::span<const XlsxCell>) override {}
};

// The rows of the streamed sheet, handed on as they come: a shared text is seen in the workbook's
// strings, an inline one in the row's own texts, whose room the next rows reuse.
class StreamedRows : public xlsx::SheetRows {
public:
    StreamedRows(const std::vector<std::string>& shared, XlsxRowSink& sink)
        : m_shared(shared), m_sink(sink), m_columns(sink.Columns())
    {
    }
    uint32_t KeptColumns() const override { return m_columns; }
    uint32_t KeepText(std::string& text) override
    {
        if (m_used == m_texts.size())
            m_texts.emplace_back();
        std::swap(m_texts[m_used], text);
        return static_cast<uint32_t>(m_shared.size() + m_used++);
    }
    void Row(uint32_t index, std::span<const XlsxCell> cells) override
    {
        m_views.clear();
        for (const XlsxCell& cell : cells) {
            XlsxCellView view{cell.column, cell.kind, cell.decimals, cell.number, {}};
            if (cell.kind == XlsxCellKind::Text && cell.text != xlsx::kUnkeptText)
                view.text = cell.text < m_shared.size() ? m_shared[cell.text] : m_texts[cell.text - m_shared.size()];
            m_views.push_back(view);
        }
        m_used = 0;
        m_sink.Row(index, m_views);
    }

private:
    const std::vector<std::string>& m_shared;
    XlsxRowSink& m_sink;
    const uint32_t m_columns;
    std::vector<std::string> m_texts;
    std::size_t m_used = 0;
    std::vector<XlsxCellView> m_views;
};

// The sheet a read hands to a sink row by row; without one every sheet is kept in the workbook.
struct StreamedSheet {
    std::string_view name;
    XlsxRowSink& sink;
    bool found = false;
};

bool ReadArchive(ReadState& state, XlsxWorkbook& book, StreamedSheet* streamed)
{
    const zip_int64_t entries = zip_get_num_entries(state.archive, 0);
    if (entries < 0)
        return state.Fail("the archive's entries cannot be counted");
    if (entries > state.limits.maxEntries)
        return state.TooLarge(XlsxLimit::Entries, static_cast<uint64_t>(state.limits.maxEntries),
                              "the archive holds more than " + std::to_string(state.limits.maxEntries) + " entries");

    std::string workbookPart = "xl/workbook.xml";
    Relationships packageRels;
    bool missing = false;
    if (!ReadRelationships(state, "", packageRels, &missing))
        return false;
    for (const auto& [id, rel] : packageRels)
        if (EndsWith(rel.type, "/officeDocument"))
            workbookPart = rel.target;

    // An archive without the workbook's part is some other kind of zip file.
    std::vector<SheetEntry> entriesOfBook;
    bool noBook = false;
    if (!WorkbookPart(state, workbookPart, entriesOfBook).Parse(&noBook))
        return noBook ? state.Fail("no workbook part " + workbookPart, XlsxFault::NotWorkbook) : false;
    Relationships bookRels;
    if (!ReadRelationships(state, workbookPart, bookRels, nullptr))
        return false;

    std::vector<int8_t> decimalsOfStyle;
    for (const auto& [id, rel] : bookRels) {
        if (!EndsWith(rel.type, "/styles"))
            continue;
        StylesPart styles(state, rel.target);
        if (!styles.Parse())
            return false;
        decimalsOfStyle = styles.DecimalsOfStyle();
    }
    for (const auto& [id, rel] : bookRels) {
        if (EndsWith(rel.type, "/sharedStrings") && !SharedStringsPart(state, rel.target, book).Parse())
            return false;
    }
    const std::span<const std::string> shared(book.strings);
    std::vector<std::string> inlineTexts;

    const QString streamedName = streamed ? Folded(std::string(streamed->name)) : QString();
    for (const auto& entry : entriesOfBook) {
        const auto rel = bookRels.find(entry.relationshipId);
        if (rel == bookRels.end())
            return state.Fail("the sheet " + entry.name + " has no part");
        if (!EndsWith(rel->second.type, "/worksheet"))
            continue;  // chart and dialog sheets hold no cells
        const std::string& part = rel->second.target;
        if (!streamed) {
            XlsxSheet sheet;
            sheet.name = entry.name;
            KeptRows rows(shared.size(), inlineTexts, sheet);
            if (!xlsx::ReadSheetPart(state, part, shared, decimalsOfStyle, rows))
                return false;
            book.sheets.push_back(std::move(sheet));
        } else if (!streamed->found && Folded(entry.name) == streamedName) {
            streamed->found = true;
            StreamedRows rows(book.strings, streamed->sink);
            if (!xlsx::ReadSheetPart(state, part, shared, decimalsOfStyle, rows))
                return false;
        } else {
            CheckedRows rows;
            if (!xlsx::ReadSheetPart(state, part, shared, decimalsOfStyle, rows))
                return false;
        }
    }
    book.strings.insert(book.strings.end(), std::make_move_iterator(inlineTexts.begin()),
                        std::make_move_iterator(inlineTexts.end()));
    return true;
}

// What an archive that libzip does not open is: no zip at all, one that cannot be read, or a
// damaged one.
XlsxFault FaultOfZip(int code)
{
    switch (code) {
    case ZIP_ER_NOZIP:
        return XlsxFault::NotWorkbook;
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_NOENT:
        return XlsxFault::CannotOpen;
    default:
        return XlsxFault::Damaged;
    }
}

XlsxError ZipError(zip_error_t* error)
{
    return {FaultOfZip(zip_error_code_zip(error)), XlsxLimit::None, 0, zip_error_strerror(error)};
}

XlsxError FileTooLarge(uint64_t limit)
{
    return {XlsxFault::TooLarge, XlsxLimit::FileBytes, limit, "larger than " + std::to_string(limit) + " bytes"};
}

// The read of an archive: the error of one that does not read (the archive closed either way).
bool Finish(ReadState& state, XlsxError& error, bool read)
{
    zip_discard(state.archive);
    if (!read)
        error = state.error.fault == XlsxFault::None ? XlsxError{XlsxFault::NotWorkbook, XlsxLimit::None, 0, "not a workbook"}
                                                     : state.error;
    return read;
}

// Reads the workbook file at path into book (or streams its sheet), its faults named by the path.
bool ReadFile(const std::filesystem::path& path, XlsxError& error, const XlsxLimits& limits, XlsxWorkbook& book,
              StreamedSheet* streamed)
{
    // Opened once, through the opener that never blocks on what is not a regular file; the
    // archive reads that descriptor, not the name again.
    std::string why;
    const int fd = OpenRegularFile(path, O_RDONLY, &why);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0)
            ::close(fd);
        error = {XlsxFault::CannotOpen, XlsxLimit::None, 0, why.empty() ? "cannot open " + path.string() : why};
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > limits.maxFileBytes) {
        ::close(fd);
        error = FileTooLarge(limits.maxFileBytes);
        error.text = path.string() + ": " + error.text;
        return false;
    }
    int code = 0;
    zip_t* zip = zip_fdopen(fd, ZIP_CHECKCONS, &code);
    if (!zip) {
        ::close(fd);  // left open by a failed zip_fdopen
        zip_error_t zipError;
        zip_error_init_with_code(&zipError, code);
        error = ZipError(&zipError);
        zip_error_fini(&zipError);
        error.text = path.string() + ": " + error.text;
        return false;
    }
    ReadState state(limits);
    state.archive = zip;
    const bool read = ReadArchive(state, book, streamed);
    if (!read && state.error.fault != XlsxFault::None)
        state.error.text = path.string() + ": " + state.error.text;
    return Finish(state, error, read);
}

// The text alone of a read that gives a kind too.
template <typename Read>
auto WithText(std::string* text, Read&& read)
{
    XlsxError error;
    auto result = read(error);
    if (!result && text)
        *text = std::move(error.text);
    return result;
}

}  // namespace

std::optional<XlsxWorkbook> ReadXlsxFile(const std::filesystem::path& path, XlsxError& error,
                                         const XlsxLimits& limits)
{
    XlsxWorkbook book;
    if (!ReadFile(path, error, limits, book, nullptr))
        return std::nullopt;
    return book;
}

std::optional<XlsxWorkbook> ReadXlsxFile(const std::filesystem::path& path, std::string* error,
                                         const XlsxLimits& limits)
{
    return WithText(error, [&](XlsxError& why) { return ReadXlsxFile(path, why, limits); });
}

bool StreamXlsxSheet(const std::filesystem::path& path, std::string_view sheet, XlsxRowSink& sink, bool& found,
                     XlsxError& error, const XlsxLimits& limits)
{
    StreamedSheet streamed{sheet, sink};
    XlsxWorkbook strings;
    const bool read = ReadFile(path, error, limits, strings, &streamed);
    found = streamed.found;
    return read;
}

bool StreamXlsxSheet(const std::filesystem::path& path, std::string_view sheet, XlsxRowSink& sink, bool& found,
                     std::string* error, const XlsxLimits& limits)
{
    return WithText(error, [&](XlsxError& why) { return StreamXlsxSheet(path, sheet, sink, found, why, limits); });
}

std::optional<XlsxWorkbook> ReadXlsxBytes(std::span<const uint8_t> bytes, std::string* error,
                                          const XlsxLimits& limits)
{
    return WithText(error, [&](XlsxError& why) -> std::optional<XlsxWorkbook> {
        if (bytes.size() > limits.maxFileBytes) {
            why = FileTooLarge(limits.maxFileBytes);
            return std::nullopt;
        }
        zip_error_t zipError;
        zip_error_init(&zipError);
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zipError);
        zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zipError) : nullptr;
        if (!zip) {
            why = ZipError(&zipError);
            zip_error_fini(&zipError);
            if (source)
                zip_source_free(source);
            return std::nullopt;
        }
        zip_error_fini(&zipError);
        ReadState state(limits);
        state.archive = zip;
        XlsxWorkbook book;
        if (!Finish(state, why, ReadArchive(state, book, nullptr)))
            return std::nullopt;
        return book;
    });
}

}  // namespace platform
