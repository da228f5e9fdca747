#pragma once
// The push buttons of the probe service dialogs: named "button<id>" after their resource id, and
// never the default button, so Enter in a table or an edit presses nothing.

class QBoxLayout;
class QPushButton;
class QWidget;

QPushButton* AddDialogButton(QWidget* dialog, QBoxLayout* row, int id, const char* utf8Text);
