#pragma once
// Waiting in Qt tests: keeps the event loop turning until a condition holds or time runs out.

#include <QTest>

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <utility>

namespace testenv {

// True as soon as pred() holds; false when it still does not after timeoutMs. The limit is
// generous: it only matters when the condition never comes, so a loaded machine never reaches it.
template <typename Pred>
bool WaitFor(Pred pred, int timeoutMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        QTest::qWait(5);
    }
    return pred();
}

template <typename Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds timeout)
{
    return WaitFor(std::move(pred), static_cast<int>(timeout.count()));
}

// Keeps the event loop turning for a span: room for something that must not happen to show.
inline void Pump(std::chrono::milliseconds span)
{
    QTest::qWait(static_cast<int>(span.count()));
}

// An idle step for waits that poll something outside Qt: lets the event loop run for a few
// milliseconds at a time until totalMs has passed.
inline std::function<bool()> EventLoopIdle(int totalMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(totalMs);
    return [end] {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return true;
    };
}

}  // namespace testenv
