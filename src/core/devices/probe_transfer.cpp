/*
 * Cuts a coding record into chunks for writing, and rebuilds the coding table and the calibration
 * block from chunks read back. Each read has its own staging buffer and a mask with one bit per
 * chunk index. A chunk is copied to its place and sets its bit; the last index closes the read,
 * and the block is parsed only if the mask is full. Writing keeps no state here: the acknowledged
 * index alone decides the next step.
 */
#include "core/devices/probe_transfer.h"

#include "core/survey/job_file.h"
#include "platform/byte_io.h"
#include "platform/text.h"

#include <algorithm>

namespace {

constexpr uint32_t kAllCodingChunks = (1u << kCodingChunkCount) - 1;
// Written out because 32 chunks fill the word, and shifting 1u by 32 is undefined.
constexpr uint32_t kAllCalibrationChunks = 0xFFFFFFFFu;
static_assert(kCalibrationChunkCount == 32);
static_assert(ProbeTransfer::kStagingSize >= PulseModeRecord::kSize);
static_assert(kCalibrationBlockSize == kCalibrationChunkCount * TransferChunk::kChunkBytes);

}  // namespace

std::optional<std::array<uint8_t, kCodingChunkPayloadSize>> PulseModeChunkPayload(const PulseModeRecord& record,
                                                                                   int k)
{
    if (k < 0 || k > kCodingLastChunk)
        return std::nullopt;
    const auto bytes = PulseModeRecordBytes(record);
    std::array<uint8_t, kCodingChunkPayloadSize> payload{};  // chunk 6's filler stays 0
    platform::StoreU16(payload.data(), static_cast<uint16_t>(k));
    const std::size_t first = static_cast<std::size_t>(k) * TransferChunk::kChunkBytes;
    // Relies on the range check of k: if first lay past the record, the unsigned subtraction would
    // wrap and the copy would overrun.
    const std::size_t count = std::min<std::size_t>(TransferChunk::kChunkBytes, bytes.size() - first);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(first), count, payload.begin() + 2);
    return payload;
}

WriteAckAction OnCodingTableAck(uint16_t k)
{
    WriteAckAction action;
    // Index 0 leads to chunk 1; an index above the last matches neither branch and leaves the
    // action at its default.
    if (k < kCodingLastChunk) {
        action.kind = WriteAckAction::Kind::SendNext;
        action.next = k + 1;
    } else if (k == kCodingLastChunk) {
        action.kind = WriteAckAction::Kind::Complete;
    }
    return action;
}

// Bits left from an abandoned read would let old staged bytes pass as part of the new one.
void ProbeTransfer::BeginCodingTableRead()
{
    m_codingMask = 0;
}

CodingReadOutcome ProbeTransfer::OnCodingTableChunk(const TransferChunk& chunk, const std::filesystem::path& jobPath)
{
    CodingReadOutcome result;
    // Must precede the copy and the shift, which both trust the index. The mask is untouched, so
    // the read goes on.
    if (chunk.index >= kCodingChunkCount) {
        ++m_ignoredChunks;
        result.outcome = ChunkOutcome::OutOfRange;
        return result;
    }
    std::copy(chunk.bytes.begin(), chunk.bytes.end(),
              m_coding.begin() + static_cast<std::ptrdiff_t>(chunk.index * TransferChunk::kChunkBytes));
    m_codingMask |= 1u << chunk.index;
    if (chunk.index != kCodingLastChunk)
        return result;

    const bool complete = m_codingMask == kAllCodingChunks;
    // Cleared on success and failure alike, so the next read starts empty. With seven chunks,
    // missing only chunk 2 gives 0x7B instead of 0x7F and fails.
    m_codingMask = 0;
    if (!complete) {
        ++m_failedReads;
        result.outcome = ChunkOutcome::Failed;
        result.message = kReadBackFailed;
        return result;
    }

    result.outcome = ChunkOutcome::Completed;
    result.record = ReadPulseModeRecord(m_coding.data());
    std::string error;
    if (jobPath.empty()) {
        error = "no job file is open";
    } else {
        // A failed write changes only the flag and the message; the outcome stays Completed and
        // the record is still returned.
        result.jobFileWritten = WriteJobRecord(jobPath, result.record, &error);
    }
    result.message = result.jobFileWritten ? std::string(kReadBackSucceeded)
                                           : platform::FormatC(kReadBackFileFailedFormat, error.c_str());
    return result;
}

void ProbeTransfer::BeginCalibrationRead()
{
    m_calibrationMask = 0;
}

CalibrationReadOutcome ProbeTransfer::OnCalibrationChunk(const TransferChunk& chunk)
{
    CalibrationReadOutcome result;
    if (chunk.index >= kCalibrationChunkCount) {
        ++m_ignoredChunks;
        result.outcome = ChunkOutcome::OutOfRange;
        return result;
    }
    std::copy(chunk.bytes.begin(), chunk.bytes.end(),
              m_calibration.begin() + static_cast<std::ptrdiff_t>(chunk.index * TransferChunk::kChunkBytes));
    m_calibrationMask |= 1u << chunk.index;
    if (chunk.index != kCalibrationLastChunk)
        return result;

    // Repeated chunks set the same bit again, so duplicates cannot stand in for a missing index.
    const bool complete = m_calibrationMask == kAllCalibrationChunks;
    m_calibrationMask = 0;
    if (!complete) {
        ++m_failedReads;
        result.outcome = ChunkOutcome::Failed;
        result.message = kCalibrationFailed;
        return result;
    }
    result.outcome = ChunkOutcome::Completed;
    ParseCalibrationBlock(result.coefficients, m_calibration.data());
    result.calibration = ReadProbeCalibration(m_calibration.data());
    return result;
}
