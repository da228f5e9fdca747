#pragma once
// What the panes of the curve editor's frame have in common: the tracks, the title strip, the two
// tables and the printing view are each their own class (each in its own header) so that they can
// grow in place; they reach each other only through the frame's pane pointers (ParentFrame).

#include "platform/message_target.h"

#include <QFont>
#include <QWidget>

#include <cstdint>

namespace tessaly {
class CMainFrame;

// The frame a pane lives in, nullptr outside one.
CMainFrame* ParentFrame(const QWidget* pane);

// What every pane has: a message target for the frame's direct messages, the focus for F6, and
// the editor's background.
class CCurvePane : public QWidget {
    Q_OBJECT
public:
    explicit CCurvePane(const char* className, QWidget* parent = nullptr);
    platform::MessageTarget& Target() { return m_target; }

protected:
    void paintEvent(QPaintEvent* e) override;
    platform::MessageTarget m_target;
};

// The plots' text font: "Arial" at `points`, which the start-up font mapping turns into the
// installed face, the generic sans serif as its fallback.
QFont CreateArialFont(qreal points);

// What the tracks and the title strip have in common: the message target through which the
// tables send their plot vectors. They keep no copy of a vector: it is the table's, read again
// through the frame's pane pointers whenever the pane paints.
class CPlotPane {
public:
    explicit CPlotPane(platform::MessageTarget& target) : m_plotTarget(target) {}
    virtual ~CPlotPane() = default;
    CPlotPane(const CPlotPane&) = delete;
    CPlotPane& operator=(const CPlotPane&) = delete;

    platform::MessageTarget& Target() { return m_plotTarget; }
    // The address of the last plot vector received, and from which message.
    uintptr_t PlotVector() const { return m_plotVector; }
    uint32_t PlotMessage() const { return m_plotMessage; }
    int PlotMessageCount() const { return m_plotCount; }

protected:
    // Notes a data message's vector address and kind.
    void Received(const platform::Message& m);

private:
    platform::MessageTarget& m_plotTarget;
    uintptr_t m_plotVector = 0;
    uint32_t m_plotMessage = 0;
    int m_plotCount = 0;
};

}  // namespace tessaly
