/*
 * Builds the replay bar, a fixed-size panel around one horizontal slider, and keeps the position
 * only in that slider, so writing and reading it go straight to the widget.
 */
#include "core/windows/wave_replay_dlg.h"

#include <QHBoxLayout>
#include <QSlider>

CWaveReplayDlg::CWaveReplayDlg(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CWaveReplayDlg"));
    // A child panel: no caption, its own fixed size.
    setFixedSize(kWidthPx, kHeightPx);
    setAutoFillBackground(true);

    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("sliderPosition"));
    m_slider->setProperty("controlId", IDC_POSITION);
    m_slider->setRange(0, 100);
    m_slider->setValue(0);
    m_slider->setToolTip(QString::fromUtf8("回放进度"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(m_slider);
}

void CWaveReplayDlg::SetPosition(int percent)
{
    // QSlider holds the value inside its range: 120 ends up as 100 and -5 as 0.
    m_slider->setValue(percent);
}

int CWaveReplayDlg::Position() const
{
    return m_slider->value();
}
