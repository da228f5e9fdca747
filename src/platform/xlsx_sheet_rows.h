#pragma once
// Where the rows of a worksheet part go as the reader reads them: kept in the workbook, only
// checked, or handed to a caller's sink row by row. Each charges what it holds to the read's
// budget; only the reader includes this.

#include "platform/xlsx_part.h"

#include <string>
#include <vector>

namespace platform::xlsx {

// The rows of a sheet kept in the workbook, its inline texts among the workbook's strings after
// the shared ones.
class KeptRows : public SheetRows {
public:
    KeptRows(ReadState& state, XlsxStrings& strings, XlsxSheet& sheet)
        : m_state(state), m_strings(strings), m_sheet(sheet)
    {
    }
    uint32_t KeptColumns() const override { return UINT32_MAX; }
    bool ChargesCellTexts() const override { return true; }
    bool KeepText(XmlPart& part, std::string& text, uint32_t& index) override
    {
        return KeepString(m_state, part, m_strings, text, index);
    }
    bool Row(XmlPart& part, uint32_t index, std::span<const XlsxCell> cells) override
    {
        // The row's cells in a block of their own, with the allocator's header.
        if (!ReserveOneMore(m_state, part, m_sheet.rows) ||
            !Hold(m_state, part, cells.size() * sizeof(XlsxCell) + 16))
            return false;
        m_sheet.rows.push_back(XlsxRow{index, std::vector<XlsxCell>(cells.begin(), cells.end())});
        return true;
    }

private:
    ReadState& m_state;
    XlsxStrings& m_strings;
    XlsxSheet& m_sheet;
};

// The rows of a sheet that is read only to know that it reads.
class CheckedRows : public SheetRows {
public:
    uint32_t KeptColumns() const override { return 0; }
    bool KeepText(XmlPart&, std::string&, uint32_t& index) override
    {
        index = kUnkeptText;
        return true;
    }
    bool Row(XmlPart&, uint32_t, std::span<const XlsxCell>) override { return true; }
};

// The rows of the streamed sheet, handed on as they come: a shared text is seen in the workbook's
// strings, an inline one in the row's own texts, whose room the next rows reuse.
class StreamedRows : public SheetRows {
public:
    StreamedRows(ReadState& state, const XlsxStrings& shared, XlsxRowSink& sink)
        : m_state(state), m_shared(shared), m_sink(sink), m_columns(sink.Columns())
    {
    }
    // The row's texts and views, bounded by the sink's columns, are given back with the sheet.
    ~StreamedRows() override { m_state.budget.Release(m_held); }
    StreamedRows(const StreamedRows&) = delete;
    StreamedRows& operator=(const StreamedRows&) = delete;

    uint32_t KeptColumns() const override { return m_columns; }
    bool KeepText(XmlPart& part, std::string& text, uint32_t& index) override
    {
        if (m_used == m_texts.size()) {
            if (!Hold(m_state, part, 2 * sizeof(std::string)))
                return false;
            m_held += 2 * sizeof(std::string);
            m_texts.emplace_back();
            m_charged.push_back(0);
        }
        // Each text's room is kept for the next rows: charged as it grows.
        const uint64_t room = HeapTextBytes(text.capacity());
        if (room > m_charged[m_used]) {
            if (!Hold(m_state, part, room - m_charged[m_used]))
                return false;
            m_held += room - m_charged[m_used];
            m_charged[m_used] = room;
        }
        std::swap(m_texts[m_used], text);
        index = static_cast<uint32_t>(m_shared.size() + m_used++);
        return true;
    }
    bool Row(XmlPart& part, uint32_t index, std::span<const XlsxCell> cells) override
    {
        m_views.clear();
        if (cells.size() > m_views.capacity()) {
            const uint64_t more = (cells.size() - m_views.capacity()) * sizeof(XlsxCellView);
            if (!Hold(m_state, part, more))
                return false;
            m_held += more;
            m_views.reserve(cells.size());
        }
        for (const XlsxCell& cell : cells) {
            XlsxCellView view{cell.column, cell.kind, cell.decimals, cell.number, {}};
            if (cell.kind == XlsxCellKind::Text && cell.text != kUnkeptText)
                view.text = cell.text < m_shared.size() ? m_shared[cell.text] : m_texts[cell.text - m_shared.size()];
            m_views.push_back(view);
        }
        m_used = 0;
        return Hold(m_state, part, m_sink.Row(index, m_views));
    }

private:
    ReadState& m_state;
    uint64_t m_held = 0;
    const XlsxStrings& m_shared;
    XlsxRowSink& m_sink;
    const uint32_t m_columns;
    std::vector<std::string> m_texts;
    std::vector<uint64_t> m_charged;  // the room charged for each of m_texts
    std::size_t m_used = 0;
    std::vector<XlsxCellView> m_views;
};

}  // namespace platform::xlsx
