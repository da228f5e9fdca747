#pragma once
// What the calibration dialogs and their record picker share: their push buttons and the box
// of a file that could not be read or written.

#include "platform/prompts.h"

#include <QBoxLayout>
#include <QPushButton>

#include <string>

namespace depth {

// Button `id` ("button<id>"), never taking Enter unless made the default; added to row when
// one is given.
inline QPushButton* MakeDialogButton(QWidget* parent, int id, const char* text, QBoxLayout* row = nullptr)
{
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QStringLiteral("button%1").arg(id));
    button->setAutoDefault(false);
    if (row)
        row->addWidget(button);
    return button;
}

inline void ShowFileError(const std::string& error)
{
    if (!error.empty())
        platform::MessageBox(error, {}, platform::BoxButtons::Ok, platform::BoxIcon::Error);
}

}  // namespace depth
