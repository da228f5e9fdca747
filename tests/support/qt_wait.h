#pragma once
// Waiting in Qt tests: keeps the event loop turning until a condition holds or time runs out.

#include <QTest>

#include <chrono>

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

}  // namespace testenv
