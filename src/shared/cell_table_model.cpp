/*
 * Feeds a Qt table view from rows that hold just a source number, a shown number and any edits,
 * while cell texts are fetched from source callbacks when asked for. A cell is looked up first
 * among the row's edits, then, for column 0, as the row number, and otherwise in the source whose
 * number range covers the row. Rows can therefore be moved or removed without touching the
 * sources. Source numbers are handed out in rising order, which keeps the sources sorted for a
 * binary search. Changes to the rows are bracketed by Qt's begin and end calls or layout signals.
 */
#include "shared/cell_table_model.h"

#include "platform/address_space.h"
#include "platform/qt_text.h"
#include "shared/list_cell.h"

#include <QHeaderView>

#include <algorithm>
#include <iterator>

namespace {

constexpr std::size_t kViewBytesPerRow = 16;

}  // namespace

CCellTableModel::CCellTableModel(std::vector<CellColumn> columns, QObject* parent)
    : CCellTableModel(std::move(columns), NumberReading{}, parent)
{
}

CCellTableModel::CCellTableModel(std::vector<CellColumn> columns, NumberReading reading, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns)), m_reading(reading)
{
}

int CCellTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : RowCount();
}

int CCellTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant CCellTableModel::data(const QModelIndex& index, int role) const
{
    // The column is checked here because the alignment below indexes m_columns directly; Text
    // checks the row itself.
    if (!index.isValid() || index.column() >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return Text(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(m_columns[static_cast<std::size_t>(index.column())].alignment | Qt::AlignVCenter);
    return {};
}

QVariant CCellTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    const CellColumn& column = m_columns[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(column.heading);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(column.alignment | Qt::AlignVCenter);
    return {};
}

// Replaces the whole table with count rows backed by a single source whose numbers start at 0, so
// row i first shows record i. Edits and earlier sources are dropped. With a capacity of 1000,
// counts from 500 to 1000 reuse the storage, while 499 or 1001 get a fresh vector.
void CCellTableModel::Load(std::size_t count, SourceText text, SourceNumbers numbers, const SourceRowNumber& rowNumber)
{
    static_assert(sizeof(void*) != 8 || sizeof(Row) == 16);
    // Whatever may fail for want of memory happens before anything changes. A table of about the
    // same size keeps its row storage, so a load replacing one at the cap holds the rows once.
    const bool reuse = count <= m_rows.capacity() && count >= m_rows.capacity() / 2;
    // A view's header lays out its rows again as the model resets, at some 14 bytes a row; it
    // cannot refuse, so room for it is asked for here.
    platform::EnsureAddressSpace(count * ((reuse ? 0 : sizeof(Row)) + kViewBytesPerRow));
    // Allocated before the reset begins, so an exception here leaves the old table whole and the
    // view undisturbed.
    std::vector<Row> fresh;
    if (!reuse)
        fresh.resize(count);
    std::vector<Source> sources;
    sources.push_back({0, static_cast<uint32_t>(count), std::move(text), std::move(numbers)});
    beginResetModel();
    if (reuse) {
        // Cleared first because resize alone would keep the surviving rows along with their old
        // edits.
        m_rows.clear();
        m_rows.resize(count);
    } else
        m_rows.swap(fresh);
    for (std::size_t i = 0; i < count; ++i) {
        m_rows[i].source = static_cast<uint32_t>(i);
        m_rows[i].number = rowNumber ? rowNumber(i) : static_cast<int32_t>(i);
    }
    // The old rows' records go with their sources now, before the view lays out the new rows.
    m_sources.swap(sources);
    sources.clear();
    m_nextSource = static_cast<uint32_t>(count);
    endResetModel();
}

void CCellTableModel::Clear()
{
    // Loading zero rows also gives back the row storage once its capacity is above one, since zero
    // is then less than half of it.
    Load(0, {});
}

void CCellTableModel::AppendRows(std::size_t count)
{
    // The last source can only be extended if its range ends where the next number begins;
    // otherwise the new numbers would not belong to it. That fails, for example, once the newest
    // source has been dropped as unused. The call then does nothing, as it does when the numbers
    // would run out.
    if (count == 0 || m_sources.empty() || m_sources.back().base + m_sources.back().count != m_nextSource ||
        count >= kNoSource - m_nextSource)
        return;
    const int first = RowCount();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(count) - 1);
    for (std::size_t i = 0; i < count; ++i) {
        Row row;
        // With a source of 100 records and m_nextSource at 100, three appended rows get 100 to
        // 102, and the source's callback is then asked for those records. It must be able to
        // answer for them.
        row.source = m_nextSource++;
        row.number = static_cast<int32_t>(m_rows.size());
        m_rows.push_back(std::move(row));
    }
    // Raised before endInsertRows, when the view may read the new rows: SourceOf rejects records
    // at or past the count, and the cells would show empty.
    m_sources.back().count += static_cast<uint32_t>(count);
    endInsertRows();
}

// The result counts within the row's own source, so rows from different sources can give the same
// index. A row without a source, or whose source has no text callback, gives none.
std::optional<std::size_t> CCellTableModel::RecordOf(int row) const
{
    if (row < 0 || row >= RowCount())
        return std::nullopt;
    std::size_t index = 0;
    if (!SourceOf(m_rows[static_cast<std::size_t>(row)], index))
        return std::nullopt;
    return index;
}

// Null means that the cell was not edited. An edit to an empty string is still an edit and hides
// the source's text.
const QString* CCellTableModel::Edited(const Row& row, int column) const
{
    if (!row.edited)
        return nullptr;
    for (const auto& [c, text] : *row.edited)
        if (c == column)
            return &text;
    return nullptr;
}

const CCellTableModel::Source* CCellTableModel::SourceOf(const Row& row, std::size_t& index) const
{
    if (row.source == kNoSource)
        return nullptr;
    // Finds the first source that begins after the number, then steps back one. With bases 0 and
    // 100, number 99 leads to the first source at index 99, and number 100 to the second at index
    // 0.
    auto it = std::upper_bound(m_sources.begin(), m_sources.end(), row.source,
                               [](uint32_t source, const Source& s) { return source < s.base; });
    if (it == m_sources.begin())
        return nullptr;
    --it;
    // Dropped sources leave gaps in the numbering, so the source found must also be shown to reach
    // as far as this number.
    if (row.source - it->base >= it->count || !it->text)
        return nullptr;
    index = row.source - it->base;
    return &*it;
}

std::string CCellTableModel::SourceCell(const Row& row, int column) const
{
    // Column 0 is the row number and is never asked of a source. Edits are not looked at here;
    // callers try Edited first.
    if (column == 0)
        return std::to_string(row.number);
    std::size_t index = 0;
    const Source* source = SourceOf(row, index);
    return source ? source->text(index, column) : std::string();
}

// No value means that the source supplies no number for this cell, and the callers turn to its
// text instead.
std::optional<CCellTableModel::SourceNumber> CCellTableModel::KnownNumber(const Row& row, int column) const
{
    std::size_t index = 0;
    const Source* source = column != 0 ? SourceOf(row, index) : nullptr;
    if (!source || !source->numbers)
        return std::nullopt;
    return source->numbers(index, column);
}

QString CCellTableModel::Text(int row, int column) const
{
    if (row < 0 || row >= RowCount() || column < 0 || column >= columnCount())
        return {};
    const Row& r = m_rows[static_cast<std::size_t>(row)];
    if (const QString* edited = Edited(r, column))
        return *edited;
    return platform::QtText(SourceCell(r, column));
}

std::string CCellTableModel::Utf8Text(int row, int column) const
{
    if (row < 0 || row >= RowCount() || column < 0 || column >= columnCount())
        return {};
    const Row& r = m_rows[static_cast<std::size_t>(row)];
    if (const QString* edited = Edited(r, column))
        return edited->toStdString();
    return SourceCell(r, column);
}

float CCellTableModel::Number(int row, int column) const
{
    if (row < 0 || row >= RowCount() || column < 0 || column >= columnCount())
        return 0.0f;
    const Row& r = m_rows[static_cast<std::size_t>(row)];
    // The edit comes first because the source's number still describes the text from before it.
    if (const QString* edited = Edited(r, column))
        return m_reading.utf16 ? m_reading.utf16(platform::Utf16View(*edited)) : 0.0f;
    if (const std::optional<SourceNumber> known = KnownNumber(r, column))
        return known->number;
    return m_reading.utf8 ? m_reading.utf8(SourceCell(r, column)) : 0.0f;
}

bool CCellTableModel::IsEmpty(int row, int column) const
{
    if (row < 0 || row >= RowCount() || column < 0 || column >= columnCount())
        return true;
    const Row& r = m_rows[static_cast<std::size_t>(row)];
    if (const QString* edited = Edited(r, column))
        return edited->isEmpty();
    // A number known to the source also tells whether the cell is empty, which saves building its
    // text.
    if (const std::optional<SourceNumber> known = KnownNumber(r, column))
        return known->empty;
    return SourceCell(r, column).empty();
}

// Checks count cells per column at positions that rowAt turns into table rows. Those rows must
// exist, as recordNumber indexes m_rows without a test.
template <typename RowAt>
std::optional<TypedCell> CCellTableModel::FirstUntypedCellOf(std::size_t count, const RowAt& rowAt,
                                                             std::span<const TypedColumn> columns) const
{
    const auto recordNumber = [this, &rowAt](std::size_t i, int column) {
        const Row& r = m_rows[rowAt(i)];
        return !Edited(r, column) && KnownNumber(r, column).has_value();
    };
    const auto text = [this, &rowAt](std::size_t i, int column) {
        return Utf8Text(static_cast<int>(rowAt(i)), column);
    };
    std::optional<TypedCell> cell = ::FirstUntypedCell(count, columns, text, recordNumber);
    // The search speaks of positions, the caller of table rows: with rows 7 and 9 listed, a hit at
    // position 1 is returned as row 9.
    if (cell)
        cell->row = rowAt(cell->row);
    return cell;
}

std::optional<TypedCell> CCellTableModel::FirstUntypedCell(std::span<const TypedColumn> columns) const
{
    return FirstUntypedCellOf(m_rows.size(), [](std::size_t row) { return row; }, columns);
}

std::optional<TypedCell> CCellTableModel::FirstUntypedCell(std::span<const TypedColumn> columns,
                                                           std::span<const int> rows) const
{
    // A row out of the table (none should be) is passed over.
    std::vector<std::size_t> listed;
    listed.reserve(rows.size());
    for (int row : rows)
        if (row >= 0 && row < RowCount())
            listed.push_back(static_cast<std::size_t>(row));
    return FirstUntypedCellOf(listed.size(), [&listed](std::size_t i) { return listed[i]; }, columns);
}

void CCellTableModel::SetText(int row, int column, const QString& text)
{
    if (row < 0 || row >= RowCount() || column < 0 || column >= columnCount())
        return;
    Row& r = m_rows[static_cast<std::size_t>(row)];
    // Most of a row's cost is avoided until its first edit, as the list of edits is allocated only
    // now. The source stays as it is, and later reads find the edit before it.
    if (!r.edited)
        r.edited = std::make_unique<Edits>();
    auto it = std::find_if(r.edited->begin(), r.edited->end(), [column](const auto& e) { return e.first == column; });
    if (it == r.edited->end())
        r.edited->emplace_back(column, text);
    else
        it->second = text;
    emit dataChanged(index(row, column), index(row, column), {Qt::DisplayRole});
}

void CCellTableModel::RemoveRows(const std::vector<int>& rows, Numbering numbering)
{
    if (rows.empty())
        return;
    // One contiguous run at a time, so the view keeps what is left in place.
    record_table::ForEachRunBottomUp(rows, [this](int first, int last) {
        // Runs go from the bottom up, so removing one does not shift those still to come: of rows
        // 2, 3 and 7, row 7 goes first. A run reaching outside the table is left out whole.
        if (first < 0 || last >= RowCount())
            return;
        beginRemoveRows(QModelIndex(), first, last);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        endRemoveRows();
    });
    // Without renumbering, the remaining rows keep their old numbers and show gaps in column 0.
    if (numbering == Numbering::Renumber)
        Renumber(0);
}

// order[i] is the present row that shall move to place i. Numbers, edits and source numbers travel
// with their rows; nothing is renumbered.
void CCellTableModel::Reorder(const std::vector<std::size_t>& order)
{
    if (order.size() != m_rows.size())
        return;
    // Rows already in place at the top are passed over, and an order that changes nothing ends
    // without any signal.
    std::size_t first = 0;
    while (first < order.size() && order[first] == first)
        ++first;
    if (first == order.size())
        return;
    // The rows are moved in place along the permutation's cycles, so a table at the cap is never
    // held twice.
    platform::EnsureAddressSpace(order.size() * (sizeof(int) + 1));
    // Built anyway for the selection, the inverse also tells an order that is not a permutation
    // (a row twice, or one past the end), whose cycles would never close.
    std::vector<int> newRowOf(order.size(), -1);
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] >= order.size() || newRowOf[order[i]] >= 0)
            return;
        newRowOf[order[i]] = static_cast<int>(i);
    }
    std::vector<bool> placed(order.size(), false);
    emit layoutAboutToBeChanged();
    for (std::size_t start = first; start < order.size(); ++start) {
        if (placed[start] || order[start] == start)
            continue;
        // One row is held aside, then each place is filled from the one it needs. For the order 2,
        // 0, 1, row 0 is held, row 2 moves to place 0, row 1 to place 2, and the held row closes
        // the cycle at place 1.
        Row held = std::move(m_rows[start]);
        std::size_t at = start;
        while (order[at] != start) {
            m_rows[at] = std::move(m_rows[order[at]]);
            placed[at] = true;
            at = order[at];
        }
        m_rows[at] = std::move(held);
        placed[at] = true;
    }
    // The selection and the current cell move with their rows.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before)
        after.push_back(old.isValid() ? index(newRowOf[static_cast<std::size_t>(old.row())], old.column()) : old);
    // Qt expects the persistent indexes to be updated between the two layout signals; otherwise
    // the selection would stay on the old row positions.
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

// Puts count rows in place of first to last, with their texts stored as edits, since there is no
// source to ask later. Column 0 is not asked for, as it shows the row number. A count of zero just
// removes the stretch.
void CCellTableModel::ReplaceRows(int first, int last, std::size_t count, const RowText& text)
{
    if (first < 0 || last < first || last >= RowCount())
        return;
    std::vector<Row> rows(count);
    std::vector<QString> cells(static_cast<std::size_t>(columnCount()));
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t filled = 0;
        for (int column = 1; column < columnCount(); ++column) {
            cells[static_cast<std::size_t>(column)] = text(i, column);
            filled += cells[static_cast<std::size_t>(column)].isEmpty() ? 0 : 1;
        }
        if (filled == 0)
            continue;
        rows[i].edited = std::make_unique<Edits>();
        // Just the filled cells are stored, and room is taken for exactly that many, so sparse
        // rows stay small.
        rows[i].edited->reserve(filled);
        for (int column = 1; column < columnCount(); ++column)
            if (!cells[static_cast<std::size_t>(column)].isEmpty())
                rows[i].edited->emplace_back(column, std::move(cells[static_cast<std::size_t>(column)]));
    }
    PutRows(first, last, std::move(rows));
}

void CCellTableModel::ReplaceRows(int first, int last, std::size_t count, SourceText text, SourceNumbers numbers)
{
    if (first < 0 || last < first || last >= RowCount())
        return;
    // Source numbers are 32-bit: once they would run out, the new rows keep their texts instead.
    if (count >= kNoSource - m_nextSource) {
        ReplaceRows(first, last, count, [&text](std::size_t row, int column) {
            return platform::QtText(text(row, column));
        });
        return;
    }
    // The new rows are had before the table knows their source.
    platform::EnsureAddressSpace(count * sizeof(Row));
    std::vector<Row> rows(count);
    // The new rows take the next free numbers: with m_nextSource at 100, five rows become 100 to
    // 104 and the next free one is 105.
    const uint32_t base = m_nextSource;
    m_sources.push_back({base, static_cast<uint32_t>(count), std::move(text), std::move(numbers)});
    m_nextSource += static_cast<uint32_t>(count);
    for (std::size_t i = 0; i < count; ++i)
        rows[i].source = base + static_cast<uint32_t>(i);
    PutRows(first, last, std::move(rows));
    // Only after PutRows are the replaced rows gone, so only now can their sources be seen to be
    // unused.
    DropUnusedSources();
}

void CCellTableModel::PutRows(int first, int last, std::vector<Row> rows)
{
    // Room for the rows after the change is had before any row goes, so a stretch that grows
    // cannot fail half-way for want of memory.
    const std::size_t after = m_rows.size() - static_cast<std::size_t>(last - first + 1) + rows.size();
    if (after > m_rows.capacity()) {
        platform::EnsureAddressSpace(after * sizeof(Row) + rows.size() * kViewBytesPerRow);
        m_rows.reserve(after);
    }
    // The view is told of a removal and then an insertion, not of changed cells, because the two
    // stretches may differ in length. Replacing rows 3 to 5 of ten with five rows leaves twelve.
    beginRemoveRows(QModelIndex(), first, last);
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
    endRemoveRows();
    // Qt's insertion call needs at least one row, so a replacement by nothing ends with the
    // removal.
    if (!rows.empty()) {
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
        m_rows.insert(m_rows.begin() + first, std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
        endInsertRows();
    }
    Renumber(first);
}

void CCellTableModel::DropUnusedSources()
{
    // Marks each source that some row still resolves to, then closes the gaps in order, so the
    // bases stay sorted for SourceOf. Numbers of dropped sources are not handed out again, so the
    // rows that remain need no change.
    std::vector<bool> used(m_sources.size(), false);
    for (const Row& row : m_rows) {
        std::size_t index = 0;
        if (const Source* source = SourceOf(row, index))
            used[static_cast<std::size_t>(source - m_sources.data())] = true;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_sources.size(); ++i)
        if (used[i])
            m_sources[kept++] = std::move(m_sources[i]);
    m_sources.resize(kept);
}

void CCellTableModel::InsertEmptyRows(int at, int count)
{
    if (count <= 0)
        return;
    // A position outside the table is moved to its nearest end, so a negative one inserts at the
    // top and one too large appends.
    at = std::clamp(at, 0, RowCount());
    beginInsertRows(QModelIndex(), at, at + count - 1);
    // Rows own their edits through a unique pointer and cannot be copied, so they are built here
    // and moved in.
    std::vector<Row> empty(static_cast<std::size_t>(count));
    m_rows.insert(m_rows.begin() + at, std::make_move_iterator(empty.begin()), std::make_move_iterator(empty.end()));
    endInsertRows();
    Renumber(at);
}

void CCellTableModel::Renumber(int fromRow)
{
    for (std::size_t i = static_cast<std::size_t>(std::max(fromRow, 0)); i < m_rows.size(); ++i) {
        Row& r = m_rows[i];
        r.number = static_cast<int32_t>(i);
        // An edit of column 0 would hide the new number, so it is removed; edits of other columns
        // stay.
        if (r.edited)
            r.edited->erase(
                std::remove_if(r.edited->begin(), r.edited->end(), [](const auto& e) { return e.first == 0; }),
                r.edited->end());
    }
    // With no row from fromRow on, there is no valid range to report, as after removing the last
    // rows.
    if (fromRow < RowCount())
        emit dataChanged(index(std::max(fromRow, 0), 0), index(RowCount() - 1, 0), {Qt::DisplayRole});
}

void ShowCellTable(QTableView& table, CCellTableModel& model, int rowPadding)
{
    // The model is set first because the header has no columns to size until then.
    table.setModel(&model);
    record_table::SetUp(table, rowPadding);
    table.horizontalHeader()->setSectionsClickable(false);
    table.horizontalHeader()->setHighlightSections(false);
    for (int column = 0; column < model.columnCount(); ++column)
        table.setColumnWidth(column, model.Columns()[static_cast<std::size_t>(column)].width);
}
