#pragma once
// Waiting in Qt tests: keeps the event loop turning until a condition holds or time runs out.

#include <QTest>

#include <QCoreApplication>

#include <chrono>
#include <functional>

namespace testenv {

// True as soon as pred() holds; false when it still does not after timeoutMs.
template <typename Pred>
bool WaitFor(Pred pred, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        QTest::qWait(5);
    }
    return pred();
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
