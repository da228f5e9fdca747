/*
 * Builds the labelled edits of the storage form and reads an edit back as a checked 16-bit value.
 */
#include "shared/dialog_fields.h"

#include "platform/text.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

QLineEdit* AddLabelledEdit(QWidget* dialog, QGridLayout* grid, int id, const char* utf8Label, int row,
                           bool readOnly)
{
    grid->addWidget(new QLabel(QString::fromUtf8(utf8Label), dialog), row, 0);
    auto* edit = new QLineEdit(dialog);
    edit->setObjectName(QStringLiteral("edit%1").arg(id));
    edit->setReadOnly(readOnly);
    grid->addWidget(edit, row, 1);
    return edit;
}

void AddStorageFields(QWidget* dialog, QVBoxLayout* layout, int delayId, int intervalId, QLineEdit*& delay,
                      QLineEdit*& interval)
{
    auto* fields = new QGridLayout;
    delay = AddLabelledEdit(dialog, fields, delayId, "延时定时(分)", 0, false);
    interval = AddLabelledEdit(dialog, fields, intervalId, "存储间隔(秒)", 1, false);
    // The grid is made without a parent and gets its owner here; the labels and edits already
    // belong to the dialog.
    layout->addLayout(fields);
}

std::optional<uint16_t> WordFieldValue(const QLineEdit* edit)
{
    // The range is checked on the int, before narrowing: 65536 cast straight to uint16_t would
    // become 0 and pass for a valid entry.
    const std::optional<int> value = platform::ParseIntStrict(edit->text().toStdU16String());
    if (!value || *value < 0 || *value > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(*value);
}
