#pragma once
// The LWD test dialog. Its conversion CalVAR uses nothing of the dialog, so the decoded-value
// list, the decode record dialog and the frame's reply handling reach it without a window.

#include <QDialog>

class TarvelDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int IDC_AZIMUTHAL_GAMMA_TEXT = 1202;
    static constexpr int IDC_RESISTIVITY_TEXT = 1203;

    explicit TarvelDlg(QWidget* parent = nullptr);

    // One raw channel byte to its engineering value through the outside conversion library;
    // -1.0 (and one box at a time) when the library or its export cannot be had.
    static double CalVAR(int value, const char* channel);
};
