#pragma once
// "关于 Pelorin": the program's version line and icon, an empty read-only field and "确定".

#include <QDialog>

class QLabel;
class QLineEdit;
class QPixmap;
class QPushButton;

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 100;
    static constexpr int IDC_TEXT = 1202;  // "editText", read-only, emptied at every opening
    static constexpr const char* kVersionLine = "Pelorin V4.8.0";
    // "确定" is "buttonOk" (IDOK); the version line is "labelVersion", the picture "labelIcon".

    explicit CAboutDlg(QWidget* parent = nullptr);

    // The program's icon at a given size: the application's window icon when one is set,
    // otherwise the pressure-pulse mark drawn here.
    static QPixmap ProgramIcon(int size);

    // Empties field 1202 and runs the box modally.
    int DoModal();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_icon = nullptr;
    QLabel* m_version = nullptr;
    QLineEdit* m_text = nullptr;
    QPushButton* m_ok = nullptr;
};
