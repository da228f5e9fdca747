#pragma once
// "打印设置" (dialog 361): the header of the gamma print (well, crew and probe numbers, the gamma
// full scale, the depth scale, measured or true vertical depth). It opens showing the current
// header settings; OK writes them back.

#include <QDialog>

class CMainFrame;
class QComboBox;
class QLineEdit;
class QRadioButton;

class CPrintSetDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 361;
    static constexpr const char* kCaption = "打印设置";
    static constexpr int kScaleList = 1196;
    static constexpr int kRangeList = 1197;
    static constexpr int kWellEdit = 1198;
    static constexpr int kCrewEdit = 1199;
    static constexpr int kProbeEdit = 1200;
    static constexpr int kMeasuredRadio = 1201;
    static constexpr int kVerticalRadio = 1202;
    static constexpr int kApiRadio = 1204;
    static constexpr int kOkButton = 1;
    static constexpr int kCancelButton = 2;

    explicit CPrintSetDlg(CMainFrame& frame, QWidget* parent = nullptr);
    ~CPrintSetDlg() override;

    // Writes the controls into the frame's PrintHeaderSettings, then closes.
    void OnOK();

    QLineEdit* Edit(int id) const;
    QComboBox* List(int id) const;
    QRadioButton* Radio(int id) const;

private:
    CMainFrame& m_frame;
    QComboBox* m_range = nullptr;
    QComboBox* m_scale = nullptr;
};
