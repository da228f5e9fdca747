#pragma once
// A serial line opened raw at 38400 baud, 8 data bits, odd parity, 1 stop bit, no flow control,
// held exclusively (TIOCEXCL and flock, because TIOCEXCL does not stop root). Reads take what is
// queued and never wait; writes end at a deadline, or go through a bounded queue that the watch
// thread empties. An optional watch thread reports arriving data with one notification in
// flight at a time: after DataReady it waits for Acknowledge() (the receiver's handler has run)
// before it looks for input again, so bytes still queued are reported again at once. A hang-up
// is reported once and ends the watch.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct termios;

namespace platform {

// Fills t with the line settings above, starting from cfmakeraw: B38400 in and out,
// CS8 | PARENB | PARODD, CLOCAL | CREAD, one stop bit, no RTS/CTS, no XON/XOFF, parity not
// checked or marked (the frames carry their own checks), VMIN = VTIME = 0.
void BuildRawTermios(termios& t);

// Line settings other than the default: any baud rate above 0 (those without a termios constant,
// such as 14400 and 56000, through the kernel's termios2); parity letters n, o, e, m (mark) and s
// (space); data bits 5 to 8; stop bits 1 or 2 (3 means one and a half, which termios lacks and a
// UART sends for two stop bits at 5 data bits, so it is set as 2).
struct LineSettings {
    uint32_t baud = 38400;
    char parity = 'o';
    int dataBits = 8;
    int stopBits = 1;
};

// True when termios has a speed constant for the baud rate.
bool HasTermiosSpeed(uint32_t baud);

// Puts the settings into t, leaving raw handling and flow control as they are. False (and t's
// speed unchanged, the other fields set) for a baud rate termios has no constant for: such a
// speed is set on the device through termios2 (SerialDevice::SetLineSettings does).
bool ApplyLineSettings(termios& t, const LineSettings& settings);

namespace detail {
// The kernel's termios2 calls, kept in their own file because its header clashes with
// <termios.h>. Both return 0 or an errno value.
// Sets any output and input speed (BOTHER), leaving every other field as it is.
int SetOtherSpeed(int fd, uint32_t baud);
// The speed the line runs at, as the kernel reports it.
int ReadOutputSpeed(int fd, uint32_t* baud);
}  // namespace detail

enum class SerialError {
    None,
    NoSuchDevice,      // the path names nothing, or no device behind it
    Busy,              // another program (or another open in this one) holds the line
    PermissionDenied,
    NotATerminal,      // the path exists but is not a serial line
    Other,
};

// A write error (EIO: the adapter was unplugged) ends the line's use like a hang-up and is
// reported as HangUp.
enum class WatchEvent { DataReady, HangUp };

// The queued writer's figures since the line was opened.
struct WriteQueueStats {
    std::size_t queuedBytes = 0;     // not yet taken by the device, the record under way included
    std::size_t queuedRecords = 0;
    uint64_t writtenRecords = 0;     // taken by the device to their last byte
    uint64_t droppedRecords = 0;     // refused because the queue was full
    uint64_t expiredRecords = 0;     // given up: their time ran out before the device began on them
    uint64_t failedRecords = 0;      // refused, or lost from the queue, after a line error or
                                     // while no watch was running
    bool lineFailed = false;         // a write error or hang-up: later records are refused
};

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

    // At most this many bytes wait in the write queue.
    static constexpr std::size_t kWriteQueueLimit = 64 * 1024;
    using WriteClock = std::function<std::chrono::steady_clock::time_point()>;
    // Queues one record for the watch thread, which writes whole records in order as the device
    // takes them; the caller never waits. A record that does not fit the queue is dropped whole
    // and counted; one once started is written to its end; records never interleave. With a
    // give-up time, a record the device has not begun to take within that time after it was
    // queued is dropped whole and counted as expired (records still waiting past their time
    // also leave the queue when later ones are queued, making room). False (counted) when
    // dropped, when the line failed, or when no watch is running. Do not mix with Write on the
    // same line.
    bool QueueWrite(std::vector<uint8_t> record,
                    std::optional<std::chrono::milliseconds> giveUpAfter = std::nullopt);
    WriteQueueStats WriteStats() const;
    // Waits at most `limit` until every queued record is written, the line failed or the watch
    // ended; true when nothing is left to write.
    bool WaitUntilWritten(std::chrono::milliseconds limit);
    // The clock the give-up times are measured with (steady_clock when empty). It is called on
    // the caller's and the watch thread, so it must be safe on both.
    void SetWriteClock(WriteClock clock);
    // Throws away the input queued at this moment.
    void DiscardInput();
    // The line's output speed as the device runs it; nullopt when closed or unreadable.
    std::optional<uint32_t> OutputBaud() const;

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
    void Wake();                      // the watch thread re-reads its flags (m_mutex held)
    bool SendDataReady();             // false when a stop was requested
    bool WriteQueued();               // false on a write error
    void FailWrites();                // drops the queue for good (m_mutex held)
    // The rest are called with m_mutex held.
    std::chrono::steady_clock::time_point WriteNow() const;
    void DropExpired();               // waiting records past their time, from the front
    bool WritePending() const;        // a record under way or waiting
    void ClearWrites();               // forgets the queue and the record under way

    int m_fd = -1;
    std::string m_path;
    SerialError m_lastError = SerialError::None;

    std::thread m_thread;
    int m_wakeFd = -1;  // eventfd: stop, acknowledgement or a queued record
    std::function<void(WatchEvent)> m_notify;
    mutable std::mutex m_mutex;
    bool m_awaitingAck = false;
    bool m_stopRequested = false;
    bool m_watching = false;

    // Write queue, shared with the watch thread under m_mutex. Records wait in m_writeQueue
    // until the watch thread takes the front one as the record under way; only the watch thread
    // touches that one's bytes, so it writes them unlocked.
    struct QueuedRecord {
        std::vector<uint8_t> bytes;
        std::chrono::steady_clock::time_point giveUpAt;
    };
    std::deque<QueuedRecord> m_writeQueue;
    std::vector<uint8_t> m_current;     // the record under way (empty when none)
    std::size_t m_currentWritten = 0;   // bytes of it already taken
    WriteQueueStats m_writeStats;
    WriteClock m_writeClock;
    std::condition_variable m_writesDone;  // signalled when nothing is left to write
};

}  // namespace platform
