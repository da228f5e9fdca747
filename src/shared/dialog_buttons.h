#pragma once
// The push buttons of the probe service dialogs: named "button<id>" after their resource id, and
// never the default button, so Enter in a table or an edit presses nothing.

#include <QBoxLayout>
#include <QPushButton>

#include <span>

class QLabel;
class QProgressBar;
class QVBoxLayout;
class QWidget;

QPushButton* AddDialogButton(QWidget* dialog, QBoxLayout* row, int id, const char* utf8Text);

// A button of a row and the member that its click runs.
template <class Dialog>
struct DialogButtonEntry {
    int id;
    const char* text;
    void (Dialog::*handler)();
};

// A row of such buttons under the dialog's layout.
template <class Dialog>
void AddDialogButtonRow(Dialog* dialog, QVBoxLayout* layout, std::span<const DialogButtonEntry<Dialog>> entries)
{
    auto* row = new QHBoxLayout;
    for (const DialogButtonEntry<Dialog>& entry : entries) {
        QPushButton* button = AddDialogButton(dialog, row, entry.id, entry.text);
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, handler = entry.handler] { (dialog->*handler)(); });
    }
    layout->addLayout(row);
}

// The status row of a memory read-out: progress bar "progress<progressId>" (0 to 100) and the
// count text "static<countId>" beside it.
void AddReadOutStatusRow(QWidget* dialog, QVBoxLayout* layout, int progressId, int countId, const char* utf8Text,
                         QProgressBar*& progress, QLabel*& countText);
