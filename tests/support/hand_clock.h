#pragma once
// A steady clock the test moves by hand, for code that takes its clock as a function (the serial
// write queue's give-up times). Safe to read from any thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace testenv {

class HandClock {
public:
    std::function<std::chrono::steady_clock::time_point()> Clock()
    {
        return [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(m_ms.load())); };
    }
    void Advance(std::chrono::milliseconds by) { m_ms += by.count(); }

private:
    std::atomic<int64_t> m_ms{1000000};
};

}  // namespace testenv
