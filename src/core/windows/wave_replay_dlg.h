#pragma once
// The replay bar: a small child window without caption at the frame's right edge that shows how
// far a waveform replay has come (0..100). It only shows the position: a move by hand changes
// nothing, and the next replay step sets the position again.

#include <QWidget>

class QSlider;

class CWaveReplayDlg : public QWidget {
    Q_OBJECT

public:
    static constexpr int IDD = 317;
    static constexpr int IDC_POSITION = 1043;  // "sliderPosition", range 0..100
    // 170 × 13 dialog units at the default dialog font.
    static constexpr int kWidthPx = 255;
    static constexpr int kHeightPx = 21;

    explicit CWaveReplayDlg(QWidget* parent = nullptr);

    // The replay position, 0..100 (held inside the range).
    void SetPosition(int percent);
    int Position() const;
    QSlider* Slider() const { return m_slider; }

private:
    QSlider* m_slider = nullptr;
};
