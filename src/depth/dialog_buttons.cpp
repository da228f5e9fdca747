/*
 * Creates a dialog's push button with an object name built from its id, such as "button1053", and
 * appends it to the given row.
 */
#include "depth/dialog_buttons.h"

#include <QBoxLayout>
#include <QPushButton>

QPushButton* AddDialogButton(QWidget* dialog, QBoxLayout* row, int id, const char* utf8Text)
{
    auto* button = new QPushButton(QString::fromUtf8(utf8Text), dialog);
    button->setObjectName(QStringLiteral("button%1").arg(id));
    button->setAutoDefault(false);
    row->addWidget(button);
    return button;
}
