#pragma once
// Counting a widget's paint events, to show that a view at rest asks for no further paint (a
// child touched while painting would ask for the next paint, and so on without end).

#include <QEvent>
#include <QObject>
#include <QTest>
#include <QWidget>

namespace testenv {

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// Paint events over an idle stretch of the event loop: a fixed number of turns, each running the
// loop for a few milliseconds, longer than the platform's update interval, so a repaint asked for
// at rest comes within a turn or two. Not a time limit: a view that repaints itself is painted
// again on every turn however slow the machine, a view at rest never is.
inline void RunIdle(int turns = 30)
{
    for (int i = 0; i < turns; ++i)
        QTest::qWait(10);
}

inline int PaintsWhileIdle(PaintCounter& counter)
{
    counter.count = 0;
    RunIdle();
    return counter.count;
}

}  // namespace testenv
