/*
 * Writes a workbook through the writer library and checks afterwards that the file holds what was
 * handed over. A caller adds a sheet, writes its cells and at the end calls Finish; cell calls go
 * to the sheet added last. Row lets WorkbookNumberOf decide between a number and a text cell. The
 * first library error is kept while writing goes on, so Finish can report it even when earlier
 * return values were ignored. Finish then compares the sheet sizes in the archive with the row
 * bytes counted before the close.
 */
#include "shared/workbook_writer.h"

#include "platform/text.h"
#include "platform/xlsx_reader.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// The slow check of a text the quick one cannot decide: the number as the library will store it
// (16 significant digits) must show the very text again.
std::optional<WorkbookNumber> NumberByRoundTrip(std::string_view text, double value, int decimals)
{
    // With 16 significant digits 12345678901234567 would be stored as 12345678901234570; that no
    // longer shows the given text, so the cell stays text.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 16);
    double stored = 0.0;
    std::from_chars(buffer, written.ptr, stored);
    if (platform::FormatXlsxNumber(stored, decimals) != text)
        return std::nullopt;
    return WorkbookNumber{stored, decimals};
}

// Readers decode "_xHHHH_" as one character; a text that holds such a run literally gets its
// underscore escaped so it reads back as written.
const std::string& EscapeUnderscores(const std::string& text, std::string& out)
{
    if (text.find("_x") == std::string::npos)
        return text;
    auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The seventh character must exist and be an underscore. Just the opening underscore is
        // replaced, so "_x0041_" becomes "_x005F_x0041_", and its closing underscore can still
        // open a further run.
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && hex(text[i + 2]) && hex(text[i + 3]) &&
            hex(text[i + 4]) && hex(text[i + 5]) && text[i + 6] == '_')
            out += "_x005F_";
        else
            out += text[i];
    }
    return out;
}

}  // namespace

std::optional<WorkbookNumber> WorkbookNumberOf(std::string_view text)
{
    // Plain decimals only: "-"? digits, then "." and digits. The text must be the one fixed
    // notation prints: no leading zero before another digit, no bare dot, no "-0".
    if (text.empty() || text.size() > 350)
        return std::nullopt;
    std::size_t i = text[0] == '-' ? 1 : 0;
    const std::size_t intStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    const std::size_t intDigits = i - intStart;
    int decimals = 0;
    if (i < text.size()) {
        if (text[i] != '.')
            return std::nullopt;
        const std::size_t fracStart = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        if (i != text.size() || i == fracStart)
            return std::nullopt;
        decimals = static_cast<int>(i - fracStart);
    }
    // Refuses ".5" and "007" but lets "0.5" pass, since a single zero before the point is how
    // fixed notation prints it.
    if (intDigits == 0 || (intDigits > 1 && text[intStart] == '0') || decimals > platform::kMaxFixedDecimals)
        return std::nullopt;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    if (value == 0.0 && std::signbit(value))
        return std::nullopt;  // "-0" would not survive other readers
    // Up to 15 significant digits every decimal survives the double and its 16-digit print, so
    // the canonical text shows again; longer ones are checked the slow way.
    std::size_t significant = 0;
    bool leading = true;
    for (const char c : text) {
        // The sign, the point and leading zeros do not count: "0.00120" has three significant
        // digits, "12.50" has four and gives 12.5 with two decimals.
        if (c < '0' || c > '9' || (leading && c == '0'))
            continue;
        leading = false;
        ++significant;
    }
    if (significant > 15)
        return NumberByRoundTrip(text, value, decimals);
    return WorkbookNumber{value, decimals};
}

bool IsStorableText(std::string_view text, std::size_t* units)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0x20 && lead < 0x80) {  // the common case: printable ASCII
            ++count;
            ++i;
            continue;
        }
        uint32_t cp = 0;
        std::size_t length = 0;
        // The lead byte gives the length and the first bits of the code point; a continuation byte
        // in lead position, or 0xF8 and above, ends in the refusal.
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
        // Smallest code point per sequence length, indexed by length: C0 AF decodes to 0x2F, below
        // 0x80, and is refused as overlong. Surrogates are refused too. A refusal leaves *units
        // untouched.
        static constexpr uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0 ||
            cp == 0xFFFE || cp == 0xFFFF)
            return false;
        // Code points from 0x10000 take a surrogate pair in UTF-16, so U+1F600 counts as two.
        count += cp >= 0x10000 ? 2 : 1;
        i += length;
    }
    if (units)
        *units = count;
    return true;
}

WorkbookWriter::WorkbookWriter(const std::filesystem::path& file)
    : m_file(file), m_cLocale(std::make_unique<platform::CLocaleScope>()),
      m_fixedFormats(platform::kMaxFixedDecimals + 1, nullptr)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    m_book = workbook_new_opt(m_file.c_str(), &options);
}

WorkbookWriter::~WorkbookWriter()
{
    // Finish nulls m_book after the close, so this frees a workbook that was not finished and does
    // not free one twice.
    if (m_book)
        lxw_workbook_free(m_book);
}

// A later success does not clear a stored error; the return value speaks for this call alone.
bool WorkbookWriter::Check(int status)
{
    if (status != LXW_NO_ERROR && m_firstError == LXW_NO_ERROR)
        m_firstError = status;
    return status == LXW_NO_ERROR;
}

lxw_format* WorkbookWriter::FormatFor(int decimals)
{
    if (decimals < 0 || decimals > platform::kMaxFixedDecimals)
        return nullptr;
    // A reference to the slot, so the new format is stored for the next cell with the same
    // decimals: 2 gives the code "0.00". The workbook owns the formats.
    lxw_format*& format = m_fixedFormats[static_cast<std::size_t>(decimals)];
    if (!format) {
        const std::string code = decimals == 0 ? "0" : "0." + std::string(static_cast<std::size_t>(decimals), '0');
        format = workbook_add_format(m_book);
        format_set_num_format(format, code.c_str());
    }
    return format;
}

bool WorkbookWriter::AddSheet(const std::string& name)
{
    if (!m_book)
        return false;
    // A refused name leaves m_sheet null, so the cells that follow fail instead of landing in the
    // previous sheet. m_sheets keeps the order of adding, which SheetsWhole relies on for part
    // numbers.
    m_sheet = workbook_add_worksheet(m_book, name.c_str());
    if (m_sheet)
        m_sheets.push_back(m_sheet);
    return Check(m_sheet ? LXW_NO_ERROR : LXW_ERROR_SHEETNAME_ALREADY_USED);
}

bool WorkbookWriter::Text(uint32_t row, uint32_t column, const std::string& text)
{
    if (!m_sheet)
        return Check(LXW_ERROR_NULL_PARAMETER_IGNORED);
    if (text.empty())
        return true;
    return Check(worksheet_write_string(m_sheet, row, static_cast<lxw_col_t>(column),
                                        EscapeUnderscores(text, m_escaped).c_str(), nullptr));
}

bool WorkbookWriter::Number(uint32_t row, uint32_t column, double value, int decimals)
{
    if (!m_sheet)
        return Check(LXW_ERROR_NULL_PARAMETER_IGNORED);
    return Check(worksheet_write_number(m_sheet, row, static_cast<lxw_col_t>(column), value, FormatFor(decimals)));
}

bool WorkbookWriter::Boolean(uint32_t row, uint32_t column, bool value)
{
    if (!m_sheet)
        return Check(LXW_ERROR_NULL_PARAMETER_IGNORED);
    return Check(worksheet_write_boolean(m_sheet, row, static_cast<lxw_col_t>(column), value ? 1 : 0, nullptr));
}

bool WorkbookWriter::Row(uint32_t row, const std::vector<std::string>& texts, const std::vector<bool>& numberColumns)
{
    bool written = true;
    for (std::size_t c = 0; c < texts.size(); ++c) {
        const auto column = static_cast<uint32_t>(c);
        if (c < numberColumns.size() && numberColumns[c]) {
            if (const std::optional<WorkbookNumber> number = WorkbookNumberOf(texts[c])) {
                // The call stands before && written so that it runs even after a failure: one bad
                // cell does not stop the rest of the row.
                written = Number(row, column, number->value, number->decimals) && written;
                continue;
            }
        }
        written = Text(row, column, texts[c]) && written;
    }
    return written;
}

const char* WorkbookWriter::Finish()
{
    if (!m_book)
        return "the writer could not start";
    // Must come before the close, which frees the sheets and their row files.
    const bool rowsWritten = RowFilesWritten();
    // The close frees the workbook whatever happens.
    const lxw_error closed = workbook_close(m_book);
    m_book = nullptr;
    // Cell calls after this find no sheet and are refused instead of reaching freed memory.
    m_sheet = nullptr;
    m_cLocale.reset();
    Check(closed);
    if (m_firstError != LXW_NO_ERROR)
        return lxw_strerror(static_cast<lxw_error>(m_firstError));
    if (!rowsWritten)
        return "a temporary file of the rows could not be written";
    if (!SheetsWhole())
        return "a sheet was not written whole";
    return nullptr;
}

bool WorkbookWriter::RowFilesWritten()
{
    bool written = true;
    for (lxw_worksheet* sheet : m_sheets) {
        long bytes = 0;
        if (FILE* rows = sheet->optimize_tmpfile) {
            // Flushing first pushes buffered bytes out, so a full disk shows here and ftell counts
            // them. The last row may still be in the library's memory, which makes the count a
            // lower bound.
            written = std::fflush(rows) == 0 && !std::ferror(rows) && written;
            bytes = std::ftell(rows);
        }
        m_rowBytes.push_back(bytes);
    }
    return written;
}

bool WorkbookWriter::SheetsWhole() const
{
    // What the library writes around a sheet's rows at the least: the XML declaration, the
    // worksheet's opening with its namespaces, its views and format, the page margins and the end.
    constexpr zip_uint64_t kSheetFrameBytes = 256;
    int code = 0;
    zip_t* archive = zip_open(m_file.c_str(), ZIP_RDONLY, &code);
    if (!archive)
        return false;
    bool whole = true;
    for (std::size_t i = 0; i < m_rowBytes.size() && whole; ++i) {
        const std::string part = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
        zip_stat_t st;
        zip_stat_init(&st);
        // Part numbers start at 1 in the order of adding. The stat size is the uncompressed one,
        // so 1000 row bytes need a part of at least 1256; a failed ftell of -1 counts as 0.
        whole = zip_stat(archive, part.c_str(), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
                st.size >= static_cast<zip_uint64_t>(std::max(m_rowBytes[i], 0L)) + kSheetFrameBytes;
    }
    zip_discard(archive);
    return whole;
}
