/*
 * Reads and writes .xlsx workbooks along two paths. CExcel keeps a whole workbook in m_book: Open
 * or OpenEmpty starts it, CreateTable, InsertRow and DropTable change it and set m_changed, and
 * Close hands it to Write and WriteWorkbook. StreamSheet and ReadSheetRows keep no workbook: the
 * first pulls rows from a callback into a WorkbookWriter, the second pushes rows from the reader
 * through SheetTexts to a callback. Both writing paths go through platform::AtomicWriteFileWith
 * and share the checks on sheet names, column definitions and row texts. Row 0 of a sheet is its
 * header throughout, so data row 0 of ReadSheetRows is row 1 of CExcel.
 */
#include "shared/excel.h"

#include "platform/file_error_text.h"
#include "platform/file_io.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "shared/workbook_writer.h"

#include <QString>

#include <xlsxwriter.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>

namespace {

constexpr std::size_t kMaxSheetNameLength = 31;  // UTF-16 units, as Excel counts
// Counted in the units IsStorableText reports; a text of exactly 32767 units still passes, since
// the checks refuse only what is greater.
constexpr std::size_t kMaxCellLength = 32767;

// Case is folded, so "Data" and "DATA" are one name. FindSheet looks sheets up this way, and
// PlanSheet uses it for column names too.
bool SameSheetName(std::string_view a, std::string_view b)
{
    return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())).toCaseFolded() ==
           QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())).toCaseFolded();
}

bool IsValidSheetName(const std::string& name)
{
    std::size_t units = 0;
    // The order matters: units is read only once IsStorableText has accepted the name and filled
    // it, and the empty test keeps front() and back() below valid.
    if (name.empty() || !IsStorableText(name, &units) || units > kMaxSheetNameLength)
        return false;
    if (name.front() == '\'' || name.back() == '\'')
        return false;
    // strchr also matches the terminating zero, so a NUL inside the name is refused as well. The
    // cast keeps the bytes of UTF-8 Chinese text, negative where char is signed, from counting as
    // control characters.
    for (const char c : name)
        if (std::strchr("[]:*?/\\", c) || static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

// "测深 Number" -> {"测深", true}.
std::optional<std::pair<std::string, bool>> ParseColumnDefinition(const std::string& definition)
{
    // The last space separates the type, so a name may itself hold spaces. A definition ending in
    // a space has an empty type and is refused below.
    const auto typeStart = definition.find_last_of(' ');
    if (typeStart == std::string::npos)
        return std::nullopt;
    const QString type = QString::fromStdString(definition.substr(typeStart + 1)).toLower();
    if (type != u"text" && type != u"number")
        return std::nullopt;
    // Searching back from the separator drops extra spaces before the type: for "a b  Number"
    // typeStart is 4, nameEnd is 2 and the name is "a b". A definition with nothing but spaces
    // before the type has no name and is refused.
    const auto nameEnd = definition.find_last_not_of(' ', typeStart);
    if (nameEnd == std::string::npos)
        return std::nullopt;
    std::string name = definition.substr(0, nameEnd + 1);
    std::size_t units = 0;
    if (!IsStorableText(name, &units) || units > kMaxCellLength)
        return std::nullopt;
    return std::make_pair(std::move(name), type == u"number");
}

// A sheet's header names and which of its columns hold numbers.
struct SheetColumns {
    // Both vectors have one entry per column, in the same order; PlanSheet pushes to them
    // together.
    std::vector<std::string> names;
    std::vector<bool> numbers;
};

// The columns of a new sheet, when the sheet name and the definitions are ones Excel takes.
std::optional<SheetColumns> PlanSheet(const std::string& sheet, const std::vector<std::string>& columns)
{
    if (!IsValidSheetName(sheet) || columns.empty() || columns.size() > platform::XlsxLimits{}.maxColumns)
        return std::nullopt;
    SheetColumns plan;
    for (const auto& definition : columns) {
        auto parsed = ParseColumnDefinition(definition);
        if (!parsed)
            return std::nullopt;
        // Names are compared without case and without their types, so "Depth Number" and "depth
        // Text" cannot stand in one sheet.
        for (const auto& other : plan.names)
            if (SameSheetName(other, parsed->first))
                return std::nullopt;  // two columns of one name
        plan.names.push_back(std::move(parsed->first));
        plan.numbers.push_back(parsed->second);
    }
    return plan;
}

// A row a sheet of `columns` columns takes: one storable text per column.
bool IsStorableRow(const std::vector<std::string>& values, std::size_t columns)
{
    // Zero columns is refused even for an empty row, so a sheet without a header takes no rows.
    if (columns == 0 || values.size() != columns)
        return false;
    for (const auto& value : values) {
        std::size_t units = 0;
        if (!IsStorableText(value, &units) || units > kMaxCellLength)
            return false;
    }
    return true;
}

// Writes the in-memory workbook to the file; nullptr, or why it could not.
const char* WriteWorkbook(const platform::XlsxWorkbook& book, const std::filesystem::path& file)
{
    WorkbookWriter writer(file);
    for (const auto& sheet : book.sheets) {
        // This leaves the sheet loop, not the function: Finish still runs, and its result is what
        // the caller gets.
        if (!writer.AddSheet(sheet.name))
            break;
        for (const auto& row : sheet.rows) {
            for (const auto& cell : row.cells) {
                switch (cell.kind) {
                case platform::XlsxCellKind::Text:
                    // A text cell holds an index into the workbook's shared strings, not the text
                    // itself, so cells mean something only together with the book they came from.
                    writer.Text(row.index, cell.column, std::string(book.strings[cell.text]));
                    break;
                case platform::XlsxCellKind::Number:
                    writer.Number(row.index, cell.column, cell.number, cell.decimals);
                    break;
                case platform::XlsxCellKind::Boolean:
                    // A boolean travels in the number field: zero is false, anything else true.
                    writer.Boolean(row.index, cell.column, cell.number != 0.0);
                    break;
                }
            }
        }
    }
    return writer.Finish();
}

// NothingWritten is kept apart from Failed because the callers treat it differently:
// ExportWorkbook counts it as done, WriteSheetWorkbook as not written.
enum class StreamResult { Written, Failed, NothingWritten };

// One new sheet streamed into a new workbook at the path, row by row from the source, so the
// rows are never held together. The file there is replaced only when every row went in and the
// workbook was written whole. A sheet Excel does not take shows the workbook's box; its rows then
// fail, and with no row nothing is written at all.
StreamResult StreamSheet(const std::string& path, const std::string& sheet, const std::vector<std::string>& columns,
                         int rows, const WorkbookRowSource& rowAt, std::string* error)
{
    // An empty path is treated like a sheet that cannot be planned, so it shows the same box.
    const std::optional<SheetColumns> plan = path.empty() ? std::nullopt : PlanSheet(sheet, columns);
    if (!plan) {
        platform::MessageBox(std::string(kExcelCreateTableFailedText));
        // The source is still asked here, up to the first row it gives: one real row makes the
        // export a failure, while a source that skips every row ends as NothingWritten.
        for (int row = 0; row < rows; ++row)
            if (rowAt(row))
                return StreamResult::Failed;
        return StreamResult::NothingWritten;
    }
    const bool written = platform::AtomicWriteFileWith(
        path,
        [&](const std::filesystem::path& temporary, std::string* why) {
            WorkbookWriter writer(temporary);
            writer.AddSheet(sheet);
            writer.Row(0, plan->names, {});
            // The sheet row is counted apart from the source row so that skipped rows leave no
            // gap: with source rows 0, 1 and 2 and row 1 skipped, the others land in sheet rows 1
            // and 2.
            uint32_t next = 1;
            for (int row = 0; row < rows; ++row) {
                const std::optional<std::vector<std::string>> values = rowAt(row);
                if (!values)
                    continue;
                // next is a position counted from 0 with the header at 0, so the last one allowed
                // is maxRows - 1. Returning false here gives up the whole file, not just this row.
                if (next >= platform::XlsxLimits{}.maxRows || !IsStorableRow(*values, plan->names.size())) {
                    if (why)
                        *why = path + "：有一行数据无法写入表格";
                    return false;
                }
                writer.Row(next++, *values, plan->numbers);
            }
            // Finish has to come before the lambda reports success, as its result is the only one
            // here that tells whether the workbook was completed.
            const char* failure = writer.Finish();
            if (failure && why)
                *why = platform::IncompleteFileText(path);
            return failure == nullptr;
        },
        error);
    return written ? StreamResult::Written : StreamResult::Failed;
}

// No file at the path, so that opening it makes a new workbook there.
bool NoFileAt(const std::string& path)
{
    struct stat st {};
    // lstat does not follow links, so a dangling link counts as a file. Only ENOENT means absent;
    // another error, such as a folder without access, gives false and leaves the following read to
    // report it.
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// The data rows of the streamed sheet as ReadRow gives them: the first row with a value is the
// header when it is row 0; a header too narrow refuses the sheet and no row goes on.
class SheetTexts : public platform::XlsxRowSink {
public:
    // The callback is held by reference and must outlive this object; ReadSheetRows keeps both
    // within one call.
    SheetTexts(std::size_t columns, const SheetRowTexts& rows) : m_columns(columns), m_rows(rows) {}

    uint32_t Columns() const override { return static_cast<uint32_t>(m_columns); }

    // Takes the sheet's rows in rising index order and returns the bytes the receiver says it
    // keeps because of them, summed over the row and any gap filled before it.
    uint64_t Row(uint32_t index, std::span<const platform::XlsxCellView> cells) override
    {
        if (!m_sawHeader) {
            m_sawHeader = true;
            // A first row that is not row 0 counts as a header of no columns, so the sheet is
            // refused as soon as at least one column is asked for.
            m_refused = HeaderColumns(index, cells) < m_columns;
            if (index == 0)
                return 0;
        }
        if (m_refused)
            return 0;
        uint64_t kept = 0;
        // Rows the sheet leaves out are handed on as empty texts, so the receiver's numbering has
        // no holes. If sheet row 4 comes right after the header, rows 1 to 3 go out empty as data
        // rows 0 to 2, then row 4 as data row 3.
        for (; m_next < index; ++m_next) {
            Clear();
            kept += m_rows(static_cast<int32_t>(m_next - 1), m_texts);
        }
        Clear();
        for (const platform::XlsxCellView& cell : cells) {
            // Stopping at the first column past the wanted ones relies on the cells coming in
            // column order.
            if (cell.column >= m_columns)
                break;
            platform::AssignXlsxCellText(cell, m_texts[cell.column]);
        }
        kept += m_rows(static_cast<int32_t>(index - 1), m_texts);
        m_next = index + 1;
        return kept;
    }
    // A sheet without rows has no header either.
    bool Refused() const { return m_refused || (!m_sawHeader && m_columns > 0); }

private:
    static std::size_t HeaderColumns(uint32_t index, std::span<const platform::XlsxCellView> cells)
    {
        // The width is the last cell's position plus one, not the number of cells: header cells in
        // columns 0 and 4 make 5 columns. A header row must therefore arrive with at least one
        // cell.
        return index == 0 ? cells.back().column + std::size_t{1} : 0;
    }
    void Clear()
    {
        // The receiver may have moved the texts away after the previous row, so the size is
        // restored before every row and whatever remains is emptied.
        m_texts.resize(m_columns);
        for (std::string& text : m_texts)
            text.clear();
    }

    const std::size_t m_columns;
    const SheetRowTexts& m_rows;
    std::vector<std::string> m_texts;
    // The next sheet row owed to the receiver; it starts at 1 because row 0 is the header.
    uint32_t m_next = 1;
    bool m_sawHeader = false;
    bool m_refused = false;
};

}  // namespace

platform::XlsxLimits SheetImportLimits(std::size_t columns)
{
    // Width and budget are set apart: a table of 5 columns still accepts a sheet 60 columns wide,
    // but may hold only what 5 cells a row at full height need.
    platform::XlsxLimits limits = platform::StreamedSheetLimits(std::max(columns, kWidestTableSheetColumns));
    // Taking at least one column keeps the budget from losing its cell share when no columns are
    // asked for.
    const uint64_t cells = uint64_t{limits.maxRows} * std::max<uint64_t>(columns, 1);
    limits.maxHeldBytes = cells * platform::kHeldBytesPerCell + platform::kReaderHeldBytes;
    // The time a read takes is the table's own: another table's sheet at full height is read
    // through only as far as this table's would be, with two shared texts a row (a state, a time).
    limits.maxElements = platform::ElementsOf(limits.maxRows, cells, 2 * uint64_t{limits.maxRows});
    return limits;
}

// Counts capacities rather than sizes, since the reserved memory is what stays held.
uint64_t HeldBytesOfRow(const std::vector<std::string>& texts)
{
    uint64_t bytes = texts.capacity() * sizeof(std::string) + 16;
    for (const std::string& text : texts)
        bytes += platform::HeapTextBytes(text.capacity());
    return bytes;
}

SheetRowsRead ReadSheetRows(const std::string& path, const std::string& sheet, std::size_t columns,
                            const SheetRowTexts& rows, platform::XlsxError* error)
{
    return ReadSheetRows(path, sheet, columns, rows, SheetImportLimits(columns), error);
}

SheetRowsRead ReadSheetRows(const std::string& path, const std::string& sheet, std::size_t columns,
                            const SheetRowTexts& rows, const platform::XlsxLimits& limits, platform::XlsxError* error)
{
    if (path.empty()) {
        if (error)
            *error = {platform::XlsxFault::CannotOpen, platform::XlsxLimit::None, 0, "no file name"};
        return SheetRowsRead::Unreadable;
    }
    if (NoFileAt(path))
        return SheetRowsRead::NoSheet;
    SheetTexts texts(columns, rows);
    bool found = false;
    // A local error is always passed to the reader, because the caller's pointer may be null.
    platform::XlsxError why;
    const bool read = platform::StreamXlsxSheet(path, sheet, texts, found, why, limits);
    if (error)
        *error = why;
    if (!read)
        return SheetRowsRead::Unreadable;
    if (!found)
        return SheetRowsRead::NoSheet;
    // Refused is asked only after the sheet was found and read: without any row it also answers
    // true, which would hide a missing sheet.
    return texts.Refused() ? SheetRowsRead::TooFewColumns : SheetRowsRead::Read;
}

CExcel::CExcel() = default;

// The result of this Close is lost, so a caller who needs to know whether the file was written
// must call Close itself. After Discard the object is not open and nothing is written here.
CExcel::~CExcel()
{
    if (m_open)
        Close();
}

std::string CExcel::GetExcelDriver() const
{
    return std::string("libxlsxwriter ") + LXW_VERSION;
}

bool CExcel::Open(const std::string& path)
{
    if (!StartOpening(path))
        return false;
    if (NoFileAt(path)) {
        m_path = path;
        m_open = true;
        return true;  // the file comes into being at Close
    }
    auto book = platform::ReadXlsxFile(path, m_openError);
    if (!book) {
        m_lastError = m_openError.text;
        return false;
    }
    m_book = std::move(*book);
    // A loaded sheet's column is a Number column when its first data row holds a number there.
    for (const auto& sheet : m_book.sheets) {
        // The file does not carry the Number or Text definitions, so they are inferred for later
        // InsertRow calls. If the first data row holds a number in column 0 and a text in column
        // 1, only column 0 is a Number column; a sheet without data rows has none.
        std::vector<bool> numbers(ColumnCount(sheet), false);
        const auto first = std::find_if(sheet.rows.begin(), sheet.rows.end(), [](const auto& r) { return r.index > 0; });
        if (first != sheet.rows.end())
            for (const auto& cell : first->cells)
                if (cell.column < numbers.size() && cell.kind == platform::XlsxCellKind::Number)
                    numbers[cell.column] = true;
        m_numberColumns.push_back(std::move(numbers));
    }
    m_path = path;
    m_open = true;
    return true;
}

bool CExcel::OpenEmpty(const std::string& path)
{
    if (!StartOpening(path))
        return false;
    m_path = path;
    m_open = true;
    return true;  // whatever is at the path stays until Close writes over it
}

bool CExcel::StartOpening(const std::string& path)
{
    // This must come before Reset: a second Open is refused and the workbook already open keeps
    // its contents.
    if (m_open) {
        m_lastError = "a workbook is already open";
        m_openError = {platform::XlsxFault::CannotOpen, platform::XlsxLimit::None, 0, m_lastError};
        return false;
    }
    if (GetExcelDriver().empty()) {
        platform::MessageBox(std::string(kExcelNoDriverText));
        return false;
    }
    if (path.empty()) {
        m_lastError = "no file name";
        m_openError = {platform::XlsxFault::CannotOpen, platform::XlsxLimit::None, 0, m_lastError};
        return false;
    }
    m_lastError.clear();
    m_openError = {};
    Reset();
    return true;
}

bool CExcel::CreateTable(const std::string& sheet, const std::vector<std::string>& columns)
{
    if (CreateTableChecked(sheet, columns))
        return true;
    platform::MessageBox(std::string(kExcelCreateTableFailedText));
    return false;
}

// Every check is made before m_book is touched, so a refused sheet leaves the workbook, its shared
// strings and m_changed as they were.
bool CExcel::CreateTableChecked(const std::string& sheet, const std::vector<std::string>& columns)
{
    if (!m_open || FindSheet(sheet) || m_book.sheets.size() >= platform::XlsxLimits{}.maxSheets)
        return false;
    std::optional<SheetColumns> plan = PlanSheet(sheet, columns);
    if (!plan)
        return false;
    std::vector<std::string>& names = plan->names;
    platform::XlsxSheet created;
    created.name = sheet;
    platform::XlsxRow header;
    header.index = 0;
    for (std::size_t c = 0; c < names.size(); ++c) {
        platform::XlsxCell cell;
        cell.column = static_cast<uint32_t>(c);
        cell.text = m_book.strings.Add(names[c]);
        header.cells.push_back(cell);
    }
    created.rows.push_back(std::move(header));
    m_book.sheets.push_back(std::move(created));
    // Flags are found by the sheet's position in m_book.sheets, so this vector must grow and
    // shrink in step with it.
    m_numberColumns.push_back(std::move(plan->numbers));
    m_changed = true;
    return true;
}

bool CExcel::InsertRow(const std::string& sheet, const std::vector<std::string>& values)
{
    platform::XlsxSheet* target = FindSheet(sheet);
    if (!target)
        return false;
    const std::size_t columns = ColumnCount(*target);
    // The new row follows the highest index, not the row count: with rows 0, 1 and 5 stored it
    // becomes row 6.
    const uint32_t index = target->rows.empty() ? 1 : target->rows.back().index + 1;
    if (index >= platform::XlsxLimits{}.maxRows || !IsStorableRow(values, columns))
        return false;
    // FindSheet returns a pointer into m_book.sheets, so the difference is the sheet's position
    // and selects its flags.
    const auto& numbers = m_numberColumns[static_cast<std::size_t>(target - m_book.sheets.data())];
    platform::XlsxRow row;
    row.index = index;
    for (std::size_t c = 0; c < columns; ++c) {
        platform::XlsxCell cell;
        cell.column = static_cast<uint32_t>(c);
        if (c < numbers.size() && numbers[c]) {
            // A text WorkbookNumberOf does not take falls through to the text path below, so a
            // Number column may hold both kinds of cell.
            if (const auto number = WorkbookNumberOf(values[c])) {
                cell.kind = platform::XlsxCellKind::Number;
                cell.number = number->value;
                cell.decimals = static_cast<int8_t>(number->decimals);
                row.cells.push_back(cell);
                continue;
            }
        }
        if (values[c].empty())
            continue;  // an empty text is a cell left out
        cell.text = m_book.strings.Add(values[c]);
        row.cells.push_back(cell);
    }
    // A row of empty texts stays in memory so the positions after it hold; the file cannot
    // carry it when it is the last row.
    target->rows.push_back(std::move(row));
    m_changed = true;
    return true;
}

int CExcel::GetRowCount(const std::string& sheet)
{
    const platform::XlsxSheet* found = FindSheet(sheet);
    if (!found)
        return -1;
    // Rows left out in between are counted: rows 0, 1 and 5 give 6. A sheet with no rows gives 1
    // like one with only a header, so a loop from 1 up to this count reads nothing from it.
    return found->rows.empty() ? 1 : static_cast<int>(found->rows.back().index) + 1;
}

int CExcel::GetColumnCount(const std::string& sheet)
{
    const platform::XlsxSheet* found = FindSheet(sheet);
    return found ? static_cast<int>(ColumnCount(*found)) : -1;
}

bool CExcel::ReadRow(const std::string& sheet, std::vector<std::string>& values, int32_t row)
{
    const platform::XlsxSheet* found = FindSheet(sheet);
    // The lower bound is tested before row is cast to unsigned below, where a negative value would
    // turn into a huge index.
    if (!found || row < 1 || row >= GetRowCount(sheet))
        return false;
    const std::size_t columns = ColumnCount(*found);
    // The binary search needs the rows sorted by index, which InsertRow keeps by always appending
    // a higher one.
    const auto it = std::lower_bound(found->rows.begin(), found->rows.end(), static_cast<uint32_t>(row),
                                     [](const platform::XlsxRow& r, uint32_t index) { return r.index < index; });
    const bool present = it != found->rows.end() && it->index == static_cast<uint32_t>(row);
    std::size_t next = 0;
    // Columns and cells are walked together, next only moving forward, so the cells must be in
    // column order. With three header columns and cells in 0 and 2, the result is a text, "" and a
    // text. A row missing from the sheet gives "" throughout. values is not cleared first, so a
    // caller reusing it must do that.
    for (std::size_t c = 0; c < columns; ++c) {
        if (present) {
            while (next < it->cells.size() && it->cells[next].column < c)
                ++next;
            if (next < it->cells.size() && it->cells[next].column == c) {
                values.push_back(platform::XlsxCellText(m_book, it->cells[next]));
                continue;
            }
        }
        values.emplace_back();
    }
    return true;
}

bool CExcel::DropTable(const std::string& sheet)
{
    const platform::XlsxSheet* found = FindSheet(sheet);
    if (!found)
        return false;
    // The position is taken before the erase, which invalidates found. The dropped sheet's texts
    // stay in m_book.strings, so the indexes held by other sheets remain right.
    const auto position = found - m_book.sheets.data();
    m_book.sheets.erase(m_book.sheets.begin() + position);
    m_numberColumns.erase(m_numberColumns.begin() + position);
    m_changed = true;
    return true;
}

void CExcel::Discard()
{
    Reset();
}

bool CExcel::Close()
{
    if (!m_open)
        return false;
    // An unchanged workbook counts as success without a write, so opening a path with no file and
    // adding nothing creates none. After a failed write the rows are gone from memory too; only
    // the reason stays in m_lastError.
    const bool written = !m_changed || Write();
    Reset();
    return written;
}

// The pointer is good only until a sheet is added or removed, as it points into the vector.
platform::XlsxSheet* CExcel::FindSheet(const std::string& name)
{
    if (!m_open)
        return nullptr;
    for (auto& sheet : m_book.sheets)
        if (SameSheetName(sheet.name, name))
            return &sheet;
    return nullptr;
}

std::size_t CExcel::ColumnCount(const platform::XlsxSheet& sheet)
{
    if (sheet.rows.empty() || sheet.rows.front().index != 0 || sheet.rows.front().cells.empty())
        return 0;
    // A blank cell inside the header still counts: only the position of the last one matters.
    return sheet.rows.front().cells.back().column + std::size_t{1};
}

// Leaves m_lastError and m_openError alone, so the reason for a failed Close can still be read
// afterwards.
void CExcel::Reset()
{
    m_open = false;
    m_changed = false;
    m_path.clear();
    m_book = {};
    m_numberColumns.clear();
}

bool CExcel::Write()
{
    return platform::AtomicWriteFileWith(
        m_path,
        [this](const std::filesystem::path& temporary, std::string* error) {
            const char* failure = WriteWorkbook(m_book, temporary);
            if (failure && error)
                *error = m_path.string() + ": " + failure;
            return failure == nullptr;
        },
        &m_lastError);
}

std::optional<std::string> AskWorkbookPath(bool save)
{
    return platform::FileDialog(
        platform::FileDialogFor(save, std::string(kExcelFileFilter), std::string(kExcelDefaultExtension)));
}

bool WriteSheetWorkbook(const std::string& path, const std::string& sheet, const std::vector<std::string>& columns,
                        const std::vector<std::vector<std::string>>& rows, std::string* error)
{
    return StreamSheet(path, sheet, columns, static_cast<int>(rows.size()),
                       [&rows](int row) { return std::optional(rows[static_cast<std::size_t>(row)]); },
                       error) == StreamResult::Written;
}

std::string WorkbookWriteFailedText(const std::string& why)
{
    return std::string(kWorkbookWriteFailedText) + "\n" + why;
}

bool ExportWorkbook(const std::string& path, const WorkbookExport& book, int rows, const WorkbookRowSource& rowAt)
{
    std::string error;
    // NothingWritten passes as success: the box for the sheet has already been shown and there was
    // no row to lose.
    if (StreamSheet(path, book.sheet, book.columns, rows, rowAt, &error) != StreamResult::Failed)
        return true;
    platform::MessageBox(WorkbookWriteFailedText(error), book.failureCaption, platform::BoxButtons::Ok,
                         book.failureIcon);
    return false;
}
