#pragma once
// The rows of a record table as cell texts, for a QTableView: the curve editor's two tables and
// the main program's gamma and resistivity lists. A row is kept compactly: the record it was
// loaded from (an index into the owner's data), its row number and the texts of the cells typed
// over since; every other text is formatted when it is asked for, by the cell text source each
// table supplies with its records. Whatever reads a cell, the view or a command, gets exactly the
// text the row shows.

#include "shared/typed_number.h"

#include <QAbstractTableModel>
#include <QTableView>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct CellColumn {
    const char* heading;
    int width;  // px
    Qt::Alignment alignment;
};

class CCellTableModel : public QAbstractTableModel {
public:
    // A table's cell text source is these two: the text (UTF-8) of a column from 1 on of loaded
    // record `source` (column 0 is the row number), and optionally its number (below).
    using SourceText = std::function<std::string(std::size_t source, int column)>;
    // What a column of loaded record `source` reads as a number, when the owner can tell without
    // the text (nothing: read the text); it must agree with SourceText.
    struct SourceNumber {
        bool empty = true;
        float number = 0.0f;
    };
    using SourceNumbers = std::function<std::optional<SourceNumber>(std::size_t source, int column)>;
    // Source numbers from numberOf(source, column): the number of a filled cell, or nothing where
    // the text tells.
    template <typename NumberOf>
    static SourceNumbers FilledNumbers(NumberOf numberOf)
    {
        return [numberOf](std::size_t source, int column) -> std::optional<SourceNumber> {
            if (const std::optional<float> number = numberOf(source, column))
                return SourceNumber{false, *number};
            return std::nullopt;
        };
    }
    // The row number (column 0) of loaded record `source`.
    using SourceRowNumber = std::function<int32_t(std::size_t source)>;
    // The text of column `column` (from 1 on) of new row `row`.
    using RowText = std::function<QString(std::size_t row, int column)>;
    static constexpr uint32_t kNoSource = UINT32_MAX;
    // How the owner's commands read a cell's text as a number (Number); without it such a cell
    // reads 0.
    struct NumberReading {
        float (*utf8)(std::string_view) = nullptr;
        float (*utf16)(std::u16string_view) = nullptr;
    };
    // Whether the rows left after a removal are numbered by their places again.
    enum class Numbering { Renumber, Keep };

    explicit CCellTableModel(std::vector<CellColumn> columns, QObject* parent = nullptr);
    CCellTableModel(std::vector<CellColumn> columns, NumberReading reading, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const std::vector<CellColumn>& Columns() const { return m_columns; }
    int RowCount() const { return static_cast<int>(m_rows.size()); }

    // All rows replaced by one per loaded record, numbered from 0 (or by `rowNumber`); `text`
    // formats their cells from then on (it owns the loaded data), and `numbers` reads them for the
    // commands. When the rows cannot be had (std::bad_alloc) the table stays as it was.
    void Load(std::size_t count, SourceText text, SourceNumbers numbers = {}, const SourceRowNumber& rowNumber = {});
    void Clear();
    // Rows at the end for the next `count` records of the last load's source (the records its
    // owner has added since), numbered by their places. Only before any ReplaceRows.
    void AppendRows(std::size_t count);
    // The index of the row's record in its source (nothing for a row without one).
    std::optional<std::size_t> RecordOf(int row) const;
    // visit(index) with RecordOf each row, rows in order, those without a record left out; one
    // pass, for owners that read every row's record (a curve of the whole list).
    template <typename Visit>
    void ForEachRecord(const Visit& visit) const
    {
        const Source* source = nullptr;
        for (const Row& row : m_rows) {
            // Rows mostly follow their records, so the last row's source is tried first.
            if (!source || row.source < source->base || row.source - source->base >= source->count) {
                std::size_t index = 0;
                source = SourceOf(row, index);
                if (!source)
                    continue;
            }
            visit(static_cast<std::size_t>(row.source - source->base));
        }
    }

    QString Text(int row, int column) const;
    // The same text in UTF-8, without a round trip through QString for a loaded cell.
    std::string Utf8Text(int row, int column) const;
    // The cell's number by the lax reading (an empty cell or one without a number reads 0).
    float Number(int row, int column) const;
    bool IsEmpty(int row, int column) const;
    // The first cell of `columns`, row by row, that a command may not take as a number: a typed or
    // imported text that ReadTypedNumber refuses. A cell whose number its record gives is taken as
    // it is, whatever the record holds.
    std::optional<TypedCell> FirstUntypedCell(std::span<const TypedColumn> columns) const;
    // The same over `rows` only (model rows, in that order), for a command on the selected rows.
    std::optional<TypedCell> FirstUntypedCell(std::span<const TypedColumn> columns, std::span<const int> rows) const;
    void SetText(int row, int column, const QString& text);

    // Removes rows (ascending, each once) and, unless told to keep the numbers, renumbers every
    // row from 0.
    void RemoveRows(const std::vector<int>& rows, Numbering numbering = Numbering::Renumber);
    // Row i becomes the old row order[i] (a permutation); numbers and edits go with the rows. The
    // rows are moved in place; an order that changes nothing, or is not a permutation of the
    // rows, changes nothing.
    void Reorder(const std::vector<std::size_t>& order);
    // Rows first to last give way to `count` new rows whose cells hold text(i, column) (empty
    // texts are not kept); rows from `first` on are numbered by their index.
    void ReplaceRows(int first, int last, std::size_t count, const RowText& text);
    // The same for new rows that `text` (with `numbers`) formats on demand from then on, as a
    // load's records are: it owns the new rows' data, and the rows take no room of their own.
    void ReplaceRows(int first, int last, std::size_t count, SourceText text, SourceNumbers numbers);
    // Inserts empty rows (no record) at `at`; numbers from 0 from there on.
    void InsertEmptyRows(int at, int count);
    // Column 0 shows every row's index again.
    void Renumber(int fromRow = 0);

private:
    // Texts typed over a row's cells: column, text.
    using Edits = std::vector<std::pair<int, QString>>;
    struct Row {
        uint32_t source = kNoSource;
        int32_t number = 0;
        // Most rows have none: a row without edits takes 16 bytes.
        std::unique_ptr<Edits> edited;
    };
    // The records of a load, or the rows of one replacement, numbered from `base` on.
    struct Source {
        uint32_t base = 0;
        uint32_t count = 0;
        SourceText text;
        SourceNumbers numbers;
    };
    const QString* Edited(const Row& row, int column) const;
    // The source a row's record belongs to (nullptr for none), and the record's index in it.
    const Source* SourceOf(const Row& row, std::size_t& index) const;
    std::string SourceCell(const Row& row, int column) const;
    std::optional<SourceNumber> KnownNumber(const Row& row, int column) const;
    // FirstUntypedCell over `count` rows, the i-th being model row rowAt(i).
    template <typename RowAt>
    std::optional<TypedCell> FirstUntypedCellOf(std::size_t count, const RowAt& rowAt,
                                                std::span<const TypedColumn> columns) const;
    void PutRows(int first, int last, std::vector<Row> rows);
    // Drops the sources no row refers to any more.
    void DropUnusedSources();

    std::vector<CellColumn> m_columns;
    NumberReading m_reading;
    std::vector<Row> m_rows;
    std::vector<Source> m_sources;  // ascending bases
    uint32_t m_nextSource = 0;
};

// Shows the model in a record table: the record-table set-up (row padding as there), a header that
// neither sorts nor highlights, and each column at its width.
void ShowCellTable(QTableView& table, CCellTableModel& model, int rowPadding = 4);

