#pragma once
// Transfers between the frame and the directional probe in 32-byte chunks: writing the coding
// table (commands and replies 18), reading it back (17) and reading the calibration block out (49).
//
// A read completes on its last chunk (6, resp. 31) only when every chunk arrived since the request
// went out; otherwise it fails and the record, the job file and the calibration stay as they were,
// so a lost chunk never mixes older bytes into them. After the last chunk, whatever the outcome,
// the next read starts from an empty mask. A chunk index out of range is not stored and is counted.

#include "core/devices/device_replies.h"
#include "core/survey/pulse_mode_record.h"
#include "core/survey/survey_computation.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// ---- Coding-table write

inline constexpr int kCodingChunkCount = 7;     // chunks 0..6
inline constexpr int kCodingLastChunk = 6;
inline constexpr std::size_t kCodingChunkPayloadSize = 2 + 32;

// Command 18 for chunk k (0..6): k (uint16) and record bytes 32k .. 32k + 31; chunk 6 carries bytes
// 192..206 followed by 17 zero filler bytes. Empty for k outside 0..6.
std::optional<std::array<uint8_t, kCodingChunkPayloadSize>> PulseModeChunkPayload(const PulseModeRecord& record,
                                                                                   int k);

// What an acknowledgement (reply 18 with chunk k) asks for.
struct WriteAckAction {
    enum class Kind {
        SendNext,   // send chunk `next` of the job's record now
        Complete,   // chunk 6: W = byte 200, decoder reset and status, "脉冲模式已写入探管"
        Ignored,    // k > 6
    };
    Kind kind = Kind::Ignored;
    int next = 0;
};
WriteAckAction OnCodingTableAck(uint16_t k);
inline constexpr const char* kCodingTableWritten = "脉冲模式已写入探管";

// ---- Coding-table read-back and calibration read-out

inline constexpr const char* kReadBackSucceeded = "脉冲模式读取成功";
inline constexpr const char* kReadBackFailed = "脉冲模式读取失败";
// %s: the job-file writer's error.
inline constexpr const char* kReadBackFileFailedFormat = "脉冲模式读取成功，但任务文件写入失败：%s";
inline constexpr const char* kCalibrationFailed = "参数读取失败";

inline constexpr int kCalibrationChunkCount = 32;  // chunks 0..31
inline constexpr int kCalibrationLastChunk = 31;

enum class ChunkOutcome {
    Stored,       // kept; the read goes on
    Completed,    // last chunk with every chunk present
    Failed,       // last chunk with some chunk missing: nothing taken
    OutOfRange,   // index outside the chunk range: not stored, counted
};

// Reply 17's outcome. On Completed: record holds staging bytes 0..206 (the frame's job table
// becomes it, W = record.pulseWidth unless a replay runs), jobFileWritten says whether bytes
// 0..206 of the job file were written, and message is the box text (empty title). On Failed:
// message is "脉冲模式读取失败" and nothing else changes.
struct CodingReadOutcome {
    ChunkOutcome outcome = ChunkOutcome::Stored;
    PulseModeRecord record{};
    bool jobFileWritten = false;
    std::string message;
};

// Reply 49's outcome. On Completed: calibration (block bytes 0..911) and coefficients
// (ParseCalibrationBlock of the whole block) are for the frame to take. On Failed: message is
// "参数读取失败" and the frame's calibration stays.
struct CalibrationReadOutcome {
    ChunkOutcome outcome = ChunkOutcome::Stored;
    ProbeCalibration calibration{};
    CalibrationCoefficients coefficients{};
    std::string message;
};

class ProbeTransfer {
public:
    // Staging area of the coding table and the calibration block, kept between reads.
    static constexpr std::size_t kStagingSize = kCodingChunkCount * TransferChunk::kChunkBytes;  // 224

    // Command 17 for chunk 0 went out: the read-back starts from an empty mask.
    void BeginCodingTableRead();
    // Reply 17. On a complete read the job file at jobPath gets bytes 0..206 (WriteJobRecord: the
    // rest of the file kept); empty jobPath counts as a failed write.
    CodingReadOutcome OnCodingTableChunk(const TransferChunk& chunk, const std::filesystem::path& jobPath);

    // Command 49 went out: the read-out starts from an empty mask.
    void BeginCalibrationRead();
    // Reply 49.
    CalibrationReadOutcome OnCalibrationChunk(const TransferChunk& chunk);

    const std::array<uint8_t, kStagingSize>& CodingStaging() const { return m_coding; }
    const std::array<uint8_t, kCalibrationBlockSize>& CalibrationBlock() const { return m_calibration; }
    // Bits of the chunks received since the last request (bit k: chunk k).
    uint32_t CodingMask() const { return m_codingMask; }
    uint32_t CalibrationMask() const { return m_calibrationMask; }

    // Chunk indexes outside the range, ignored.
    uint64_t IgnoredChunks() const { return m_ignoredChunks; }
    // Reads that ended on their last chunk with a chunk missing.
    uint64_t FailedReads() const { return m_failedReads; }

private:
    std::array<uint8_t, kStagingSize> m_coding{};
    std::array<uint8_t, kCalibrationBlockSize> m_calibration{};
    uint32_t m_codingMask = 0;
    uint32_t m_calibrationMask = 0;
    uint64_t m_ignoredChunks = 0;
    uint64_t m_failedReads = 0;
};
