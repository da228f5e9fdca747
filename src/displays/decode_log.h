#pragma once
// "Save/decode.log": every value decoded from live pulses as its 44-byte record, no header,
// oldest first. Opened, locked, appended with one write and closed per record; a torn last
// record is cut back so the file stays on the 44-byte grid that the decode record dialog edits
// in place. "Save/" is never created: a missing folder is a failed append.

#include "core/telemetry/pulse_code.h"
#include "platform/record_log.h"
#include "shared/whole_log_read.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace displays {

inline constexpr char kDecodeLogPath[] = "Save/decode.log";
inline constexpr char kDecodeLogBoxKey[] = "decode-log";
// The decode record dialog lists (and exports) at most this many records, some four months of
// live decoding; a bigger file is refused by its size before anything is read.
inline constexpr std::size_t kMaxDecodeLogRecords = 1'000'000;

// Every whole record of the log at path, for the decode record dialog (ReadWholeLog: a log of
// more than kMaxDecodeLogRecords records is refused with its size, before anything is allocated).
WholeLogRead ReadDecodeLog(const std::filesystem::path& path);

class DecodeLog {
public:
    explicit DecodeLog(std::filesystem::path path = kDecodeLogPath);

    struct AppendResult {
        bool ok = false;
        // The first failure after a success (or since the start) asks for one box; later ones
        // only count until an append succeeds again.
        bool showBox = false;
        std::string boxText;           // names the file
        uint64_t failures = 0;         // failed appends since the last success
        std::string error;             // the system's reason
    };

    AppendResult Append(const _uPulseCode& record);

    uint64_t FailuresSinceSuccess() const { return m_failures; }
    const std::filesystem::path& path() const { return m_log.path(); }

private:
    platform::RecordLog m_log;
    uint64_t m_failures = 0;
};

}  // namespace displays
