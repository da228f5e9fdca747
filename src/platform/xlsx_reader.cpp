/*
 * Opens a workbook archive from a file or from memory and reads its parts in an order where each
 * depends on the ones before it. The package's relationships name the workbook part, that part
 * lists the sheets, its relationships give each sheet's part, and styles and shared strings are
 * read before the first sheet because cells refer to both by index. One ReadState passes through
 * all the parts, carrying the first fault, the budget and the counts. The same walk serves a
 * workbook kept whole and a single sheet streamed to a sink; only the receiver of the rows
 * differs.
 */
#include "platform/xlsx_reader.h"

#include "platform/file_io.h"
#include "platform/xlsx_part.h"
#include "platform/xlsx_sheet_rows.h"

#include <QString>

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

namespace platform {
namespace {

using xlsx::CheckString;
using xlsx::HeapTextBytes;
using xlsx::Hold;
using xlsx::kMapNodeBytes;
using xlsx::Attributes;
using xlsx::ParseNumber;
using xlsx::ParseUint;
using xlsx::ReadState;
using xlsx::RichText;
using xlsx::XmlPart;
using xlsx::CheckedRows;
using xlsx::KeptRows;
using xlsx::StreamedRows;

// "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels"
std::string RelsPathOf(const std::string& part)
{
    const auto slash = part.rfind('/');
    // A part without a folder keeps its .rels at the root. The empty name stands for the package
    // itself and gives "_rels/.rels", which is where ReadArchive starts.
    if (slash == std::string::npos)
        return "_rels/" + part + ".rels";
    return part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

// A relationship target taken relative to the folder of its source part ("/..." from the root).
std::string ResolveTarget(const std::string& sourcePart, std::string_view target)
{
    // From "xl/workbook.xml", the target "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml",
    // "../a.xml" gives "a.xml", and "/xl/b.xml" gives "xl/b.xml".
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
        // Without a further slash, find gives npos and min turns it into the end of the text;
        // start then becomes size + 1, which ends the loop after the last segment.
        const auto end = std::min(joined.find('/', start), joined.size());
        const std::string segment = joined.substr(start, end - start);
        if (segment == "..") {
            // A ".." at the root has nothing to remove and is dropped, so a resolved name cannot
            // climb above the archive's root.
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
    // The sizes are compared first: with a text shorter than the tail the subtraction would wrap
    // round and substr would throw.
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

struct Relationship {
    // A URI. The readers match only its last segment with EndsWith, so the transitional and the
    // strict forms of the format, which differ in what comes before, are both recognised.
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
        // Without a TargetMode, Get gives no value, which compares unequal to "External", so the
        // target counts as one inside the archive.
        if (name != "Relationship" || attributes.Get("TargetMode") == "External")
            return true;
        // Counts distinct ids, as the map holds them; external targets have already returned above
        // and do not count.
        if (m_out.size() >= 100000)
            return Fail("too many relationships");
        const std::string_view id = attributes.Get("Id").value_or("");
        const std::string_view type = attributes.Get("Type").value_or("");
        const std::string_view target = attributes.Get("Target").value_or("");
        // A map node with its three texts; the resolved target is no longer than the source's
        // folder and the target together.
        if (!Hold(m_state, *this, kMapNodeBytes + HeapTextBytes(id.size()) + HeapTextBytes(type.size()) +
                                      HeapTextBytes(m_source.size() + target.size())))
            return false;
        // An id that comes twice keeps its last relationship. The attribute views belong to the
        // parser, so the texts are copied into strings here.
        m_out[std::string(id)] = Relationship{std::string(type), ResolveTarget(m_source, target)};
        return true;
    }
    bool OnEnd(std::string_view) override { return true; }

private:
    // A copy of the source part's name, needed for each target because targets are relative to
    // that part's folder.
    std::string m_source;
    Relationships& m_out;
};

// Id -> relationship of one .rels part; external targets are left out. A missing part is no
// fault when missing is given.
bool ReadRelationships(ReadState& state, const std::string& sourcePart, Relationships& out, bool* missing)
{
    // Parse reports an absent part through its flag only when it is given one. With missing null,
    // absent stays false and the result is false with the read's error set.
    RelationshipsPart part(state, sourcePart, out);
    bool absent = false;
    if (part.Parse(missing ? &absent : nullptr))
        return true;
    // Reached with absent true only when missing was given, so the pointer is not null here. The
    // function then returns true and out stays empty.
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
        // The <si> tag itself is not passed to RichText::Start, so its depth counts only what lies
        // inside the item. For <si><r><t> it reaches 2, the two inner end tags bring it back to 0,
        // and End answers true at </si>.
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
        // Cells name a shared string by its position among the items, so every finished item is
        // added, an empty one too. Skipping one would shift the index of all that follow.
        m_inItem = false;
        uint32_t index = 0;
        return CheckString(m_state, *this, m_text.text) &&
               xlsx::KeepString(m_state, *this, m_book.strings, m_text.text, index);
    }
    // Text between items, such as line breaks, is ignored; within an item RichText decides which
    // characters count.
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

    // Meant to be called once the part has parsed: custom formats are looked up only here, so it
    // does not matter whether they come before or after the styles using them. With custom format
    // 164 having three decimals, styles with the ids 0, 2 and 164 give -1, 2 and 3.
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
            // The value lies between -1 and kMaxFixedDecimals (30), so it fits the narrow type.
            decimalsOfStyle.push_back(static_cast<int8_t>(decimals));
        }
        return decimalsOfStyle;
    }

protected:
    bool OnStart(std::string_view name, const Attributes& attributes) override
    {
        // The styles part also has <xf> elements in other lists, such as cellStyleXfs. A cell's
        // "s" indexes those of cellXfs alone, so counting any others would give cells the wrong
        // format.
        if (name == "cellXfs") {
            m_inCellXfs = true;
        } else if (name == "numFmt") {
            uint64_t id = 0;
            if (!ParseUint(attributes.Get("numFmtId").value_or(""), id))
                return Fail("a number format without a valid id");
            if (m_customDecimals.size() >= 65536)
                return Fail("too many number formats");
            // Only a new id takes a map node and is charged; a repeated one overwrites the
            // decimals it had.
            if (!m_customDecimals.contains(id) && !Hold(m_state, *this, kMapNodeBytes))
                return false;
            m_customDecimals[id] = FixedDecimalsOfFormat(attributes.Get("formatCode").value_or(""));
        } else if (name == "xf" && m_inCellXfs) {
            uint64_t id = 0;
            const std::optional<std::string_view> format = attributes.Get("numFmtId");
            // A missing id leaves 0, which ends up as general format unless a custom format has
            // that id; one that is present but not a number refuses the workbook.
            if (format && !ParseUint(*format, id))
                return Fail("a cell style without a valid number format id");
            if (m_formatOfStyle.size() >= 65536)
                return Fail("too many cell styles");
            // Makes room, charged to the budget, before the push_back, which then has no need to
            // grow the vector by itself. The capacity goes from 0 to 16, then 32, and so on.
            if (!xlsx::ReserveOneMore(m_state, *this, m_formatOfStyle))
                return false;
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
    // As written in the workbook; comparisons go through Folded.
    std::string name;
    // Key into the relationships of the workbook part, where ReadArchive finds the sheet's own
    // part.
    std::string relationshipId;
};

// The key for comparing sheet names: "Data" and "DATA" fold to the same text. Duplicates and the
// streamed sheet's name are both decided by it, so the two agree on what is the same name.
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
        // The second lookup is for the qualified attribute, normally written r:id; a plain id
        // attribute would not match. An absent attribute becomes an empty text and is refused
        // below.
        SheetEntry entry{std::string(attributes.Get("name").value_or("")),
                         std::string(attributes.Get("id", true).value_or(""))};
        if (entry.name.empty() || entry.relationshipId.empty())
            return Fail("a sheet without a name or relationship");
        if (m_sheets.size() >= m_state.limits.maxSheets)
            return TooLarge(XlsxLimit::Sheets, m_state.limits.maxSheets, "too many sheets");
        // The entry, its name again folded, and a node of the set of folded names.
        if (!Hold(m_state, *this, kMapNodeBytes + sizeof(SheetEntry) + 3 * HeapTextBytes(entry.name.size()) +
                                      HeapTextBytes(entry.relationshipId.size())))
            return false;
        // insert reports whether the folded name was new, so names differing only in case are
        // refused as well. This leaves at most one sheet that a streamed name can match.
        if (!m_folded.insert(Folded(entry.name)).second)
            return Fail("two sheets named " + entry.name);
        m_sheets.push_back(std::move(entry));
        return true;
    }
    bool OnEnd(std::string_view) override { return true; }

private:
    std::vector<SheetEntry>& m_sheets;
    // Needed only while the part is parsed; the entries themselves go to the caller's vector and
    // outlive it.
    std::set<QString> m_folded;
};

// The sheet a read hands to a sink row by row; without one every sheet is kept in the workbook.
struct StreamedSheet {
    // A view of the caller's text, which has to stay alive until the read is over.
    std::string_view name;
    XlsxRowSink& sink;
    // Set when the sheet is met, before its rows are read, so it can be true for a read that then
    // fails.
    bool found = false;
};

bool ReadArchive(ReadState& state, XlsxWorkbook& book, StreamedSheet* streamed)
{
    const zip_int64_t entries = zip_get_num_entries(state.archive, 0);
    if (entries < 0)
        return state.Fail("the archive's entries cannot be counted");
    // Checked before any part is looked up or inflated.
    if (entries > state.limits.maxEntries)
        return state.TooLarge(XlsxLimit::Entries, static_cast<uint64_t>(state.limits.maxEntries),
                              "the archive holds more than " + std::to_string(state.limits.maxEntries) + " entries");

    std::string workbookPart = "xl/workbook.xml";
    Relationships packageRels;
    bool missing = false;
    // Absent package relationships are no fault: the loop below then finds nothing and the usual
    // path "xl/workbook.xml" is tried. The flag is passed only to allow that.
    if (!ReadRelationships(state, "", packageRels, &missing))
        return false;
    // The map is ordered by id, so if several relationships have this type the one with the
    // greatest id is used.
    for (const auto& [id, rel] : packageRels)
        if (EndsWith(rel.type, "/officeDocument"))
            workbookPart = rel.target;

    // An archive without the workbook's part is some other kind of zip file.
    std::vector<SheetEntry> entriesOfBook;
    // Separates a zip file of some other kind (NotWorkbook) from a workbook part that is there but
    // does not parse, whose fault the state already holds.
    bool noBook = false;
    if (!WorkbookPart(state, workbookPart, entriesOfBook).Parse(&noBook))
        return noBook ? state.Fail("no workbook part " + workbookPart, XlsxFault::NotWorkbook) : false;
    Relationships bookRels;
    // Passing nullptr makes the part mandatory: without it no sheet could be traced to its cells.
    if (!ReadRelationships(state, workbookPart, bookRels, nullptr))
        return false;

    // A workbook has one styles part and one shared strings part: only the first of each is read.
    std::vector<int8_t> decimalsOfStyle;
    // First means first in the order of the ids as text, where "rId10" comes before "rId2", not
    // first in the document.
    const auto styles = std::find_if(bookRels.begin(), bookRels.end(),
                                     [](const auto& rel) { return EndsWith(rel.second.type, "/styles"); });
    if (styles != bookRels.end()) {
        StylesPart part(state, styles->second.target);
        if (!part.Parse())
            return false;
        // The custom formats and format ids go away with the part at the end of this block; only
        // one byte a style is carried on to the sheets.
        decimalsOfStyle = part.DecimalsOfStyle();
        if (!state.Hold(decimalsOfStyle.capacity(), styles->second.target))
            return false;
    }
    const auto strings = std::find_if(bookRels.begin(), bookRels.end(),
                                      [](const auto& rel) { return EndsWith(rel.second.type, "/sharedStrings"); });
    if (strings != bookRels.end() && !SharedStringsPart(state, strings->second.target, book).Parse())
        return false;
    // Inline texts of a workbook kept whole follow the shared ones.
    const std::size_t sharedCount = book.strings.size();

    const QString streamedName = streamed ? Folded(std::string(streamed->name)) : QString();
    // Holds views of the targets in bookRels, which is not changed from here on, so they stay
    // valid.
    std::set<std::string_view> partsRead;
    for (const auto& entry : entriesOfBook) {
        // A sheet whose id leads nowhere refuses the whole workbook, as its cells cannot be found.
        const auto rel = bookRels.find(entry.relationshipId);
        if (rel == bookRels.end())
            return state.Fail("the sheet " + entry.name + " has no part");
        // Skipped before names are compared, so asking to stream a chart sheet ends with found
        // false.
        if (!EndsWith(rel->second.type, "/worksheet"))
            continue;  // chart and dialog sheets hold no cells
        // The test below joins two refusals under one message. When the budget is what refuses,
        // Hold has already recorded its fault, and Fail keeps the first one, so the text about a
        // shared part is dropped.
        const std::string& part = rel->second.target;
        // Each sheet has a part of its own; one read again and again would only cost time.
        if (!state.Hold(xlsx::kMapNodeBytes, part) || !partsRead.insert(part).second)
            return state.Fail("two sheets share the part " + part);
        if (!streamed) {
            if (!state.Hold(sizeof(XlsxSheet), part))
                return false;
            // Filled through KeptRows, and joins the book only once its part has been read to the
            // end.
            XlsxSheet sheet;
            sheet.name = entry.name;
            KeptRows rows(state, book.strings, sheet);
            if (!xlsx::ReadSheetPart(state, part, book.strings, sharedCount, decimalsOfStyle, rows))
                return false;
            book.sheets.push_back(std::move(sheet));
        } else if (!streamed->found && Folded(entry.name) == streamedName) {
            // Once this is set, later sheets skip the name comparison and go to the branch that
            // only checks them.
            streamed->found = true;
            StreamedRows rows(state, book.strings, streamed->sink);
            if (!xlsx::ReadSheetPart(state, part, book.strings, sharedCount, decimalsOfStyle, rows))
                return false;
        } else {
            // Sheets not asked for are still parsed in full, so a damaged or oversized one refuses
            // the workbook just as it would when everything is kept.
            CheckedRows rows;
            if (!xlsx::ReadSheetPart(state, part, book.strings, sharedCount, decimalsOfStyle, rows))
                return false;
        }
    }
    return true;
}

// What an archive that libzip does not open is: no zip at all, one that cannot be read, or a
// damaged one.
XlsxFault FaultOfZip(int code)
{
    // The default also takes in the inconsistencies found by ZIP_CHECKCONS, which both ways of
    // opening ask for.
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
    // The message belongs to the zip_error_t and is copied into the error's text here, so callers
    // may finish that object right afterwards.
    return {FaultOfZip(zip_error_code_zip(error)), XlsxLimit::None, 0, zip_error_strerror(error)};
}

XlsxError FileTooLarge(uint64_t limit)
{
    return {XlsxFault::TooLarge, XlsxLimit::FileBytes, limit, "larger than " + std::to_string(limit) + " bytes"};
}

// The archive of a read, closed (with its descriptor) however the read ends, an exception too.
struct HeldArchive {
    explicit HeldArchive(zip_t* archive) : zip(archive) {}
    // Discarding closes the archive without writing anything back, which is all a read needs.
    ~HeldArchive() { zip_discard(zip); }
    zip_t* zip;
    HeldArchive(const HeldArchive&) = delete;
    HeldArchive& operator=(const HeldArchive&) = delete;
};

// The workbook of an open archive read under the limits; the error of one that does not read.
bool ReadOpenArchive(zip_t* zip, XlsxError& error, const XlsxLimits& limits, XlsxWorkbook& book,
                     StreamedSheet* streamed, const std::string& named)
{
    // Takes over the archive: callers must not close or discard it after this call, whatever the
    // result.
    const HeldArchive held(zip);
    ReadState state(limits);
    state.archive = zip;
    const bool read = ReadArchive(state, book, streamed);
    if (!read) {
        // A refusal that recorded no fault still has to tell the caller something, so it is given
        // as not a workbook.
        error = state.error.fault == XlsxFault::None ? XlsxError{XlsxFault::NotWorkbook, XlsxLimit::None, 0, "not a workbook"}
                                                     : state.error;
        if (!named.empty())
            error.text = named + ": " + error.text;
    }
    // Set after the error may have been replaced above, which would otherwise wipe it, and set for
    // a successful read too.
    error.heldPeak = state.budget.Peak();
    return read;
}

// A file that libzip takes for no zip archive but that begins as one: its end (the directory of
// its entries) is missing, as when a copy was interrupted.
bool BeginsAsZip(int fd)
{
    char magic[4] = {};
    // pread takes an explicit offset, so it works wherever libzip has left the file position. A
    // file shorter than four bytes gives a short count and the answer false.
    return ::pread(fd, magic, sizeof magic, 0) == static_cast<ssize_t>(sizeof magic) && magic[0] == 'P' &&
           magic[1] == 'K' && ((magic[2] == 3 && magic[3] == 4) || (magic[2] == 5 && magic[3] == 6));
}

// Reads the workbook file at path into book (or streams its sheet), its faults named by the path.
bool ReadFile(const std::filesystem::path& path, XlsxError& error, const XlsxLimits& limits, XlsxWorkbook& book,
              StreamedSheet* streamed)
{
    // Opened once, through the opener that never blocks on what is not a regular file; the
    // archive reads that descriptor, not the name again.
    std::string why;
    // From here each early return has to close the descriptor itself, until zip_fdopen succeeds
    // and the archive owns it.
    const int fd = OpenRegularFile(path, O_RDONLY, &why);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0)
            ::close(fd);
        // When the opening worked but fstat failed, why is still empty and a general text is used
        // instead.
        error = {XlsxFault::CannotOpen, XlsxLimit::None, 0, why.empty() ? "cannot open " + path.string() : why};
        return false;
    }
    // The size is checked on the open descriptor, before libzip reads anything from it.
    if (static_cast<uint64_t>(st.st_size) > limits.maxFileBytes) {
        ::close(fd);
        error = FileTooLarge(limits.maxFileBytes);
        error.text = path.string() + ": " + error.text;
        return false;
    }
    // Given a kind of its own here, so that it does not depend on what libzip makes of a file
    // without bytes.
    if (st.st_size == 0) {
        ::close(fd);
        error = {XlsxFault::Empty, XlsxLimit::None, 0, path.string() + ": the file is empty"};
        return false;
    }
    int code = 0;
    zip_t* zip = zip_fdopen(fd, ZIP_CHECKCONS, &code);
    if (!zip) {
        zip_error_t zipError;
        zip_error_init_with_code(&zipError, code);
        error = ZipError(&zipError);
        zip_error_fini(&zipError);
        // Only files libzip calls no zip are looked at again, and this must come before the close
        // below because it reads the same descriptor.
        if (error.fault == XlsxFault::NotWorkbook && BeginsAsZip(fd)) {
            error.fault = XlsxFault::CutShort;
            error.text = "begins as a zip archive whose end is missing";
        }
        ::close(fd);  // left open by a failed zip_fdopen
        error.text = path.string() + ": " + error.text;
        return false;
    }
    return ReadOpenArchive(zip, error, limits, book, streamed, path.string());
}

// The text alone of a read that gives a kind too.
template <typename Read>
auto WithText(std::string* text, Read&& read)
{
    // Works for a bool and for an optional alike, as both can be tested with !result. The caller's
    // text is written only on failure and may be null; the fault's kind, limit and peak are
    // dropped.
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
    // Filled as the read goes on, and thrown away whole if a later part fails, so a caller does
    // not get half a workbook. After success only heldPeak has been written to error, so the
    // result, not error.fault, tells how the read went.
    XlsxWorkbook book;
    if (!ReadFile(path, error, limits, book, nullptr))
        return std::nullopt;
    return book;
}

std::optional<XlsxWorkbook> ReadXlsxFile(const std::filesystem::path& path, std::string* error,
                                         const XlsxLimits& limits)
{
    // The lambda passes an XlsxError, which selects the overload above and not this one again.
    return WithText(error, [&](XlsxError& why) { return ReadXlsxFile(path, why, limits); });
}

bool StreamXlsxSheet(const std::filesystem::path& path, std::string_view sheet, XlsxRowSink& sink, bool& found,
                     XlsxError& error, const XlsxLimits& limits)
{
    StreamedSheet streamed{sheet, sink};
    // Only its string store is used, for the shared strings the rows refer to; no sheet is added
    // to it while streaming.
    XlsxWorkbook strings;
    const bool read = ReadFile(path, error, limits, strings, &streamed);
    // Copied out for a failed read as well, so found alone does not mean that the rows were
    // complete.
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
    // The return type is spelled out because the branches return nullopt and a workbook, from
    // which a lambda could not deduce one type.
    return WithText(error, [&](XlsxError& why) -> std::optional<XlsxWorkbook> {
        if (bytes.size() > limits.maxFileBytes) {
            why = FileTooLarge(limits.maxFileBytes);
            return std::nullopt;
        }
        zip_error_t zipError;
        zip_error_init(&zipError);
        // The 0 tells libzip not to free the buffer. It reads the caller's bytes in place, so they
        // must stay valid until the archive is discarded, which happens before this function
        // returns.
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zipError);
        zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zipError) : nullptr;
        // An archive that opened owns the source and frees it when discarded; after a failed open
        // it still belongs to this function. Freeing it in both cases would free it twice.
        if (!zip) {
            why = ZipError(&zipError);
            zip_error_fini(&zipError);
            if (source)
                zip_source_free(source);
            return std::nullopt;
        }
        zip_error_fini(&zipError);
        XlsxWorkbook book;
        // There is no path to name, so the empty text keeps the error without a prefix.
        if (!ReadOpenArchive(zip, why, limits, book, nullptr, {}))
            return std::nullopt;
        return book;
    });
}

}  // namespace platform
