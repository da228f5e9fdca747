#pragma once
// Edits of the probe service dialogs: a labelled edit named "edit<id>" after its resource id, and
// the reading of a storage field that the probe keeps as a 16-bit word.

#include <cstdint>
#include <optional>

class QGridLayout;
class QLineEdit;
class QVBoxLayout;
class QWidget;

// The label in column 0 and the edit in column 1 of the row.
QLineEdit* AddLabelledEdit(QWidget* dialog, QGridLayout* grid, int id, const char* utf8Label, int row,
                           bool readOnly);

// The form of a probe's storage settings: "延时定时(分)" and "存储间隔(秒)" (edits delayId and
// intervalId) above the dialog's button row.
void AddStorageFields(QWidget* dialog, QVBoxLayout* layout, int delayId, int intervalId, QLineEdit*& delay,
                      QLineEdit*& interval);

// The box of a field that is not a whole number from 0 to 65535.
inline constexpr const char* kWordRangeText = "请输入一个在 0 和 65535 之间的整数。";
// The edit's whole number from 0 to 65535, or nothing.
std::optional<uint16_t> WordFieldValue(const QLineEdit* edit);
