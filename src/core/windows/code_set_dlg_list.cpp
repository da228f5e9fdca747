/*
 * Shows one coding sequence as rows of a list, lets the user edit, add and delete them, and writes
 * them back to the job's table. Between FillList and CommitEdit the list is the working copy: a
 * changed row reaches the job record only when CommitEdit rewrites the whole sequence from the
 * rows. CommitEdit writes to the sequence in m_shownSequence, so a tab change commits first, then
 * sets the number, then refills. At most one in-place combo box is open, m_editRow and
 * m_editColumn name its cell, and whatever shifts or rebuilds the rows drops it first.
 */
#include "core/windows/code_set_dlg.h"
#include "core/windows/code_set_dlg_cells.h"

#include "core/frame/job_session.h"
#include "core/frame/main_frame.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTableWidget>

#include <algorithm>

using namespace code_set_cells;

// The first entry with code 0 ends the sequence. Entries behind it get no row, so the next
// CommitEdit, which writes only rows, does not keep them.
void CCodeSetDlg::FillList()
{
    DropInplaceCombo();
    m_list->setRowCount(0);
    const auto& sequence = m_frame.Job().JobRecord().Sequence(m_shownSequence);
    for (int i = 0; i < PulseModeRecord::kEntryCount && sequence[static_cast<std::size_t>(i)].code != 0; ++i) {
        const CodingEntry& entry = sequence[static_cast<std::size_t>(i)];
        m_list->insertRow(i);
        m_list->setItem(i, kColumnIndex, CentredItem(platform::QtText(platform::FormatC("%2d", i))));
        QTableWidgetItem* name = CentredItem(platform::QtText(ParamCodeToName(entry.code)));
        // CommitEdit takes the code from this role and not from the text, so text and role must be
        // set together.
        name->setData(kCodeRole, entry.code);
        m_list->setItem(i, kColumnName, name);
        m_list->setItem(i, kColumnSymbols, CentredItem(QString::number(entry.SymbolCount())));
        m_list->setItem(i, kColumnRepeats, CentredItem(QString::number(entry.RepeatCount())));
        m_list->setItem(i, kColumnCheck, CentredItem(platform::QtText("否")));
    }
}

// ---- In-place list and commit

void CCodeSetDlg::ShowInplaceCombo(int row, int column)
{
    // Dropped before the range check: a call for a column without choices still closes the open
    // list and discards its choice.
    DropInplaceCombo();
    if (row < 0 || row >= m_list->rowCount() || column < kColumnName || column > kColumnRepeats)
        return;
    QTableWidgetItem* cell = m_list->item(row, column);
    const QString text = cell ? cell->text() : QString();

    // The viewport is the parent because visualRect below gives the cell's place in viewport
    // coordinates.
    auto* combo = new QComboBox(m_list->viewport());
    Name(combo, QString::number(IDC_INPLACE), IDC_INPLACE);
    combo->setMaxVisibleItems(12);
    int selection = -1;
    if (column == kColumnName) {
        for (std::string_view name : OfferedParamNames())
            combo->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
        // An index at or past kOfferedParamCount stands for a name that is not offered; the list
        // then opens with nothing selected.
        const uint8_t index = ParamNameToComboIndex(text.toStdString());
        selection = index < kOfferedParamCount ? index : -1;
    } else if (column == kColumnSymbols) {
        for (const char* count : kSymbolCounts)
            combo->addItem(platform::QtText(count));
        selection = combo->findText(text);
    } else {
        for (int n = 1; n <= 7; ++n)
            combo->addItem(QString::number(n));
        // 3 repeats select entry 2. Text that is no number reads as 0 and, like any count outside
        // 1..7, selects nothing.
        const int repeats = CellNumber(cell);
        selection = repeats >= 1 && repeats <= 7 ? repeats - 1 : -1;
    }
    // Qt makes the first added item current by itself, so -1 must be set too; otherwise closing
    // the list untouched would commit the first choice over the cell's value.
    combo->setCurrentIndex(selection);
    combo->setGeometry(m_list->visualRect(m_list->model()->index(row, column)));
    combo->show();
    combo->setFocus();

    m_inplace = combo;
    m_editRow = row;
    m_editColumn = column;
}

void CCodeSetDlg::DropInplaceCombo()
{
    if (m_inplace) {
        // Deleted later: this may run from inside one of the list's or the combo's own events.
        m_inplace->hide();
        // The old box lives until the event loop deletes it; without its name, a search by
        // objectName finds only a newly opened one.
        m_inplace->setObjectName(QString());
        m_inplace->deleteLater();
        m_inplace = nullptr;
    }
    m_editRow = m_editColumn = -1;
}

void CCodeSetDlg::CommitEdit()
{
    if (m_inplace) {
        const int choice = m_inplace->currentIndex();
        QTableWidgetItem* cell = m_list->item(m_editRow, m_editColumn);
        // Closed without a choice: the cell stays as it was.
        if (choice >= 0 && cell) {
            if (m_editColumn == kColumnName) {
                const std::string name = ComboIndexToParamName(choice);
                cell->setText(platform::QtText(name));
                cell->setData(kCodeRole, ParamNameToCode(name));
            } else {
                cell->setText(m_inplace->itemText(choice));
            }
        }
        DropInplaceCombo();
    }

    // Works on a copy of the record, so the other sequences and settings go back unchanged with
    // SetJobRecord.
    PulseModeRecord record = m_frame.Job().JobRecord();
    auto& sequence = record.Sequence(m_shownSequence);
    // Clearing first removes what deleted rows leave behind: with 3 rows, entries 0..2 are written
    // and the rest stay empty. Otherwise old codes would return as rows at the next FillList.
    sequence.fill(CodingEntry{});
    const int rows = std::min(m_list->rowCount(), PulseModeRecord::kEntryCount);
    for (int i = 0; i < rows; ++i) {
        CodingEntry& entry = sequence[static_cast<std::size_t>(i)];
        // The row's own code, so a code without a name survives being shown.
        const QTableWidgetItem* name = m_list->item(i, kColumnName);
        entry.code = name ? static_cast<uint8_t>(name->data(kCodeRole).toUInt()) : 0;
        entry.SetCounts(CellNumber(m_list->item(i, kColumnSymbols)), CellNumber(m_list->item(i, kColumnRepeats)));
    }
    m_frame.Job().SetJobRecord(record);
}

// ---- List handlers

void CCodeSetDlg::OnTabChanged(int index)
{
    // The list still shows the sequence being left.
    CommitEdit();
    // Tabs count from 0 and sequences from 1: tab index 3 shows sequence 4.
    m_shownSequence = index + 1;
    FillList();
}

void CCodeSetDlg::OnListClick(int row, int column)
{
    if (m_inplace && !(row == m_editRow && column == m_editColumn))
        CommitEdit();
    // The Delete and Insert keys act on this row.
    m_lastClickedRow = row;
    // A click in this column sets the count itself, 3 for the two angles and 2 for other names.
    // The change stays in the list until the next commit.
    if (column == kColumnSymbols) {
        const QTableWidgetItem* name = m_list->item(row, kColumnName);
        const QString text = name ? name->text() : QString();
        const bool angle = text == platform::QtText("井斜") || text == platform::QtText("方位");
        if (QTableWidgetItem* cell = m_list->item(row, kColumnSymbols))
            cell->setText(angle ? QStringLiteral("3") : QStringLiteral("2"));
    }
}

// With -1 as the remembered row, the Insert key appends and the Delete key does nothing, since
// DeleteRow refuses a negative row.
void CCodeSetDlg::OnListPressOutsideRows()
{
    CommitEdit();
    m_lastClickedRow = -1;
}

void CCodeSetDlg::OnListItemActivate(int row, int column)
{
    if (column >= kColumnName && column <= kColumnRepeats)
        ShowInplaceCombo(row, column);
}

void CCodeSetDlg::OnListRightClick(const QPoint& pos)
{
    // The cell is remembered for the menu's actions, because popup returns at once and they run
    // later. Beside the rows both numbers are -1: adding appends, editing and deleting do nothing.
    const QModelIndex index = m_list->indexAt(pos);
    m_rightClickRow = index.isValid() ? index.row() : -1;
    m_rightClickColumn = index.isValid() ? index.column() : -1;
    // Closed without taking its choice.
    DropInplaceCombo();
    m_menu->popup(m_list->viewport()->mapToGlobal(pos));
}

void CCodeSetDlg::OnEditCell()
{
    if (m_rightClickRow >= 0 && m_rightClickColumn >= kColumnName && m_rightClickColumn <= kColumnRepeats)
        ShowInplaceCombo(m_rightClickRow, m_rightClickColumn);
}

void CCodeSetDlg::OnAddParam()
{
    InsertRowAt(m_rightClickRow >= 0 ? m_rightClickRow : m_list->rowCount());
}

void CCodeSetDlg::OnDeleteParam()
{
    DeleteRow(m_rightClickRow);
}

void CCodeSetDlg::InsertRowAt(int row)
{
    // A sequence holds 16 entries; a 17th row is refused.
    if (m_list->rowCount() >= PulseModeRecord::kEntryCount) {
        QApplication::beep();
        return;
    }
    DropInplaceCombo();
    // The remembered row can be out of date after deletions: row 9 in a list of 4 rows becomes 4,
    // which appends.
    row = std::clamp(row, 0, m_list->rowCount());
    m_list->insertRow(row);
    m_list->setItem(row, kColumnIndex, CentredItem(QString()));
    QTableWidgetItem* name = CentredItem(platform::QtText(ParamCodeToName(kNewRowCode)));
    name->setData(kCodeRole, kNewRowCode);
    m_list->setItem(row, kColumnName, name);
    m_list->setItem(row, kColumnSymbols, CentredItem(QStringLiteral("2")));
    m_list->setItem(row, kColumnRepeats, CentredItem(QStringLiteral("1")));
    m_list->setItem(row, kColumnCheck, CentredItem(platform::QtText("否")));
    Renumber();
}

void CCodeSetDlg::DeleteRow(int row)
{
    if (row < 0 || row >= m_list->rowCount())
        return;
    DropInplaceCombo();
    m_list->removeRow(row);
    Renumber();
}

void CCodeSetDlg::Renumber()
{
    for (int i = 0; i < m_list->rowCount(); ++i)
        if (QTableWidgetItem* index = m_list->item(i, kColumnIndex))
            index->setText(platform::QtText(platform::FormatC("%2d", i)));
}

bool CCodeSetDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete) {
            // The remembered row number stays: a second Delete removes the row that moved up.
            DeleteRow(m_lastClickedRow);
            return true;
        }
        if (key->key() == Qt::Key_Insert) {
            InsertRowAt(m_lastClickedRow >= 0 ? m_lastClickedRow : m_list->rowCount());
            return true;
        }
    } else if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The mouse position is relative to the viewport, as indexAt expects. The event still goes
        // on to the list afterwards.
        if (mouse->button() == Qt::LeftButton && !m_list->indexAt(mouse->position().toPoint()).isValid())
            OnListPressOutsideRows();
    }
    return QDialog::eventFilter(watched, event);
}

void CCodeSetDlg::mousePressEvent(QMouseEvent* event)
{
    CommitEdit();
    QDialog::mousePressEvent(event);
}

void CCodeSetDlg::reject()
{
    // Closing keeps what was committed; an open in-place list's choice is not taken.
    DropInplaceCombo();
    QDialog::reject();
}
