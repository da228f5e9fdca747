#pragma once
// Writing a workbook file with the writer library, sheet after sheet and row after row, in its
// constant-memory mode: each row goes to the library's temporary storage as soon as the next one
// starts, so a sheet of a million rows costs the memory of one. Rows of a sheet are written in
// ascending order, cells of a row in ascending columns.
//
// The texts a workbook keeps: a Number column's text becomes a number cell only when reading the
// cell back gives that very text ("12.50" is 12.5 shown with two decimals); any other text, a
// formula-looking one too, is stored as text exactly as written. Text is UTF-8.

#include "platform/text.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// A Number column's text as the number and the fixed decimals a number cell shows it with, when
// that cell reads back as exactly the text; nothing otherwise.
struct WorkbookNumber {
    double value = 0.0;
    int decimals = 0;
};
std::optional<WorkbookNumber> WorkbookNumberOf(std::string_view text);

// Well-formed UTF-8 without NUL or the two non-characters XML cannot carry; the length in UTF-16
// units goes to *units.
bool IsStorableText(std::string_view text, std::size_t* units);

class WorkbookWriter {
public:
    // Starts the workbook at file (a new file; the library writes it whole at Finish).
    explicit WorkbookWriter(const std::filesystem::path& file);
    // Drops an unfinished workbook: whatever the library made of it is removed.
    ~WorkbookWriter();
    WorkbookWriter(const WorkbookWriter&) = delete;
    WorkbookWriter& operator=(const WorkbookWriter&) = delete;

    bool Started() const { return m_book != nullptr; }
    // The rows that follow go to a new sheet of this name.
    bool AddSheet(const std::string& name);
    // One cell of the current sheet (row 0 is the header). An empty text is a cell left out.
    bool Text(uint32_t row, uint32_t column, const std::string& text);
    bool Number(uint32_t row, uint32_t column, double value, int decimals);
    bool Boolean(uint32_t row, uint32_t column, bool value);
    // A row of texts; the columns flagged in numberColumns hold a number cell where the text
    // reads back as itself (WorkbookNumberOf).
    bool Row(uint32_t row, const std::vector<std::string>& texts, const std::vector<bool>& numberColumns);
    // Writes the file; nullptr, or why it could not (the first fault of any call before too).
    const char* Finish();

private:
    lxw_format* FormatFor(int decimals);
    bool Check(int status);
    // The library does not see a failed write of its temporary files (a full disk, the file-size
    // limit): the rows' file must flush cleanly before the close, and each sheet in the archive
    // must hold at least the bytes its rows' file had.
    bool RowFilesWritten();
    bool SheetsWhole() const;

    std::filesystem::path m_file;
    // The library prints numbers by the thread's locale, as rows are written and at the close.
    std::unique_ptr<platform::CLocaleScope> m_cLocale;
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    std::vector<lxw_worksheet*> m_sheets;
    std::vector<long> m_rowBytes;  // per sheet, of its rows' file before the close
    std::vector<lxw_format*> m_fixedFormats;
    int m_firstError = 0;
    std::string m_escaped;
};
