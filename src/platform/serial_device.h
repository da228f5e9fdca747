#pragma once
// A serial line opened raw at 38400 baud, 8 data bits, odd parity, 1 stop bit, no flow control,
// held exclusively (TIOCEXCL and flock, because TIOCEXCL does not stop root). Reads take what is
// queued and never wait; writes end at a deadline. An optional watch thread reports arriving data
// with one notification in flight at a time: after DataReady it waits for Acknowledge() (the
// receiver's handler has run) before it looks at the line again, so bytes still queued are
// reported again at once. A hang-up is reported once and ends the watch.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

struct termios;

namespace platform {

// Fills t with the line settings above, starting from cfmakeraw: B38400 in and out,
// CS8 | PARENB | PARODD, CLOCAL | CREAD, one stop bit, no RTS/CTS, no XON/XOFF, parity not
// checked or marked (the frames carry their own checks), VMIN = VTIME = 0.
void BuildRawTermios(termios& t);

// Line settings other than the default: parity letters n, o, e, m (mark) and s (space); data
// bits 5 to 8; stop bits 1 or 2 (one and a half, which termios lacks, counts as 2).
struct LineSettings {
    uint32_t baud = 38400;
    char parity = 'o';
    int dataBits = 8;
    int stopBits = 1;
};

// Puts the settings into t, leaving raw handling and flow control as they are. False (and t's
// speed unchanged) for a baud rate termios has no constant for.
bool ApplyLineSettings(termios& t, const LineSettings& settings);

enum class SerialError {
    None,
    NoSuchDevice,      // the path names nothing, or no device behind it
    Busy,              // another program (or another open in this one) holds the line
    PermissionDenied,
    NotATerminal,      // the path exists but is not a serial line
    Other,
};

enum class WatchEvent { DataReady, HangUp };

class SerialDevice {
public:
    SerialDevice();
    ~SerialDevice();  // closes
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    // Opens and configures the line. Refused while already open. On failure nothing stays open,
    // LastError() tells the kind and *error (when given) a text naming the path; a held line's
    // text contains "busy".
    bool Open(const std::string& path, std::string* error);
    // Changes speed, parity, data and stop bits of the open line. A parity the line refuses (a
    // pseudo-terminal) is not fatal; an unknown baud rate or a closed line is (false, *error).
    bool SetLineSettings(const LineSettings& settings, std::string* error);
    // Stops the watch, releases the lock and closes. Safe when not open.
    void Close();

    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Path() const { return m_path; }
    SerialError LastError() const { return m_lastError; }

    // Bytes waiting in the input queue; 0 when closed.
    std::size_t BytesQueued() const;
    // Copies at most max queued bytes into buf without waiting; returns the count.
    std::size_t Read(uint8_t* buf, std::size_t max);
    // Writes all n bytes, waiting for room until the deadline has passed. False (and *error)
    // when closed, on a line error, or when the deadline passed with bytes left unwritten.
    bool Write(const uint8_t* data, std::size_t n, std::chrono::milliseconds deadline,
               std::string* error);

    // Starts the watch thread; notify runs on that thread. False when not open or already
    // watching. notify must not call StopWatch or Close itself.
    bool StartWatch(std::function<void(WatchEvent)> notify);
    // The receiver has handled the last DataReady; the watch looks at the line again.
    void Acknowledge();
    // Ends the watch thread and waits for it; notify is not called after this returns. Safe when
    // never started; wakes a thread waiting for Acknowledge.
    void StopWatch();
    // True while the watch thread is still looking at the line (false once it has ended after a
    // hang-up, even before StopWatch joins it).
    bool IsWatching() const;

private:
    void WatchLoop();
    bool Fail(SerialError kind, const std::string& text, std::string* error);

    int m_fd = -1;
    std::string m_path;
    SerialError m_lastError = SerialError::None;

    std::thread m_thread;
    int m_stopFd = -1;  // eventfd: signalled to end the watch
    std::function<void(WatchEvent)> m_notify;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_awaitingAck = false;
    bool m_stopRequested = false;
    bool m_watching = false;
};

}  // namespace platform
