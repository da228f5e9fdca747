/*
 * Turns each timer expiry into a description of one thing to send: Advance fills a ConnectStep for
 * the current index and moves the index on, while sending and stopping the timer are left to the
 * caller.
 */
#include "core/devices/connect_sequence.h"

#include "core/devices/device_frame.h"
#include "core/devices/device_payloads.h"

ConnectSequence::ConnectSequence(Clock clock)
{
    SetClock(std::move(clock));
}

void ConnectSequence::SetClock(Clock clock)
{
    // An empty clock is replaced here, so Advance can call m_clock without a test.
    m_clock = clock ? std::move(clock) : Clock(LocalTimeFields);
}

ConnectStep ConnectSequence::Advance(float waveUpperKPa, float waveLowerKPa)
{
    ConnectStep step;
    step.index = m_next;
    switch (m_next) {
    case 0:
        step.hexText = kBoxConnectHex;
        break;
    case 1:
        step.kind = ConnectStep::Kind::ProbeConnect;
        break;
    case 2:
        step.hexText = kDepthUnitConnectHex;
        break;
    case 3:
        step.hexText = kDisplayConnectHex;
        break;
    case 4: {
        step.kind = ConnectStep::Kind::DisplayCommand;
        step.code = displaycmd::kClock;
        const auto payload = DisplayClockPayload(m_clock());
        step.payload.assign(payload.begin(), payload.end());
        break;
    }
    case 5:
        step.hexText = kDisplayCommand4Hex;
        break;
    default: {
        step.kind = ConnectStep::Kind::DisplayCommand;
        step.code = displaycmd::kWaveRange;
        const auto payload = DisplayWaveRangePayload(waveUpperKPa, waveLowerKPa);
        step.payload.assign(payload.begin(), payload.end());
        step.stopTimer = true;
        break;
    }
    }
    // Step 3 is followed by 4, but step 6 sets stopTimer and so leads back to 0.
    m_next = step.stopTimer ? 0 : m_next + 1;
    return step;
}
