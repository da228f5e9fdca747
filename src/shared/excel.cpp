#include "shared/excel.h"

#include "platform/file_io.h"
#include "platform/prompts.h"
#include "platform/text.h"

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

namespace {

constexpr std::size_t kMaxSheetNameLength = 31;  // UTF-16 units, as Excel counts
constexpr std::size_t kMaxCellLength = 32767;

bool SameSheetName(std::string_view a, std::string_view b)
{
    return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())).toCaseFolded() ==
           QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())).toCaseFolded();
}

// Well-formed UTF-8 without NUL or the two non-characters XML cannot carry; the length in UTF-16
// units goes to *units.
bool IsStorableText(std::string_view text, std::size_t* units)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0;
        std::size_t length = 0;
        if (lead < 0x80) {
            cp = lead;
            length = 1;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F;
            length = 2;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F;
            length = 3;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07;
            length = 4;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        static constexpr uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0 ||
            cp == 0xFFFE || cp == 0xFFFF)
            return false;
        count += cp >= 0x10000 ? 2 : 1;
        i += length;
    }
    if (units)
        *units = count;
    return true;
}

bool IsValidSheetName(const std::string& name)
{
    std::size_t units = 0;
    if (name.empty() || !IsStorableText(name, &units) || units > kMaxSheetNameLength)
        return false;
    if (name.front() == '\'' || name.back() == '\'')
        return false;
    for (const char c : name)
        if (std::strchr("[]:*?/\\", c) || static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

// A Number column's text as a number cell, when reading it back gives exactly that text:
// plain decimals only, shown with as many decimals as written. The writer keeps 16 significant
// digits, so the check is made on the value as it will be stored.
std::optional<std::pair<double, int>> NumberCellOf(std::string_view text)
{
    if (text.empty() || text.size() > 350)
        return std::nullopt;
    if (text.find_first_not_of("-.0123456789") != std::string_view::npos)
        return std::nullopt;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    if (value == 0.0 && std::signbit(value))
        return std::nullopt;  // "-0" would not survive other readers
    const auto dot = text.find('.');
    const int decimals = dot == std::string_view::npos ? 0 : static_cast<int>(text.size() - dot - 1);
    if (decimals > platform::kMaxFixedDecimals)
        return std::nullopt;
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 16);
    double stored = 0.0;
    std::from_chars(buffer, written.ptr, stored);
    if (platform::FormatXlsxNumber(stored, decimals) != text)
        return std::nullopt;
    return std::make_pair(stored, decimals);
}

// Readers decode "_xHHHH_" as one character; a text that holds such a run literally gets its
// underscore escaped so it reads back as written.
std::string EscapeUnderscores(const std::string& text)
{
    if (text.find("_x") == std::string::npos)
        return text;
    auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && hex(text[i + 2]) && hex(text[i + 3]) &&
            hex(text[i + 4]) && hex(text[i + 5]) && text[i + 6] == '_')
            out += "_x005F_";
        else
            out += text[i];
    }
    return out;
}

// "测深 Number" -> {"测深", true}.
std::optional<std::pair<std::string, bool>> ParseColumnDefinition(const std::string& definition)
{
    const auto typeStart = definition.find_last_of(' ');
    if (typeStart == std::string::npos)
        return std::nullopt;
    const QString type = QString::fromStdString(definition.substr(typeStart + 1)).toLower();
    if (type != u"text" && type != u"number")
        return std::nullopt;
    const auto nameEnd = definition.find_last_not_of(' ', typeStart);
    if (nameEnd == std::string::npos)
        return std::nullopt;
    std::string name = definition.substr(0, nameEnd + 1);
    std::size_t units = 0;
    if (!IsStorableText(name, &units) || units > kMaxCellLength)
        return std::nullopt;
    return std::make_pair(std::move(name), type == u"number");
}

// Writes the workbook to the file; nullptr, or why it could not. The writer's number text
// follows the thread's locale, hence the C locale around it.
const char* WriteWorkbook(const platform::XlsxWorkbook& book, const std::filesystem::path& file)
{
    const platform::CLocaleScope cLocale;
    lxw_error result = LXW_NO_ERROR;
    lxw_workbook_options options{};
    lxw_workbook* workbook = workbook_new_opt(file.c_str(), &options);
    if (!workbook)
        return "the writer could not start";
    std::vector<lxw_format*> fixedFormats(platform::kMaxFixedDecimals + 1, nullptr);
    auto formatFor = [&](int decimals) -> lxw_format* {
        if (decimals < 0 || decimals > platform::kMaxFixedDecimals)
            return nullptr;
        if (!fixedFormats[decimals]) {
            const std::string code = decimals == 0 ? "0" : "0." + std::string(decimals, '0');
            fixedFormats[decimals] = workbook_add_format(workbook);
            format_set_num_format(fixedFormats[decimals], code.c_str());
        }
        return fixedFormats[decimals];
    };
    for (const auto& sheet : book.sheets) {
        lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheet.name.c_str());
        if (!worksheet) {
            result = LXW_ERROR_SHEETNAME_ALREADY_USED;
            break;
        }
        for (const auto& row : sheet.rows) {
            for (const auto& cell : row.cells) {
                const auto r = static_cast<lxw_row_t>(row.index);
                const auto c = static_cast<lxw_col_t>(cell.column);
                lxw_error status = LXW_NO_ERROR;
                switch (cell.kind) {
                case platform::XlsxCellKind::Text: {
                    const std::string& text = book.strings[cell.text];
                    if (!text.empty())
                        status = worksheet_write_string(worksheet, r, c, EscapeUnderscores(text).c_str(), nullptr);
                    break;
                }
                case platform::XlsxCellKind::Number:
                    status = worksheet_write_number(worksheet, r, c, cell.number, formatFor(cell.decimals));
                    break;
                case platform::XlsxCellKind::Boolean:
                    status = worksheet_write_boolean(worksheet, r, c, cell.number != 0.0 ? 1 : 0, nullptr);
                    break;
                }
                if (status != LXW_NO_ERROR && result == LXW_NO_ERROR)
                    result = status;
            }
        }
    }
    // workbook_close frees the workbook whatever happens.
    const lxw_error closed = workbook_close(workbook);
    if (result == LXW_NO_ERROR)
        result = closed;
    return result == LXW_NO_ERROR ? nullptr : lxw_strerror(result);
}

}  // namespace

CExcel::CExcel() = default;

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
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
        m_path = path;
        m_open = true;
        return true;  // the file comes into being at Close
    }
    auto book = platform::ReadXlsxFile(path, &m_lastError);
    if (!book)
        return false;
    m_book = std::move(*book);
    // A loaded sheet's column is a Number column when its first data row holds a number there.
    for (const auto& sheet : m_book.sheets) {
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
    if (m_open) {
        m_lastError = "a workbook is already open";
        return false;
    }
    if (GetExcelDriver().empty()) {
        platform::MessageBox(std::string(kExcelNoDriverText));
        return false;
    }
    if (path.empty()) {
        m_lastError = "no file name";
        return false;
    }
    m_lastError.clear();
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

bool CExcel::CreateTableChecked(const std::string& sheet, const std::vector<std::string>& columns)
{
    if (!m_open || !IsValidSheetName(sheet) || FindSheet(sheet) || columns.empty())
        return false;
    if (m_book.sheets.size() >= platform::XlsxLimits{}.maxSheets ||
        columns.size() > platform::XlsxLimits{}.maxColumns)
        return false;
    std::vector<std::string> names;
    std::vector<bool> numbers;
    for (const auto& definition : columns) {
        auto parsed = ParseColumnDefinition(definition);
        if (!parsed)
            return false;
        for (const auto& other : names)
            if (SameSheetName(other, parsed->first))
                return false;  // two columns of one name
        names.push_back(std::move(parsed->first));
        numbers.push_back(parsed->second);
    }
    platform::XlsxSheet created;
    created.name = sheet;
    platform::XlsxRow header;
    header.index = 0;
    for (std::size_t c = 0; c < names.size(); ++c) {
        platform::XlsxCell cell;
        cell.column = static_cast<uint32_t>(c);
        cell.text = static_cast<uint32_t>(m_book.strings.size());
        m_book.strings.push_back(std::move(names[c]));
        header.cells.push_back(cell);
    }
    created.rows.push_back(std::move(header));
    m_book.sheets.push_back(std::move(created));
    m_numberColumns.push_back(std::move(numbers));
    m_changed = true;
    return true;
}

bool CExcel::InsertRow(const std::string& sheet, const std::vector<std::string>& values)
{
    platform::XlsxSheet* target = FindSheet(sheet);
    if (!target)
        return false;
    const std::size_t columns = ColumnCount(*target);
    if (columns == 0 || values.size() != columns)
        return false;
    const uint32_t index = target->rows.empty() ? 1 : target->rows.back().index + 1;
    if (index >= platform::XlsxLimits{}.maxRows)
        return false;
    for (const auto& value : values) {
        std::size_t units = 0;
        if (!IsStorableText(value, &units) || units > kMaxCellLength)
            return false;
    }
    const auto& numbers = m_numberColumns[static_cast<std::size_t>(target - m_book.sheets.data())];
    platform::XlsxRow row;
    row.index = index;
    for (std::size_t c = 0; c < columns; ++c) {
        platform::XlsxCell cell;
        cell.column = static_cast<uint32_t>(c);
        if (c < numbers.size() && numbers[c]) {
            if (const auto number = NumberCellOf(values[c])) {
                cell.kind = platform::XlsxCellKind::Number;
                cell.number = number->first;
                cell.decimals = static_cast<int8_t>(number->second);
                row.cells.push_back(cell);
                continue;
            }
        }
        if (values[c].empty())
            continue;  // an empty text is a cell left out
        cell.text = static_cast<uint32_t>(m_book.strings.size());
        m_book.strings.push_back(values[c]);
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
    if (!found || row < 1 || row >= GetRowCount(sheet))
        return false;
    const std::size_t columns = ColumnCount(*found);
    const auto it = std::lower_bound(found->rows.begin(), found->rows.end(), static_cast<uint32_t>(row),
                                     [](const platform::XlsxRow& r, uint32_t index) { return r.index < index; });
    const bool present = it != found->rows.end() && it->index == static_cast<uint32_t>(row);
    std::size_t next = 0;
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
    const bool written = !m_changed || Write();
    Reset();
    return written;
}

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
    return sheet.rows.front().cells.back().column + std::size_t{1};
}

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
                        const std::vector<std::vector<std::string>>& rows)
{
    CExcel excel;
    if (!excel.OpenEmpty(path))
        return false;
    bool written = excel.CreateTable(sheet, columns);
    for (std::size_t r = 0; written && r < rows.size(); ++r)
        written = excel.InsertRow(sheet, rows[r]);
    if (!written) {
        excel.Discard();
        return false;
    }
    return excel.Close();
}
