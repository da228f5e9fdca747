/*
 * Fills two clock edits and runs the timers that pace them. Attach must come before Open and the
 * Show methods, which use the edits unchecked. Open starts only the PC clock's timer; the probe
 * clock's starts with StartProbeClockRead, and Close ends both.
 */
#include "depth/directional_probe/probe_clock.h"

#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "platform/qt_text.h"

#include <QLineEdit>

// Keeps the pattern's pointer and not a copy, so the text must outlive this object.
ProbeClockEdits::ProbeClockEdits(CMainFrame& frame, platform::MessageTarget& target, const char* pattern)
    : m_frame(frame), m_target(target), m_pattern(pattern)
{
}

void ProbeClockEdits::Attach(QLineEdit* pcClock, QLineEdit* probeClock)
{
    m_pcClock = pcClock;
    m_probeClock = probeClock;
}

void ProbeClockEdits::Open()
{
    m_pcClock->clear();
    m_probeClock->clear();
    m_target.SetTimer(kPcClockTimer, kPeriodMs);
}

void ProbeClockEdits::ShowPcClock()
{
    const platform::OleDateTime now = platform::MakeDateTime(m_frame.Line().Now());
    m_pcClock->setText(platform::QtText(platform::FormatDateTime(now, m_pattern)));
}

void ProbeClockEdits::ShowProbeTime(const platform::OleDateTime& time)
{
    m_probeClock->setText(platform::QtText(platform::FormatDateTime(time, m_pattern)));
}

void ProbeClockEdits::StartProbeClockRead()
{
    m_target.SetTimer(kProbeClockTimer, kPeriodMs);
}

void ProbeClockEdits::Close()
{
    m_target.KillTimer(kPcClockTimer);
    m_target.KillTimer(kProbeClockTimer);
}
