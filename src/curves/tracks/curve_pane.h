#pragma once
// What the panes of the curve editor's frame have in common: the tracks, the title strip, the two
// tables and the printing view are each their own class (each in its own header) so that they can
// grow in place; they reach each other only through the frame's pane pointers (ParentFrame).

#include "platform/message_target.h"
#include "shared/message_ids.h"

#include <QFont>
#include <QWidget>

#include <cstdint>
#include <memory>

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
// tables send a snapshot of their plot vectors, read during the call for the ranges and scales.
// They keep no copy of a vector: the tracks read the table's again through the frame's pane
// pointers whenever they paint.
class CPlotPane {
public:
    explicit CPlotPane(platform::MessageTarget& target) : m_plotTarget(target) {}
    virtual ~CPlotPane() = default;
    CPlotPane(const CPlotPane&) = delete;
    CPlotPane& operator=(const CPlotPane&) = delete;

    platform::MessageTarget& Target() { return m_plotTarget; }
    // The last plot vector received while its sender still holds it (null then), and from
    // which message.
    std::shared_ptr<const void> PlotVector() const { return m_plotVector.lock(); }
    uint32_t PlotMessage() const { return m_plotMessage; }
    int PlotMessageCount() const { return m_plotCount; }

protected:
    // Notes a data message's vector and kind.
    void Received(const platform::Message& m, std::shared_ptr<const void> vector);

private:
    platform::MessageTarget& m_plotTarget;
    std::weak_ptr<const void> m_plotVector;
    uint32_t m_plotMessage = 0;
    int m_plotCount = 0;
};

}  // namespace tessaly
