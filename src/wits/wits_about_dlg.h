#pragma once
// The Wits program's About box, and the program's two icons (our own artwork, drawn here).
// In namespace wits: Pelorin has a CAboutDlg of its own, and tests may link both.

#include <QDialog>
#include <QIcon>

class QLabel;
class QPushButton;

namespace wits {

// Icon 127 is the window icon, icon 128 the About box's picture.
inline constexpr int kIdIconMain = 127;
inline constexpr int kIdIconAbout = 128;
QIcon ProgramIcon(int resourceId);

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    int DoModal() { return exec(); }

private:
    QLabel* m_icon = nullptr;
    QLabel* m_label1000 = nullptr;
    QLabel* m_label1001 = nullptr;
    QPushButton* m_ok = nullptr;
};

}  // namespace wits
