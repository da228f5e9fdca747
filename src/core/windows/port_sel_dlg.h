#pragma once
// "通信端口选择": the number of the serial port to use. The main frame owns the one dialog object,
// so the number lives as long as the program and is never stored: every start uses port 1.

#include <QDialog>

#include <cstdint>

class QLineEdit;
class QPushButton;

class CPortSelDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 312;
    static constexpr int IDC_PORT = 1030;  // "editPort", digits only
    // "确定" is "buttonOk" (IDOK), "取消" is "buttonCancel" (IDCANCEL).

    explicit CPortSelDlg(QWidget* parent = nullptr);

    int32_t PortNumber() const { return m_portNumber; }
    void SetPortNumber(int32_t number) { m_portNumber = number; }

    // Shows the number, gives the field the focus with its whole text selected, and runs the
    // dialog modally. QDialog::Accepted after "确定" with a number, Rejected after "取消".
    int DoModal();
    // The same without the modal loop (the dialog is shown; tests and DoModal use it).
    void OnInitDialog();

public slots:
    // "确定": an empty field (or a number too large for the port number) is refused with
    // "请输入一个整数。" and the dialog stays open; otherwise the number is taken and it closes.
    void OnOK();

private:
    int32_t m_portNumber = 1;
    QLineEdit* m_edit = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
