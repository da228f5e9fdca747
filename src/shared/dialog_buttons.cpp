/*
 * Creates the dialogs' named buttons and status row; the widgets are children of the dialog, which
 * deletes them, and are placed in layouts the caller passes in.
 */
#include "shared/dialog_buttons.h"

#include <QBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

QPushButton* AddDialogButton(QWidget* dialog, QBoxLayout* row, int id, const char* utf8Text)
{
    auto* button = new QPushButton(QString::fromUtf8(utf8Text), dialog);
    button->setObjectName(QStringLiteral("button%1").arg(id));
    // A QPushButton inside a QDialog starts out auto-default, so this has to be turned off on each
    // button.
    button->setAutoDefault(false);
    row->addWidget(button);
    return button;
}

void AddReadOutStatusRow(QWidget* dialog, QVBoxLayout* layout, int progressId, int countId, const char* utf8Text,
                         QProgressBar*& progress, QLabel*& countText)
{
    auto* status = new QHBoxLayout;
    progress = new QProgressBar(dialog);
    progress->setObjectName(QStringLiteral("progress%1").arg(progressId));
    progress->setRange(0, 100);
    progress->setValue(0);
    status->addWidget(progress);
    countText = new QLabel(QString::fromUtf8(utf8Text), dialog);
    countText->setObjectName(QStringLiteral("static%1").arg(countId));
    status->addWidget(countText);
    // The outer layout takes ownership of the row here.
    layout->addLayout(status);
}
