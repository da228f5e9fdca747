/*
 * Keeps pane sizes under program control. SetIdealSize only records a number; panes move when
 * RecalcLayout hands the recorded list to QSplitter. The bars come from createHandle and swallow
 * mouse events, so the base class's drag handling never starts.
 */
#include "shared/qor_splitter_wnd.h"

#include <QList>
#include <QMouseEvent>
#include <QSplitterHandle>

#include <algorithm>

namespace {

// A bar that ignores the mouse: a press, a drag or a double click moves nothing.
class FixedHandle : public QSplitterHandle {
public:
    FixedHandle(Qt::Orientation orientation, QSplitter* parent) : QSplitterHandle(orientation, parent)
    {
        setCursor(Qt::ArrowCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
};

}  // namespace

CQorSplitterWnd::CQorSplitterWnd(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent)
{
    setHandleWidth(kDefaultGap);
    setChildrenCollapsible(true);
    setOpaqueResize(false);
}

void CQorSplitterWnd::HideBars()
{
    setHandleWidth(kHiddenGap);
}

void CQorSplitterWnd::SetIdealSize(int index, int size)
{
    if (index < 0)
        return;
    // Panes may be set in any order: setting index 2 first grows the list to three entries,
    // leaving 0 for panes 0 and 1.
    if (static_cast<std::size_t>(index) >= m_ideal.size())
        m_ideal.resize(static_cast<std::size_t>(index) + 1, 0);
    m_ideal[static_cast<std::size_t>(index)] = std::max(0, size);
}

int CQorSplitterWnd::IdealSize(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_ideal.size())
        return 0;
    return m_ideal[static_cast<std::size_t>(index)];
}

void CQorSplitterWnd::RecalcLayout()
{
    QList<int> sizes;
    // A pane without a recorded size is passed as 0, which collapses it because children are
    // collapsible.
    for (int i = 0; i < count(); ++i)
        sizes.append(IdealSize(i));
    setSizes(sizes);
}

QSplitterHandle* CQorSplitterWnd::createHandle()
{
    return new FixedHandle(orientation(), this);
}
