#pragma once
// "波形设置": the waveform limits and the pulse detection threshold, kPa. A modeless dialog that
// the main frame creates once and then shows and hides; "应用" applies the values without
// closing: the decoder's minimum pulse amplitude, the frame's wave settings, the waveform view's
// scale and the driller's display's waveform range.

#include "core/windows/wave_view_geometry.h"

#include <QDialog>

#include <cstdint>

class CMainFrame;
class CWaveView;
class QCheckBox;
class QLineEdit;
class QPushButton;

class CWaveSetDlg : public QDialog {
    Q_OBJECT

public:
    // Resource and control identifiers; each control's objectName is given beside it.
    static constexpr int IDD = 314;
    static constexpr int IDC_UPPER = 1033;       // "editUpper", "波形上限压强"
    static constexpr int IDC_LOWER = 1034;       // "editLower", "波形下限压强"
    static constexpr int IDC_THRESHOLD = 1035;   // "editThreshold", "波形检测阈值"
    static constexpr int IDC_AUTOMATIC = 1037;   // "checkAutomatic", "自动"
    // "应用" is "buttonApply" (IDOK).

    static constexpr const char* kNotAWholeNumber = "请输入一个整数。";
    static constexpr const char* kUpperNotAboveLower = "波形上限压强必须大于波形下限压强！";

    // Either may be null (nothing of it is applied); the frame is the parent when none is given.
    explicit CWaveSetDlg(CMainFrame* frame = nullptr, CWaveView* view = nullptr, QWidget* parent = nullptr);

    void SetFrame(CMainFrame* frame) { m_frame = frame; }
    void SetView(CWaveView* view) { m_view = view; }

    // The settings last applied (the defaults before the first "应用").
    const waveview::WaveLimits& Limits() const { return m_limits; }
    bool Automatic() const { return m_automatic; }

    // Ticks "自动" and puts the defaults 400, −20 and 200 into the fields. Runs once, when the
    // dialog is made; showing it again keeps what the fields hold.
    void OnInitDialog();

public slots:
    // "应用". A field that is not a whole number is refused with "请输入一个整数。"; with "自动"
    // the lower limit and the threshold follow the upper limit; an upper limit not above the
    // lower one is refused. A refusal changes nothing and sends nothing. Returns true when applied.
    bool OnOK();

private:
    CMainFrame* m_frame = nullptr;
    CWaveView* m_view = nullptr;
    waveview::WaveLimits m_limits;
    bool m_automatic = true;

    QLineEdit* m_upper = nullptr;
    QLineEdit* m_lower = nullptr;
    QLineEdit* m_threshold = nullptr;
    QCheckBox* m_automaticBox = nullptr;
    QPushButton* m_apply = nullptr;
};
