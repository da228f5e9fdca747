#pragma once
// A small .xlsx reader: the workbook's sheets in order, and of each sheet the cells that hold a
// value (shared strings, inline strings, formula results, numbers, booleans). Formatting,
// formulas, charts and everything else are ignored. A workbook is untrusted input: every size
// is capped (zip entries, inflated bytes counted while inflating, rows, columns, cells, string
// lengths, the length of one XML token and the depth of nesting), everything the read holds (the
// XML parser's own memory, strings, names, relationships, rows and what a sink keeps) is charged
// to one budget, a DOCTYPE is refused, and any fault gives an error (its kind and text) and no
// workbook at all.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The inflated bytes a sheet part may take: room for its rows and cells at the limits, with 256
// bytes of markup a row and 64 a cell on average. LibreOffice writes a row element of about 110
// bytes and a number cell of about 40, our own writer less; a part that inflates further holds
// mostly something else.
constexpr uint64_t SheetPartBytes(uint64_t rows, uint64_t cells)
{
    return rows * 256 + cells * 64;
}

// The XML elements a read may meet in all its parts: a row's few, three a cell (its value, or an
// inline string's and its text's) and two a shared string; each costs time however small it is.
constexpr uint64_t ElementsOf(uint64_t rows, uint64_t cells, uint64_t strings)
{
    return 4 * rows + 3 * cells + 2 * strings;
}

// The inflated bytes the parts other than the largest may take together.
inline constexpr uint64_t kOtherPartsBytes = 512ull << 20;

// The bytes a std::string of that many characters takes beyond its object: none while they fit
// inside it, else a heap block as the allocator rounds it (its header included).
constexpr uint64_t HeapTextBytes(std::size_t size)
{
    return size < 16 ? 0 : ((size + 1 + 8 + 15) / 16) * 16;
}

// What a read that keeps a table's rows may hold for each cell of the table at the sheet's full
// height: a text object of the row kept, and room for its text (the tables' cells hold numbers,
// states and times, mostly short enough to live inside the text object), and what the reader
// itself holds besides (the parser, a row's cells, shared strings of a workbook the table wrote).
inline constexpr uint64_t kHeldBytesPerCell = 40;
inline constexpr uint64_t kReaderHeldBytes = 64ull << 20;

// No workbook nests elements deeper (a sheet's cells are below 10 levels), nor writes one XML
// token (a tag with its attributes, a comment, a processing instruction, a CDATA section, a
// reference) longer: the parser scans an unfinished token again on every chunk fed to it.
inline constexpr int kMaxXmlDepth = 64;
inline constexpr uint64_t kMaxXmlTokenBytes = 1ull << 20;

// The limits of a read that keeps the workbook in memory: its cells bound the memory it takes.
struct XlsxLimits {
    uint64_t maxFileBytes = 256ull << 20;    // the zip file itself
    int64_t maxEntries = 4096;               // zip entries
    uint32_t maxRows = 1048576;              // Excel's sheet size
    uint32_t maxColumns = 16384;             // column XFD
    std::size_t maxCells = 10'000'000;       // cells with a value, whole workbook
    std::size_t maxStrings = 10'000'000;     // shared and inline strings
    std::size_t maxStringLength = 32767;     // UTF-16 units, Excel's cell limit
    std::size_t maxSheets = 1024;
    uint64_t maxPartBytes = SheetPartBytes(maxRows, maxCells);  // inflated bytes of one part
    uint64_t maxSheetPartBytes = 0;                             // of one worksheet part; 0: maxPartBytes
    uint64_t maxTotalBytes = maxPartBytes + kOtherPartsBytes;   // inflated bytes of all parts read
    uint64_t maxElements = ElementsOf(maxRows, maxCells, maxStrings);  // start tags of all parts read
    // Bytes the read may hold at once, counted before they are taken: the XML parser's memory,
    // the shared strings with their index, sheet names, relationships and styles, the cells kept
    // with the texts a reader of them copies out (a shared string once for each cell naming it,
    // a number by the length it prints to), the texts of a row on its way to a sink and what the
    // sink says it keeps.
    uint64_t maxHeldBytes = 512ull << 20;
};

// The limits of a read that keeps no cell (StreamXlsxSheet): a sheet `columns` wide at the sheet's
// full height passes. Its worksheet part's inflated bytes follow from its cells, and the file may
// be as large as what it may inflate to; the read may hold what a sink keeping that sheet's rows
// holds (kHeldBytesPerCell a cell); every other part, and the entry, string and sheet limits,
// stay as they are.
constexpr XlsxLimits StreamedSheetLimits(std::size_t columns)
{
    XlsxLimits limits;
    const std::size_t fullHeight = std::size_t{limits.maxRows} * columns;
    if (fullHeight > limits.maxCells)
        limits.maxCells = fullHeight;
    limits.maxSheetPartBytes = SheetPartBytes(limits.maxRows, limits.maxCells);
    if (limits.maxSheetPartBytes < limits.maxPartBytes)
        limits.maxSheetPartBytes = limits.maxPartBytes;
    limits.maxTotalBytes = limits.maxSheetPartBytes + kOtherPartsBytes;
    limits.maxElements = ElementsOf(limits.maxRows, limits.maxCells, limits.maxStrings);
    limits.maxHeldBytes = uint64_t{limits.maxRows} * columns * kHeldBytesPerCell + kReaderHeldBytes;
    if (limits.maxTotalBytes > limits.maxFileBytes)
        limits.maxFileBytes = limits.maxTotalBytes;
    return limits;
}

// What refused a workbook, so a caller can tell a user in their words; the error text tells the
// same in detail, with the path or part and the line.
enum class XlsxFault : uint8_t {
    None,
    CannotOpen,   // no such file, not a regular file, not readable
    Empty,        // a file of no bytes
    CutShort,     // begins as a zip archive whose end is missing (an interrupted copy)
    NotWorkbook,  // not a zip archive, or one without a workbook in it
    Damaged,      // an archive or part that does not read, or holds what no sheet can
    TooLarge,     // past one of the limits (XlsxError::limit)
};

// The limit a workbook too large passed.
enum class XlsxLimit : uint8_t {
    None, FileBytes, Entries, InflatedBytes, Cells, Strings, StringLength, Sheets,
    HeldBytes,   // maxHeldBytes; also memory the system refused before the budget was spent
    TokenBytes,  // kMaxXmlTokenBytes
    Nesting,     // kMaxXmlDepth
    Elements,    // maxElements
};

struct XlsxError {
    XlsxFault fault = XlsxFault::None;
    XlsxLimit limit = XlsxLimit::None;
    uint64_t limitValue = 0;  // TooLarge: the limit's value (bytes, entries, cells, strings, units, sheets)
    std::string text;
    // The most the read held at once (XlsxLimits::maxHeldBytes), whether it read or not.
    uint64_t heldPeak = 0;
};

enum class XlsxCellKind : uint8_t { Text, Number, Boolean };

struct XlsxCell {
    uint32_t column = 0;             // 0-based (A = 0)
    XlsxCellKind kind = XlsxCellKind::Text;
    int8_t decimals = -1;            // Number: the fixed decimals of its format, -1 general
    uint32_t text = 0;               // Text: index into XlsxWorkbook::strings
    double number = 0.0;             // Number; Boolean as 0 or 1
};

struct XlsxRow {
    uint32_t index = 0;              // 0-based (row "1" = 0)
    std::vector<XlsxCell> cells;     // ascending columns, never empty
};

struct XlsxSheet {
    std::string name;                // UTF-8
    std::vector<XlsxRow> rows;       // ascending indices
};

// The workbook's strings, UTF-8, by index: their bytes in a few large blocks that never move and
// a small span each, so that a string costs its bytes and twelve more, not an object and a block
// of its own.
class XlsxStrings {
public:
    std::size_t size() const { return m_spans.size(); }
    bool empty() const { return m_spans.empty(); }
    std::string_view operator[](std::size_t index) const
    {
        const Span& span = m_spans[index];
        return {m_blocks[span.block].data.get() + span.offset, span.size};
    }
    // Appends a string; its index is the size before.
    uint32_t Add(std::string_view text);
    // The bytes taken from memory now, and the bytes Add(text) would newly take.
    uint64_t HeldBytes() const;
    uint64_t GrowthOf(std::size_t textBytes) const;

private:
    struct Block {
        std::unique_ptr<char[]> data;
        std::size_t capacity = 0;
        std::size_t used = 0;
    };
    struct Span {
        uint32_t block = 0;
        uint32_t offset = 0;
        uint32_t size = 0;
    };
    std::size_t NextBlockBytes(std::size_t textBytes) const;
    static std::size_t NextCapacity(std::size_t size, std::size_t capacity);

    std::vector<Block> m_blocks;
    std::vector<Span> m_spans;
    uint64_t m_blockBytes = 0;
};

struct XlsxWorkbook {
    std::vector<XlsxSheet> sheets;
    XlsxStrings strings;  // cells share them by index
};

// A cell of a row handed on while its sheet streams past: what XlsxCell holds, with a text cell's
// text itself, valid while the row is being handed on.
struct XlsxCellView {
    uint32_t column = 0;
    XlsxCellKind kind = XlsxCellKind::Text;
    int8_t decimals = -1;
    double number = 0.0;
    std::string_view text;
};

class XlsxRowSink {
public:
    virtual ~XlsxRowSink() = default;
    // The columns the sink takes: a text cell beyond them comes with an empty text, and its text
    // is never kept.
    virtual uint32_t Columns() const { return UINT32_MAX; }
    // One row of the sheet, in ascending order; its cells as XlsxRow holds them. Gives the bytes
    // the sink now holds for good because of it, which the read charges to its budget.
    virtual uint64_t Row(uint32_t index, std::span<const XlsxCellView> cells) = 0;
};

std::optional<XlsxWorkbook> ReadXlsxFile(const std::filesystem::path& path, std::string* error = nullptr,
                                         const XlsxLimits& limits = {});
std::optional<XlsxWorkbook> ReadXlsxFile(const std::filesystem::path& path, XlsxError& error,
                                         const XlsxLimits& limits = {});
std::optional<XlsxWorkbook> ReadXlsxBytes(std::span<const uint8_t> bytes, std::string* error = nullptr,
                                          const XlsxLimits& limits = {});

// The workbook read with every check and limit of ReadXlsxFile, keeping no cell: the rows of the
// worksheet whose name is `sheet` (compared case-folded) go to the sink as they are read, and
// every other sheet is only read through. found tells whether there was such a sheet. False,
// with the error ReadXlsxFile gives, for a workbook it refuses, even after rows went to the sink.
bool StreamXlsxSheet(const std::filesystem::path& path, std::string_view sheet, XlsxRowSink& sink, bool& found,
                     std::string* error = nullptr, const XlsxLimits& limits = {});
bool StreamXlsxSheet(const std::filesystem::path& path, std::string_view sheet, XlsxRowSink& sink, bool& found,
                     XlsxError& error, const XlsxLimits& limits = {});

// The text a cell shows: a string as stored; a number by its fixed-decimals format, otherwise
// the shortest text that reads back as the same double; a boolean as "TRUE" or "FALSE".
std::string XlsxCellText(const XlsxWorkbook& book, const XlsxCell& cell);
// The same of a streamed cell, written over out (its room reused).
void AssignXlsxCellText(const XlsxCellView& cell, std::string& out);

// "0" -> 0, "0.00" -> 2 (at most kMaxFixedDecimals); any other format code -> -1.
inline constexpr int kMaxFixedDecimals = 30;
int FixedDecimalsOfFormat(std::string_view formatCode);
// decimals >= 0: fixed notation with that many decimals; -1: shortest round-trip text.
std::string FormatXlsxNumber(double value, int decimals);

}  // namespace platform
