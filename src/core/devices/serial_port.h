#pragma once
// The one serial line to the rig's devices. Ports are numbered as on the rig computer ("COM<n>"),
// each number naming a device path through the setting SerialPorts/COM<n>. A watch thread tells
// the owner window that bytes have arrived by sending it WM_SERIAL_RX on the UI thread (WPARAM 0,
// LPARAM 0; LPARAM 1 once when the line hangs up, after which the watch stays idle). Only one
// notice is in flight: bytes the handler leaves queued bring the next notice at once.

#include "platform/serial_device.h"
#include "platform/serial_notifier.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

namespace platform {
class MessageTarget;
}

class CSerialPort {
public:
    // Write time-outs of the line: a frame of n bytes that the line has not begun to take within
    // 1000 + 500·n ms of its Write is not sent.
    static constexpr int kWriteConstantMs = 1000;
    static constexpr int kWriteMultiplierMs = 500;
    static std::chrono::milliseconds WriteTimeout(uint32_t count);

    CSerialPort();
    ~CSerialPort();  // closes
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens port "COM<portNumber>" and starts watching it for the owner. Parity letters: O/o odd,
    // E/e even, M/m mark, S/s space, any other none. Stop bits: 2 two, 3 (one and a half, which a
    // POSIX line lacks) two, any other one. A setting the line refuses (a pty ignores parity) is
    // not fatal. An open port is closed first. On failure nothing stays open, GetPortNumber() is
    // 0, and the reason goes to the debug log (the user only ever sees that it failed).
    bool Open(platform::MessageTarget* owner, int32_t portNumber, uint32_t baudRate, char parity,
              uint8_t dataBits, uint8_t stopBits);

    // Copies at most maxCount queued bytes; never waits for bytes that have not arrived.
    uint32_t Read(uint8_t* buffer, uint32_t maxCount);
    // Hands the frame to the watch thread and returns at once: count when it was queued, 0 when
    // it was refused (port closed, line failed, or the write queue full). Queued frames go out
    // whole and in the order written; one still waiting when its write time-out runs out is
    // dropped whole. WriteStats() counts each outcome.
    uint32_t Write(const uint8_t* buffer, uint32_t count);
    platform::WriteQueueStats WriteStats() const { return m_device.WriteStats(); }
    // The clock the write time-outs are measured with (steady_clock when empty); called on the
    // UI and the watch thread.
    void SetWriteClock(platform::SerialDevice::WriteClock clock) { m_device.SetWriteClock(std::move(clock)); }
    // Stops the watch thread and closes the line; returns at once when never opened. Frames still
    // queued get up to kWriteConstantMs to go out first (none when the line has failed).
    void Close();

    // The open port's number while the port is open and watched, else 0.
    int32_t GetPortNumber() const;

    // Why the last Open failed (None after a successful one).
    platform::SerialError LastOpenError() const { return m_lastOpenError; }
    // The box text for a port that could not be opened: its number, device path and the reason.
    static std::string OpenFailureText(int32_t portNumber, platform::SerialError reason);

    // The device path the port number maps to (empty for numbers below 1).
    static std::string DevicePath(int32_t portNumber);
    // The watch thread is still looking at the line (false after a hang-up).
    bool IsWatching() const { return m_device.IsWatching(); }

private:
    // Running state: -1 never opened or closed, 1 open and watching, 0 stop requested. Atomic,
    // because the watch side may read it while the UI thread changes it.
    std::atomic<int> m_running{-1};
    int32_t m_portNumber = 0;
    platform::SerialError m_lastOpenError = platform::SerialError::None;
    platform::SerialDevice m_device;
    platform::SerialNotifier m_notifier;
};
