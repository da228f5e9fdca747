#pragma once
// The connect sequence that timer 4 steps every 500 ms: box, probe, depth unit, then the driller's
// display's link, clock, set-up and waveform range. The sequence never waits for replies (the
// devices that answer set their link bits themselves); after step 6 the timer stops and the next
// sequence starts again at step 0. Restarting the timer mid-sequence goes on from the current step.

#include "platform/ole_datetime.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

struct ConnectStep {
    enum class Kind {
        HexText,        // SendHexString(hexText): steps 0, 2, 3, 5
        ProbeConnect,   // probe command 0 without payload: step 1
        DisplayCommand, // display command `code` with `payload`: step 4 (clock), step 6 (range)
    };

    int index = 0;                 // 0..6
    Kind kind = Kind::HexText;
    std::u16string_view hexText;   // HexText
    uint8_t code = 0;              // DisplayCommand
    std::vector<uint8_t> payload;  // DisplayCommand
    bool stopTimer = false;        // step 6: stop timer 4 after sending
};

class ConnectSequence {
public:
    static constexpr int kStepCount = 7;
    static constexpr int kPeriodMs = 500;

    using Clock = std::function<platform::DateTimeFields()>;

    // The clock gives the local time the display clock (step 4) is set to; local time by default.
    explicit ConnectSequence(Clock clock = {});

    // One expiry of timer 4: the step to send now. The wave limits (kPa) are used by step 6.
    ConnectStep Advance(float waveUpperKPa, float waveLowerKPa);

    // Index of the step the next expiry sends.
    int NextStep() const { return m_next; }
    // The next sequence starts at step 0 (the line it was greeting is gone).
    void Restart() { m_next = 0; }
    void SetClock(Clock clock);

private:
    Clock m_clock;
    int m_next = 0;
};
