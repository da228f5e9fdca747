/*
 * Exercises the transfer of a pulse mode table to and from a probe in numbered 32-byte chunks, and
 * the read-out of a calibration block by the same scheme. Writing cuts the record into seven
 * payloads, and the acknowledgement of one decides whether another follows. Reading starts with a
 * Begin call, after which arriving chunks are staged and marked in a mask; the chunk with the
 * highest index settles whether the read completed or failed. A completed table read also replaces
 * the record at the front of the job file. ChunkOf plays the probe's part by slicing a byte image.
 */
#include "core/devices/probe_transfer.h"

#include "core/devices/device_frame.h"
#include "core/survey/job_file.h"
#include "platform/byte_io.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A table whose every byte differs from the default's, W = 10.
PulseModeRecord ProbeTable()
{
    std::array<uint8_t, PulseModeRecord::kSize> bytes{};
    // Seven and 256 share no factor, so no two of the 207 bytes are equal until byte 200 is
    // overwritten. A chunk stored in the wrong place therefore shows: byte 0 is 3 and byte 32 is
    // 227.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    // Byte 200 is the pulse width, which the read-back test expects to find as 10.
    bytes[200] = 10;
    return ReadPulseModeRecord(bytes.data());
}

// Chunk k of 32 bytes taken from a byte image (zero-filled past its end).
TransferChunk ChunkOf(std::span<const uint8_t> image, uint16_t k)
{
    TransferChunk chunk;
    chunk.index = k;
    for (std::size_t i = 0; i < TransferChunk::kChunkBytes; ++i) {
        // Chunk 6 starts at byte 192, so a 207-byte image supplies 15 of its bytes and the check
        // below fills the other 17 with zeros.
        const std::size_t at = k * TransferChunk::kChunkBytes + i;
        chunk.bytes[i] = at < image.size() ? image[at] : 0;
    }
    return chunk;
}

TEST(ProbeTransfer, WriteSendsSevenChunksTheLastPaddedWithZeros)
{
    const PulseModeRecord table = ProbeTable();
    const auto bytes = PulseModeRecordBytes(table);
    for (int k = 0; k < kCodingChunkCount; ++k) {
        SCOPED_TRACE(k);
        const auto payload = PulseModeChunkPayload(table, k);
        ASSERT_TRUE(payload);
        // The payload opens with the chunk index as two bytes, which is why the data is compared
        // from byte 2 on.
        EXPECT_EQ(platform::LoadU16(payload->data()), k);
        for (std::size_t i = 0; i < 32; ++i) {
            const std::size_t at = 32 * static_cast<std::size_t>(k) + i;
            EXPECT_EQ((*payload)[2 + i], at < PulseModeRecord::kSize ? bytes[at] : 0) << at;
        }
        // 45 bytes on the wire.
        EXPECT_EQ(BuildProbeCommand(18, *payload).length, 45u);
    }
    // Indexes on either side of 0 to 6 give no payload at all, rather than one filled with zeros.
    EXPECT_FALSE(PulseModeChunkPayload(table, -1));
    EXPECT_FALSE(PulseModeChunkPayload(table, 7));

    struct Row {
        uint16_t k;
        WriteAckAction::Kind kind;
        int next;
    };
    // An acknowledgement of k asks for k + 1 until 6 closes the transfer. An index beyond 6 is
    // ignored, so it neither ends the transfer nor sends anything.
    const Row rows[] = {{0, WriteAckAction::Kind::SendNext, 1},
                        {5, WriteAckAction::Kind::SendNext, 6},
                        {6, WriteAckAction::Kind::Complete, 0},
                        {7, WriteAckAction::Kind::Ignored, 0},
                        {0xFFFF, WriteAckAction::Kind::Ignored, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.k);
        const auto action = OnCodingTableAck(row.k);
        EXPECT_EQ(action.kind, row.kind);
        // The next index is compared only when something is to be sent; the zeros in the other
        // rows are fillers.
        if (row.kind == WriteAckAction::Kind::SendNext) {
            EXPECT_EQ(action.next, row.next);
        }
    }
}

// Sets up a job file holding the default table and a probe image holding a different one.
// Comparing the file with the bytes saved before the read then shows exactly which part of it was
// changed.
class CodingReadBack : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testenv::FreshDir("readback");
        m_job = m_dir / "job.dat";
        CorrectionSettings settings;
        ASSERT_TRUE(WriteJobFile(m_job, DefaultPulseModeRecord(), settings));
        m_before = testenv::ReadFileBytes(m_job);
        ASSERT_EQ(m_before.size(), kJobFileSize);
        const auto bytes = PulseModeRecordBytes(ProbeTable());
        m_image.assign(bytes.begin(), bytes.end());
        // The 0xEE filler differs from the zero padding used when writing, so bytes after the
        // record would be visible if they leaked into the job file.
        m_image.resize(ProbeTransfer::kStagingSize, 0xEE);  // what the probe sends after the record
    }

    std::filesystem::path m_dir;
    std::filesystem::path m_job;
    Bytes m_before;
    Bytes m_image;
    ProbeTransfer m_transfer;
};

TEST_F(CodingReadBack, CompleteReadWritesTheRecordAndKeepsTheSettings)
{
    m_transfer.BeginCodingTableRead();
    for (uint16_t k = 0; k < 6; ++k)
        EXPECT_EQ(m_transfer.OnCodingTableChunk(ChunkOf(m_image, k), m_job).outcome, ChunkOutcome::Stored);
    const auto done = m_transfer.OnCodingTableChunk(ChunkOf(m_image, 6), m_job);
    EXPECT_EQ(done.outcome, ChunkOutcome::Completed);
    EXPECT_TRUE(done.jobFileWritten);
    EXPECT_EQ(done.message, "脉冲模式读取成功");
    EXPECT_EQ(done.record, ProbeTable());
    EXPECT_EQ(done.record.pulseWidth, 10);

    const Bytes after = testenv::ReadFileBytes(m_job);
    ASSERT_EQ(after.size(), kJobFileSize);
    // The first 207 bytes come from the probe and the remainder, which holds the settings, must be
    // what it was before.
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + 207, m_image.begin()));
    EXPECT_TRUE(std::equal(after.begin() + 207, after.end(), m_before.begin() + 207));
}

TEST_F(CodingReadBack, AMissingChunkFailsAndChangesNothing)
{
    struct Row {
        const char* name;
        std::vector<uint16_t> order;
    };
    const Row rows[] = {
        {"chunk 3 dropped", {0, 1, 2, 4, 5, 6}},
        {"chunk 6 alone", {6}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Chunks that came before the request went out do not count.
        for (uint16_t k = 0; k < 6; ++k)
            m_transfer.OnCodingTableChunk(ChunkOf(m_image, k), m_job);
        // Begin discards what was staged earlier. Otherwise the row with chunk 6 alone would find
        // 0 to 5 already marked and complete.
        m_transfer.BeginCodingTableRead();
        CodingReadOutcome last;
        for (uint16_t k : row.order)
            last = m_transfer.OnCodingTableChunk(ChunkOf(m_image, k), m_job);
        EXPECT_EQ(last.outcome, ChunkOutcome::Failed);
        EXPECT_EQ(last.message, "脉冲模式读取失败");
        EXPECT_FALSE(last.jobFileWritten);
        EXPECT_EQ(testenv::ReadFileBytes(m_job), m_before);
    }
    // One failure per row. The stray chunks sent before each Begin do not count as failed reads.
    EXPECT_EQ(m_transfer.FailedReads(), 2u);
}

TEST_F(CodingReadBack, OutOfRangeIndexIsIgnoredAndCounted)
{
    m_transfer.BeginCodingTableRead();
    const auto before = m_transfer.CodingStaging();
    // Carries the valid data of chunk 0 under a bad index, so only the index can cause the
    // refusal.
    TransferChunk seven = ChunkOf(m_image, 0);
    seven.index = 7;
    EXPECT_EQ(m_transfer.OnCodingTableChunk(seven, m_job).outcome, ChunkOutcome::OutOfRange);
    seven.index = 0xFFFF;
    EXPECT_EQ(m_transfer.OnCodingTableChunk(seven, m_job).outcome, ChunkOutcome::OutOfRange);
    EXPECT_EQ(m_transfer.IgnoredChunks(), 2u);
    EXPECT_EQ(m_transfer.CodingStaging(), before);
    EXPECT_EQ(m_transfer.CodingMask(), 0u);

    // The read goes on undisturbed.
    for (uint16_t k = 0; k <= 6; ++k)
        m_transfer.OnCodingTableChunk(ChunkOf(m_image, k), m_job);
    // Byte 100 lies in chunk 3 at offset 4. Finding the probe's value there shows that the read
    // completed and reached the file.
    EXPECT_EQ(testenv::ReadFileBytes(m_job).at(100), m_image[100]);
}

TEST_F(CodingReadBack, JobFileThatCannotBeWrittenStillGivesTheRecord)
{
    // The folder is never created, so writing the job file has to fail while the read itself
    // succeeds.
    const auto missing = m_dir / "gone" / "job.dat";
    m_transfer.BeginCodingTableRead();
    CodingReadOutcome done;
    for (uint16_t k = 0; k <= 6; ++k)
        done = m_transfer.OnCodingTableChunk(ChunkOf(m_image, k), missing);
    EXPECT_EQ(done.outcome, ChunkOutcome::Completed);
    EXPECT_FALSE(done.jobFileWritten);
    EXPECT_EQ(done.record, ProbeTable());
    const std::string prefix = "脉冲模式读取成功，但任务文件写入失败：";
    // The message must go on after the fixed text, so that the cause of the failed write is given
    // too.
    ASSERT_GT(done.message.size(), prefix.size());
    EXPECT_EQ(done.message.substr(0, prefix.size()), prefix);
    EXPECT_FALSE(std::filesystem::exists(missing));

    // No job at all.
    for (uint16_t k = 0; k <= 6; ++k)
        done = m_transfer.OnCodingTableChunk(ChunkOf(m_image, k), {});
    // An empty path is treated like a failed write: the record has been read, and only the file is
    // reported as not written. All seven chunks were sent again without a new Begin call.
    EXPECT_EQ(done.outcome, ChunkOutcome::Completed);
    EXPECT_FALSE(done.jobFileWritten);
}

TEST(ProbeTransfer, CalibrationReadOutNeedsAllThirtyTwoChunks)
{
    Bytes block(kCalibrationBlockSize);
    // 128 doubles of 8 bytes fill 1024 bytes, which is 32 chunks. Steps of 0.25 are exact in
    // binary, so the results can be compared for equality.
    for (std::size_t d = 0; d < 128; ++d)
        platform::StoreF64(block.data() + 8 * d, 0.25 * static_cast<double>(d) - 3.0);

    ProbeTransfer transfer;
    transfer.BeginCalibrationRead();
    CalibrationReadOutcome done;
    for (uint16_t k = 0; k < 32; ++k) {
        done = transfer.OnCalibrationChunk(ChunkOf(block, k));
        if (k < 31) {
            EXPECT_EQ(done.outcome, ChunkOutcome::Stored);
        }
    }
    ASSERT_EQ(done.outcome, ChunkOutcome::Completed);
    EXPECT_TRUE(done.message.empty());
    // The same block is offered in two forms, and each must match what its own parser makes of the
    // raw bytes.
    EXPECT_EQ(done.calibration, ReadProbeCalibration(block.data()));
    CalibrationCoefficients expected;
    ParseCalibrationBlock(expected, block.data());
    EXPECT_EQ(done.coefficients, expected);
    EXPECT_EQ(done.calibration.gMatrix[0], -3.0);

    // A dropped chunk: the outcome carries nothing to take.
    transfer.BeginCalibrationRead();
    // Chunk 31 still arrives and settles the read, which fails because 17 is unmarked.
    for (uint16_t k = 0; k < 32; ++k)
        if (k != 17)
            done = transfer.OnCalibrationChunk(ChunkOf(block, k));
    EXPECT_EQ(done.outcome, ChunkOutcome::Failed);
    EXPECT_EQ(done.message, "参数读取失败");

    TransferChunk far = ChunkOf(block, 0);
    far.index = 32;
    EXPECT_EQ(transfer.OnCalibrationChunk(far).outcome, ChunkOutcome::OutOfRange);
    EXPECT_EQ(transfer.IgnoredChunks(), 1u);
    // The mask is empty again after the failed read, and the chunk with index 32 has marked
    // nothing.
    EXPECT_EQ(transfer.CalibrationMask(), 0u);
}

}  // namespace
