// Helpers of the coding table dialog's list, shared by the files the dialog is split across.
#pragma once

#include "core/survey/parameter_codes.h"
#include "platform/qt_text.h"
#include "platform/text.h"

#include <QString>
#include <QTableWidgetItem>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

namespace code_set_cells {

inline constexpr const char* kSymbolCounts[5] = {"2", "3", "4", "8", "16"};
inline constexpr int kCodeRole = Qt::UserRole;
// A new row: "工具面", 2 symbols, once.
inline constexpr uint8_t kNewRowCode = param_code::kToolface;

inline void Name(QWidget* widget, const QString& name, int id)
{
    widget->setObjectName(name);
    widget->setProperty("controlId", id);
}

inline QTableWidgetItem* CentredItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

// "%d" of the leading number of a cell, as the list's texts are read back.
inline int CellNumber(const QTableWidgetItem* item)
{
    if (!item)
        return 0;
    const std::string text = item->text().toStdString();
    const std::optional<int> value = platform::ParseIntStrict(text);
    return value ? *value : 0;
}

}  // namespace code_set_cells
