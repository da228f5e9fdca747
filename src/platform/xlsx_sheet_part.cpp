/*
 * Turns the XML events of one worksheet part into typed cells and hands each row that has cells to
 * a SheetRows receiver. OnStart, OnText and OnEnd move a state machine from the sheet data into a
 * row, a cell and its value or inline text, while a depth counter passes over other elements
 * inside rows and cells. BeginCell notes position, style and type; EndCell judges the collected
 * text and appends the cell to the row. An inline text reaches the receiver before the row that
 * refers to it. Rows, and cells within a row, must come in rising order.
 */
#include "platform/xlsx_part.h"

#include <algorithm>

namespace platform::xlsx {
namespace {

// "AB12" -> column 27, row 11 (0-based). False for anything else or beyond the limits.
bool ParseCellReference(std::string_view ref, const XlsxLimits& limits, uint32_t& column, uint32_t& row)
{
    std::size_t i = 0;
    uint64_t col = 0;
    for (; i < ref.size(); ++i) {
        char c = ref[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z')
            break;
        // Letters count as 1 to 26 in base 26, so "AB" is 1 * 26 + 2 = 28 and becomes index 27
        // below. Testing the limit at each letter keeps a long run of letters from overflowing.
        col = col * 26 + static_cast<uint64_t>(c - 'A' + 1);
        if (col > limits.maxColumns)
            return false;
    }
    // Both halves are required: without letters i is still 0, without digits it is already at the
    // end.
    if (i == 0 || i == ref.size())
        return false;
    uint64_t r = 0;
    for (; i < ref.size(); ++i) {
        const char c = ref[i];
        if (c < '0' || c > '9')
            return false;
        r = r * 10 + static_cast<uint64_t>(c - '0');
        if (r > limits.maxRows)
            return false;
    }
    // Rows are numbered from 1, so "A0" names no cell, and the subtraction below cannot wrap.
    if (r == 0)
        return false;
    column = static_cast<uint32_t>(col - 1);
    row = static_cast<uint32_t>(r - 1);
    return true;
}

// The cells of one worksheet, row by row as they stream past; nothing after the cells is read.
class SheetPart : public XmlPart {
public:
    SheetPart(ReadState& state, const std::string& name, const XlsxStrings& strings, std::size_t sharedCount,
              const std::vector<int8_t>& decimalsOfStyle, SheetRows& rows)
        : XmlPart(state, name), m_strings(strings), m_sharedCount(sharedCount), m_decimalsOfStyle(decimalsOfStyle),
          m_rows(rows), m_keptColumns(rows.KeptColumns()), m_copiedOut(rows.ChargesCellTexts())
    {
        const XlsxLimits& limits = state.limits;
        // A sheet limit of 0 stands for none of its own; the general part limit then applies.
        SetMaxBytes(limits.maxSheetPartBytes != 0 ? limits.maxSheetPartBytes : limits.maxPartBytes);
    }
    // The row being read is given back with the part.
    ~SheetPart() override { m_state.budget.Release(m_cells.capacity() * sizeof(XlsxCell) + m_rowTextBytes); }
    SheetPart(const SheetPart&) = delete;
    SheetPart& operator=(const SheetPart&) = delete;

protected:
    bool OnStart(std::string_view name, const Attributes& attributes) override
    {
        // A row inside a row, or a cell inside a cell, would hide the rows or cells it holds: the
        // sheet is damaged, not shorter.
        if (name == "row" && m_where == Where::Row)
            return Fail("a row inside a row");
        if (name == "row" && m_where != Where::Outside && m_where != Where::SheetData)
            return Fail("a row inside a cell");
        if (name == "c" && m_where != Where::Outside && m_where != Where::SheetData && m_where != Where::Row)
            return Fail("a cell inside a cell");
        // The checks above run even while skipping, so a row buried in a passed-over element of
        // another row still fails. Counting the depth lets OnEnd find the end tag that matches the
        // first skipped element.
        if (m_skip > 0) {
            ++m_skip;
            return true;
        }
        switch (m_where) {
        case Where::Outside:
            if (name == "sheetData")
                m_where = Where::SheetData;
            return true;
        case Where::SheetData:
            // Other elements at this level change no state, so a row inside one of them is still
            // read.
            return name != "row" || BeginRow(attributes);
        case Where::Row:
            if (name == "c")
                return BeginCell(attributes);
            m_skip = 1;
            return true;
        case Where::Cell:
            if (name == "v") {
                m_where = Where::Value;
                m_value.clear();
                m_valueUnits = 0;
            } else if (name == "is") {
                m_where = Where::Inline;
                m_inline.Begin();
            } else {
                m_skip = 1;
            }
            return true;
        case Where::Value:
            m_skip = 1;  // only the value's own text counts
            return true;
        case Where::Inline:
            m_inline.Start(name);
            return true;
        }
        return true;
    }

    bool OnEnd(std::string_view name) override
    {
        if (m_skip > 0) {
            --m_skip;
            return true;
        }
        switch (m_where) {
        case Where::Outside:
            return true;
        case Where::SheetData:
            return name != "sheetData" || Done();
        case Where::Row: {
            m_where = Where::SheetData;
            // A row without cells is not handed on, so a receiver can see gaps in the row indexes.
            // The charge for inline texts ends here whether or not the receiver took the row,
            // while m_cells keeps its storage for the next one.
            const bool kept = m_cells.empty() || m_rows.Row(*this, m_rowIndex, m_cells);
            m_state.budget.Release(m_rowTextBytes);
            m_rowTextBytes = 0;
            return kept;
        }
        case Where::Cell:
            m_where = Where::Row;
            return EndCell();
        case Where::Value:
            m_where = Where::Cell;
            m_hasValue = true;
            return true;
        case Where::Inline:
            // Inline text has elements of its own, so an end tag leaves this state only when
            // m_inline says its outermost one has closed.
            if (m_inline.End()) {
                m_where = Where::Cell;
                m_hasInline = true;
            }
            return true;
        }
        return true;
    }

    bool OnText(std::string_view text) override
    {
        if (m_skip > 0)
            return true;
        // The value is appended to, since its text may come in several pieces; m_valueUnits
        // carries the running count between them.
        if (m_where == Where::Value)
            return AppendCapped(*this, m_state.limits, m_value, m_valueUnits, text);
        if (m_where == Where::Inline)
            return m_inline.Text(*this, m_state.limits, text);
        return true;
    }

private:
    enum class Where { Outside, SheetData, Row, Cell, Value, Inline };
    enum class Type { Number, Shared, String, Boolean, Unknown };

    static Type TypeOf(std::string_view type)
    {
        if (type.empty() || type == "n")
            return Type::Number;
        if (type == "s")
            return Type::Shared;
        // Formula strings, errors and dates are all taken as the text the cell carries, without
        // interpreting it.
        if (type == "inlineStr" || type == "str" || type == "e" || type == "d")
            return Type::String;
        return type == "b" ? Type::Boolean : Type::Unknown;
    }

    bool BeginRow(const Attributes& attributes)
    {
        // A row without a number follows the last one. m_lastRow is 0-based and this number
        // 1-based, hence the 2: at the start -1 + 2 gives row 1.
        uint64_t number = static_cast<uint64_t>(m_lastRow + 2);
        const std::optional<std::string_view> r = attributes.Cell().r;
        if (r && !ParseUint(*r, number))
            return Fail("a row with an invalid number");
        if (number == 0 || number > m_state.limits.maxRows)
            return Fail("a row number outside the sheet's limits");
        // Numbers may jump ahead but not repeat or go back: after row 5, m_lastRow is 4, and
        // another row 5 gives 4 <= 4 and fails.
        if (static_cast<int64_t>(number - 1) <= m_lastRow)
            return Fail("rows out of order");
        m_rowIndex = static_cast<uint32_t>(number - 1);
        m_lastRow = m_rowIndex;
        m_lastColumn = -1;
        m_cells.clear();
        m_where = Where::Row;
        return true;
    }

    bool BeginCell(const Attributes& attributes)
    {
        // A cell without a reference sits right after the previous one: after column C, index 2,
        // it gets index 3. In a new row m_lastColumn is -1, which gives column 0.
        const uint64_t next = static_cast<uint64_t>(m_lastColumn + 1);
        uint32_t column = static_cast<uint32_t>(std::min<uint64_t>(next, m_state.limits.maxColumns));
        const Attributes::OfCell plain = attributes.Cell();
        if (const std::optional<std::string_view> ref = plain.r) {
            uint32_t refRow = 0;
            if (!ParseCellReference(*ref, m_state.limits, column, refRow))
                return Fail("the cell reference " + std::string(*ref) + " is outside the sheet's limits");
            if (refRow != m_rowIndex)
                return Fail("a cell outside its row");
        } else if (column >= m_state.limits.maxColumns) {
            return Fail("a cell beyond the last column");
        }
        // Gaps are allowed, repeats are not, so the row's cells reach the receiver sorted by
        // column with no column twice.
        if (static_cast<int64_t>(column) <= m_lastColumn)
            return Fail("cells out of order");
        m_lastColumn = column;
        m_style = 0;
        if (plain.s && !ParseUint(*plain.s, m_style))
            return Fail("a cell with an invalid style");
        m_type = TypeOf(plain.t.value_or(""));
        // Copied because the failure is reported only in EndCell, when the attributes of the start
        // tag are no longer at hand.
        if (m_type == Type::Unknown)
            m_unknownType = plain.t.value_or("");
        m_column = column;
        m_hasValue = false;
        m_hasInline = false;
        // The texts are emptied along with their flags, so nothing of the previous cell can be
        // read as this one's.
        m_value.clear();
        m_inline.Clear();
        m_where = Where::Cell;
        return true;
    }

    bool EndCell()
    {
        XlsxCell cell;
        cell.column = m_column;
        switch (m_type) {
        case Type::Number:
            if (!m_hasValue)
                return true;  // a formatted empty cell holds nothing
            if (!ParseNumber(m_value, cell.number))
                return Fail("a number cell that holds no number");
            cell.kind = XlsxCellKind::Number;
            // A style past the end of the table is no error; the cell gets -1 decimals instead.
            cell.decimals = m_style < m_decimalsOfStyle.size() ? m_decimalsOfStyle[m_style] : int8_t{-1};
            // The text charged for is the printed number, by an upper bound of its length, as only
            // the number itself is stored here.
            if (m_copiedOut && !Hold(m_state, *this, HeapTextBytes(PrintedLengthBound(cell.number, cell.decimals))))
                return false;
            break;
        case Type::Shared: {
            uint64_t index = 0;
            // The bound is the shared count, not the size of m_strings: a receiver may append
            // inline texts to the same strings during the read, and an index beyond the shared
            // ones would otherwise find one of those.
            if (!m_hasValue || !ParseUint(m_value, index) || index >= m_sharedCount)
                return Fail("a shared string index out of range");
            // Each cell read out gets its own copy of the shared text.
            if (m_copiedOut && !Hold(m_state, *this, HeapTextBytes(m_strings[index].size())))
                return false;
            cell.text = static_cast<uint32_t>(index);
            break;
        }
        case Type::String: {
            if (!m_hasInline && !m_hasValue)
                return true;
            // With both an inline text and a value, the inline text wins. It is checked even when
            // its column is not kept, so a sheet that is only checked fails on the same bad text.
            std::string& text = m_hasInline ? m_inline.text : m_value;
            if (!CheckString(m_state, *this, text))
                return false;
            cell.text = kUnkeptText;
            if (m_column < m_keptColumns) {
                // Held with the row till it has gone on, and by a reader copying it out.
                const uint64_t held = text.size() + (m_copiedOut ? HeapTextBytes(text.size()) : 0);
                if (!Hold(m_state, *this, held))
                    return false;
                // Counted before KeepText, which may swap another string into text. Just the plain
                // size is added, so the end of the row gives back that part and not the charge for
                // the reader's copy.
                m_rowTextBytes += text.size();
                if (!m_rows.KeepText(*this, text, cell.text))
                    return false;
            }
            break;
        }
        case Type::Boolean: {
            const std::string_view flag = Trimmed(m_value);
            // Unlike a number or text cell, a boolean one without a value is an error rather than
            // an empty cell.
            if (!m_hasValue || (flag != "0" && flag != "1"))
                return Fail("a boolean cell that is neither 0 nor 1");
            cell.kind = XlsxCellKind::Boolean;
            cell.number = flag == "1" ? 1.0 : 0.0;
            break;
        }
        case Type::Unknown:
            return Fail("an unknown cell type " + m_unknownType);
        }
        // Cells that held nothing have returned above and do not count. The counter lives in the
        // read state, not in this part, and exactly maxCells cells are still accepted.
        if (++m_state.cells > m_state.limits.maxCells)
            return TooLarge(XlsxLimit::Cells, m_state.limits.maxCells,
                            "more than " + std::to_string(m_state.limits.maxCells) + " cells");
        // Growth is charged before push_back can allocate; the destructor releases the charge by
        // the vector's final capacity.
        if (!ReserveOneMore(m_state, *this, m_cells))
            return false;
        m_cells.push_back(cell);
        return true;
    }

    const XlsxStrings& m_strings;
    const std::size_t m_sharedCount;
    const std::vector<int8_t>& m_decimalsOfStyle;
    SheetRows& m_rows;
    const uint32_t m_keptColumns;
    const bool m_copiedOut;
    uint64_t m_rowTextBytes = 0;  // charged for the inline texts of the row being read

    Where m_where = Where::Outside;
    int m_skip = 0;  // depth inside an element whose content is left out
    // The last row and column are 0-based, with -1 for none yet; they are signed so that index 0
    // compares as greater.
    int64_t m_lastRow = -1;
    uint32_t m_rowIndex = 0;
    int64_t m_lastColumn = -1;
    std::vector<XlsxCell> m_cells;  // of the row being read
    // The cell being read.
    uint32_t m_column = 0;
    uint64_t m_style = 0;
    Type m_type = Type::Number;
    std::string m_unknownType;
    std::string m_value;
    std::size_t m_valueUnits = 0;
    RichText m_inline;
    bool m_hasValue = false;
    bool m_hasInline = false;
};

}  // namespace

bool ReadSheetPart(ReadState& state, const std::string& name, const XlsxStrings& strings, std::size_t sharedCount,
                   const std::vector<int8_t>& decimalsOfStyle, SheetRows& rows)
{
    // The part is a temporary, so its destructor returns the row's charges before the caller sees
    // the result, on failure too.
    return SheetPart(state, name, strings, sharedCount, decimalsOfStyle, rows).Parse();
}

}  // namespace platform::xlsx
