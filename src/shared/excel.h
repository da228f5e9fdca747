#pragma once
// Excel workbooks (.xlsx) for the exports and imports of the record dialogs and the curve editor.
// Open loads the whole workbook into memory (or starts an empty one when there is no file yet),
// OpenEmpty starts an empty one whatever the path holds; every other operation works on that
// copy, so asking the row count before every row costs nothing; Close writes the workbook to a
// temporary file in the same folder and renames it over the old one, and only when something
// changed, so an import never rewrites the user's file.
// Nothing throws: failures are results, and operations on a closed object return false or -1.
//
// Cells of a Number column are stored as numbers only when reading them back gives the very
// text that was written ("12.50" is 12.5 shown with two decimals); any other text, a formula-
// looking one too, is stored as text exactly as written. Text is UTF-8.

#include "platform/prompts.h"
#include "platform/xlsx_reader.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// File dialogs of every export and import use these.
inline constexpr std::string_view kExcelFileFilter = "Microsoft Office Excel 工作表(*.xlsx)|*.xlsx||";
inline constexpr std::string_view kExcelDefaultExtension = "xlsx";

inline constexpr std::string_view kExcelNoDriverText = "没有安装Excel驱动!";
inline constexpr std::string_view kExcelCreateTableFailedText = "表格创建失败，请确认是否已创建";

// The save or open dialog of a workbook: the chosen path, or nothing when cancelled.
std::optional<std::string> AskWorkbookPath(bool save);

// A new workbook at path with one sheet holding the rows (OpenEmpty, CreateTable, one InsertRow
// each, Close). The file there is replaced only when every row went in and the workbook was
// written whole; otherwise it stays as it was and the result is false, with the file and why in
// *error (a sheet the workbook cannot make shows the workbook's own box first).
bool WriteSheetWorkbook(const std::string& path, const std::string& sheet, const std::vector<std::string>& columns,
                        const std::vector<std::vector<std::string>>& rows, std::string* error = nullptr);

inline constexpr std::string_view kWorkbookWriteFailedText = "数据写入失败";
// The box of a workbook that was not written: kWorkbookWriteFailedText, then the file and why.
std::string WorkbookWriteFailedText(const std::string& why);

struct WorkbookExport {
    std::string sheet;
    std::vector<std::string> columns;  // "<name> Number" / "<name> Text"
    // The box of a failed write: a row refused or the workbook not written.
    std::string failureCaption;
    platform::BoxIcon failureIcon = platform::BoxIcon::None;
};

// The row texts for sheet row i, or nothing to skip the source row i.
using WorkbookRowSource = std::function<std::optional<std::vector<std::string>>(int row)>;

// Every export of a table: `rows` source rows written into a new workbook at the path, one at a
// time as the source gives them (the rows are never all held at once). The file there is
// replaced only when the workbook has been written whole: a refused row ends the export and a
// failed write leaves the old file as it was; each shows WorkbookWriteFailedText and gives false. A sheet
// the workbook cannot make shows the workbook's own box; with no rows that is all.
bool ExportWorkbook(const std::string& path, const WorkbookExport& book, int rows, const WorkbookRowSource& rowAt);

// The widest sheet a table of the programs writes and imports (the resistivity table's 60
// columns): an import reads such a sheet at the sheet's full height.
inline constexpr std::size_t kWidestTableSheetColumns = 60;

// The limits of ReadSheetRows for a table `columns` wide: a sheet kWidestTableSheetColumns wide at
// the sheet's full height, a budget of what such a table's own rows hold at that height
// (kHeldBytesPerCell a cell of its columns) and the reader besides, and as many XML elements as
// the table's own sheet at that height has.
platform::XlsxLimits SheetImportLimits(std::size_t columns);

// What a row of texts kept by a receiver of ReadSheetRows holds: its array and every text too
// long to live inside its object, as the allocator rounds them.
uint64_t HeldBytesOfRow(const std::vector<std::string>& texts);

// How a read of a sheet's rows (ReadSheetRows) ended.
enum class SheetRowsRead { Read, Unreadable, NoSheet, TooFewColumns };

// The texts of data row `row` (0 = the first below the header), one per column asked for; the
// receiver may move them away. It gives the bytes it now holds for good because of the row
// (HeldBytesOfRow of what it kept, its own arrays' growth), charged to the read's budget.
using SheetRowTexts = std::function<uint64_t(int32_t row, std::vector<std::string>& texts)>;

// What CExcel's Open and then ReadRow of every data row give, read straight from the file with
// no workbook kept: each data row of the sheet in turn, as the texts of its first `columns`
// columns ("" for a cell the sheet leaves out, every text "" for a row it leaves out). It keeps
// no cell, so it takes sheets Open cannot: one kWidestTableSheetColumns (or `columns`) wide at
// the sheet's full height (SheetImportLimits); the texts of columns past `columns` are never
// kept, and the rows the receiver keeps count against the read's budget. A workbook it refuses is Unreadable (why in *error); a missing sheet
// (or no file at all) and a header of fewer than `columns` columns are refused once the whole
// workbook has been read, and then no row goes to `rows`. Rows that went there count only when
// the result is Read.
SheetRowsRead ReadSheetRows(const std::string& path, const std::string& sheet, std::size_t columns,
                            const SheetRowTexts& rows, platform::XlsxError* error = nullptr);
// The same under other limits (a smaller budget, say). *error is set whatever the result, for
// the read's peak of what it held.
SheetRowsRead ReadSheetRows(const std::string& path, const std::string& sheet, std::size_t columns,
                            const SheetRowTexts& rows, const platform::XlsxLimits& limits,
                            platform::XlsxError* error);

// The first line of the box of an import that read nothing.
inline constexpr std::string_view kWorkbookImportFailedText = "所选文件未能导入.";
// The first line where nothing tells why: the file may be held by another program.
inline constexpr std::string_view kWorkbookImportInUseText = "所选文件已打开, 关闭后再导入.";

// Why an import read nothing from a workbook without the table's sheet.
std::string WorkbookNoSheetReason(std::string_view sheet);

// The box of an import whose workbook could not be read: kWorkbookImportFailedText, then on a
// second line the file's name and why, as a user understands it ("文件已损坏", "文件过大（…）").
std::string WorkbookImportFailedText(const std::string& path, const platform::XlsxError& error);
// The same with the reason given: a workbook that reads but is not the table's.
std::string WorkbookImportFailedText(const std::string& path, std::string_view reason);

class CExcel {
public:
    CExcel();
    // Closes (and so writes) a workbook that is still open.
    virtual ~CExcel();
    CExcel(const CExcel&) = delete;
    CExcel& operator=(const CExcel&) = delete;

    // The writer library's name and version; never empty on a working build.
    std::string GetExcelDriver() const;

    // True when the workbook at the path was loaded, or when there is no file there yet (the
    // file comes into being at Close). False, without a box, for a file that is not a readable
    // workbook or when the object is already open.
    bool Open(const std::string& path);
    // An empty workbook for the path, for an export that replaces the file: whatever is there is
    // neither read nor touched, and only a successful Close that writes puts the new workbook in
    // its place. A Close that fails leaves it as it was, and so does one with nothing to write
    // (the workbook closed as it was opened). False for an empty path or when already open.
    bool OpenEmpty(const std::string& path);

    // columns: "<name> Text" or "<name> Number", at least one. A sheet that exists, a name Excel
    // refuses, no column or another type: the box kExcelCreateTableFailedText and false.
    bool CreateTable(const std::string& sheet, const std::vector<std::string>& columns);
    // One value per column, in column order; false without a box otherwise.
    bool InsertRow(const std::string& sheet, const std::vector<std::string>& values);
    // Data rows plus one (1 for a sheet with only its header), -1 for a missing sheet.
    int GetRowCount(const std::string& sheet);
    // The columns of the sheet's header row, -1 for a missing sheet.
    int GetColumnCount(const std::string& sheet);
    // Appends one text per header column ("" for a cell the sheet leaves out) of data row
    // `row` (1 = first below the header); false for a missing sheet or a row past the last.
    bool ReadRow(const std::string& sheet, std::vector<std::string>& values, int32_t row);
    // Removes the sheet from the workbook; false when there is none.
    bool DropTable(const std::string& sheet);
    // Writes the workbook when something changed and closes the object whatever happens. False
    // when the write failed (the old file, if any, is then untouched) or nothing was open.
    bool Close();
    // Closes without writing: the file at the path stays as it was.
    void Discard();

    bool IsOpen() const { return m_open; }
    // Why the last Open or Close failed.
    const std::string& LastError() const { return m_lastError; }
    // What kind of fault the last failed Open met, with its text.
    const platform::XlsxError& OpenError() const { return m_openError; }

private:
    platform::XlsxSheet* FindSheet(const std::string& name);
    static std::size_t ColumnCount(const platform::XlsxSheet& sheet);
    bool StartOpening(const std::string& path);
    bool CreateTableChecked(const std::string& sheet, const std::vector<std::string>& columns);
    bool Write();
    void Reset();

    bool m_open = false;
    bool m_changed = false;
    std::filesystem::path m_path;
    platform::XlsxWorkbook m_book;                 // sheets and their shared texts
    std::vector<std::vector<bool>> m_numberColumns;  // per sheet of m_book, per column
    std::string m_lastError;
    platform::XlsxError m_openError;
};
