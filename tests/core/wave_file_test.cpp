#include "core/telemetry/wave_file.h"

#include "platform/file_io.h"
#include "support/special_files.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

PulseModeRecord HeaderWithWidth(uint8_t width)
{
    PulseModeRecord header = DefaultPulseModeRecord();
    header.pulseWidth = width;
    header.unused197 = 0x5A;  // odd bytes are carried byte for byte
    return header;
}

// Block k carries k in its first pressure, its first tick and its time, so a block read back
// names its index.
WaveBlock NumberedBlock(std::size_t k)
{
    WaveBlock block;
    block.packet.head = {0xDE, 0xAD, static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 8)};
    for (std::size_t i = 0; i < SamplePacket::kSamples; ++i) {
        block.packet.pressure[i] = static_cast<float>(k) + 0.25f * static_cast<float>(i);
        block.packet.ticks[i] = static_cast<uint16_t>(k * 10 + i);
    }
    block.time.date = 45000.0 + static_cast<double>(k) / 86400.0;
    return block;
}

std::vector<uint8_t> FileBytes(const PulseModeRecord& header, std::size_t blocks, std::size_t strayBytes = 0)
{
    std::vector<uint8_t> bytes(wavefile::kHeaderSize + wavefile::kBlockSize * blocks + strayBytes, 0xEE);
    WritePulseModeRecord(header, bytes.data());
    for (std::size_t k = 0; k < blocks; ++k)
        NumberedBlock(k).Write(bytes.data() + wavefile::kHeaderSize + wavefile::kBlockSize * k);
    return bytes;
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    ASSERT_TRUE(platform::AtomicWriteFile(path, bytes));
}

std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    auto bytes = platform::ReadWholeFile(path, 1 << 20);
    EXPECT_TRUE(bytes.has_value()) << path;
    return bytes.value_or(std::vector<uint8_t>{});
}

class WaveFileTest : public ::testing::Test {
protected:
    fs::path m_dir = testenv::FreshDir("wave_file");
};

}  // namespace

TEST_F(WaveFileTest, CreateAppendCountAndReadBack)
{
    const fs::path path = m_dir / "a.wfm";
    const PulseModeRecord header = HeaderWithWidth(10);
    WriteBytes(path, std::vector<uint8_t>(500, 0x11));  // emptied by the create

    ASSERT_TRUE(CreateWaveFile(path, header));
    EXPECT_EQ(fs::file_size(path), 207u);
    for (std::size_t k = 0; k < 3; ++k)
        ASSERT_TRUE(AppendWaveBlock(path, NumberedBlock(k)));

    EXPECT_EQ(ReadBytes(path), FileBytes(header, 3));
    std::size_t count = 0;
    ASSERT_TRUE(CountWaveBlocks(path, count));
    EXPECT_EQ(count, 3u);
    PulseModeRecord read{};
    ASSERT_TRUE(ReadWaveHeader(path, read));
    EXPECT_EQ(read, header);
    WaveBlock block;
    ASSERT_TRUE(ReadWaveBlock(path, 2, block));
    EXPECT_EQ(block, NumberedBlock(2));
    EXPECT_EQ(ReadWaveBlock(path, 3, block).error, WaveFileError::NoSuchBlock);
}

TEST_F(WaveFileTest, AppendNeverCreatesAFileAndLeavesAShortOneAlone)
{
    // Neither a missing file nor a missing folder is made by an append.
    EXPECT_EQ(AppendWaveBlock(m_dir / "missing.wfm", NumberedBlock(0)).error, WaveFileError::Missing);
    EXPECT_EQ(AppendWaveBlock(m_dir / "Save" / "LastReplay.wfm", NumberedBlock(0)).error, WaveFileError::Missing);
    EXPECT_FALSE(fs::exists(m_dir / "missing.wfm"));
    EXPECT_FALSE(fs::exists(m_dir / "Save"));

    const fs::path shortFile = m_dir / "short.wfm";
    const std::vector<uint8_t> hundred(100, 0x42);
    WriteBytes(shortFile, hundred);
    const WaveFileResult r = AppendWaveBlock(shortFile, NumberedBlock(0));
    EXPECT_EQ(r.error, WaveFileError::ShortHeader);
    EXPECT_FALSE(r.detail.empty());
    EXPECT_EQ(ReadBytes(shortFile), hundred);
}

TEST_F(WaveFileTest, TornLastBlockIsIgnoredByReadersAndCutBeforeTheNextAppend)
{
    const fs::path path = m_dir / "torn.wfm";
    const PulseModeRecord header = HeaderWithWidth(15);
    WriteBytes(path, FileBytes(header, 2, 30));

    std::size_t count = 0;
    ASSERT_TRUE(CountWaveBlocks(path, count));
    EXPECT_EQ(count, 2u);
    WaveBlock block;
    EXPECT_EQ(ReadWaveBlock(path, 2, block).error, WaveFileError::NoSuchBlock);

    ASSERT_TRUE(AppendWaveBlock(path, NumberedBlock(2)));
    EXPECT_EQ(ReadBytes(path), FileBytes(header, 3));
}

TEST_F(WaveFileTest, LastTwentyMinutesKeepsTheNewest1200Blocks)
{
    const PulseModeRecord header = HeaderWithWidth(20);
    struct Case {
        std::size_t blocks;
        std::size_t stray;
        std::size_t firstKept;
        std::size_t kept;
    };
    const Case cases[] = {
        {3000, 0, 1800, 1200},  // blocks 1800 to 2999
        {1201, 0, 1, 1200},
        {1200, 0, 0, 1200},
        {500, 0, 0, 500},       // copied whole
        {5, 40, 0, 5},          // a torn tail is not copied
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocks);
        const fs::path source = m_dir / "LastReplay.wfm";
        const fs::path destination = m_dir / "saved.wfm";
        WriteBytes(source, FileBytes(header, c.blocks, c.stray));
        ASSERT_TRUE(SaveLast20Minutes(source, destination));

        const std::vector<uint8_t> saved = ReadBytes(destination);
        ASSERT_EQ(saved.size(), 207 + 76 * c.kept);
        EXPECT_EQ(ReadPulseModeRecord(saved.data()), header);
        EXPECT_EQ(WaveBlock::Read(saved.data() + 207), NumberedBlock(c.firstKept));
        EXPECT_EQ(WaveBlock::Read(saved.data() + saved.size() - 76), NumberedBlock(c.firstKept + c.kept - 1));
    }
}

TEST_F(WaveFileTest, LastTwentyMinutesOfAHeaderOnlyFileIsAnEmptyFile)
{
    const fs::path source = m_dir / "LastReplay.wfm";
    const fs::path destination = m_dir / "saved.wfm";
    WriteBytes(destination, std::vector<uint8_t>(80, 1));
    for (std::size_t length : {207u, 250u, 0u}) {
        SCOPED_TRACE(length);
        WriteBytes(source, std::vector<uint8_t>(length, 7));
        ASSERT_TRUE(SaveLast20Minutes(source, destination));
        ASSERT_TRUE(fs::exists(destination));
        EXPECT_EQ(fs::file_size(destination), 0u);
    }
}

TEST_F(WaveFileTest, FailedSavesReportFailureAndLeaveTheDestination)
{
    const fs::path source = m_dir / "LastReplay.wfm";
    const fs::path destination = m_dir / "kept.wfm";
    const std::vector<uint8_t> before(300, 9);
    WriteBytes(destination, before);

    // Missing source: both operations fail and the destination is untouched.
    EXPECT_EQ(SaveLast20Minutes(source, destination).error, WaveFileError::Missing);
    EXPECT_EQ(CopyWaveFile(source, destination).error, WaveFileError::Missing);
    EXPECT_EQ(ReadBytes(destination), before);

    // A destination folder that does not exist: the write fails, nothing is made.
    WriteBytes(source, FileBytes(HeaderWithWidth(15), 4));
    const fs::path nowhere = m_dir / "no_such_folder" / "out.wfm";
    EXPECT_EQ(SaveLast20Minutes(source, nowhere).error, WaveFileError::WriteFailed);
    EXPECT_EQ(CopyWaveFile(source, nowhere).error, WaveFileError::WriteFailed);
    EXPECT_FALSE(fs::exists(nowhere.parent_path()));

    // A folder as the source cannot be opened as a file.
    EXPECT_EQ(CopyWaveFile(m_dir, destination).error, WaveFileError::CannotOpen);
    EXPECT_EQ(ReadBytes(destination), before);
}

// A FIFO, socket, device or folder where a waveform file was expected is named for what it is,
// whichever operation meets it, and a replay whose file is replaced by one ends with that text.
TEST_F(WaveFileTest, WhatIsNotARegularFileIsRefusedAsSuch)
{
    const testenv::ScopedCurrentDir cwd(m_dir);  // a socket's path must be short
    const fs::path path = "w.wfm";
    // Each operation's failure text, "kind: detail", with the special file made in path.
    const auto refused = [](const WaveFileResult& r) {
        return (r.error == WaveFileError::CannotOpen ? "CannotOpen: " : "other: ") + r.detail;
    };
    struct Operation {
        const char* name;
        std::function<std::string(testenv::SpecialFile)> run;
    };
    const std::vector<Operation> operations = {
        {"ReadWaveHeader", [&](auto) { PulseModeRecord h{}; return refused(ReadWaveHeader(path, h)); }},
        {"CountWaveBlocks", [&](auto) { std::size_t n = 0; return refused(CountWaveBlocks(path, n)); }},
        {"AppendWaveBlock", [&](auto) { return refused(AppendWaveBlock(path, NumberedBlock(0))); }},
        {"CopyWaveFile", [&](auto) { return refused(CopyWaveFile(path, "copy.wfm")); }},
        {"WaveReplayFile::Open", [&](auto) { WaveReplayFile file; return refused(file.Open(path)); }},
        {"WaveReplayFile refill",
         [&](testenv::SpecialFile kind) {
             fs::remove_all(path);
             WriteBytes(path, FileBytes(HeaderWithWidth(15), WaveReplayFile::kBufferBlocks + 2));
             WaveReplayFile file;
             EXPECT_TRUE(file.Open(path));
             EXPECT_EQ(file.ReadBlock(0).status, WaveReplayFile::StepStatus::Block);
             EXPECT_TRUE(testenv::MakeSpecialFile(path, kind));
             const WaveReplayFile::Step step = file.ReadBlock(WaveReplayFile::kBufferBlocks);
             return (step.status == WaveReplayFile::StepStatus::Gone ? "CannotOpen: " : "other: ") + step.detail;
         }},
    };
    for (const testenv::SpecialFile kind : testenv::kSpecialFiles) {
        for (const Operation& operation : operations) {
            SCOPED_TRACE(std::string(testenv::SpecialFileName(kind)) + ", " + operation.name);
            ASSERT_TRUE(testenv::MakeSpecialFile(path, kind));
            EXPECT_EQ(operation.run(kind), "CannotOpen: w.wfm is not a regular file");
        }
        EXPECT_FALSE(fs::exists("copy.wfm"));
    }
}

TEST_F(WaveFileTest, RecorderStartsWithTheHeaderAndStopCopiesOrNot)
{
    fs::create_directory(m_dir / "Save");
    WaveRecorder recorder(m_dir / "Save" / "autoRecord.wfm");
    const PulseModeRecord header = HeaderWithWidth(10);
    WriteBytes(recorder.path(), std::vector<uint8_t>(1000, 3));

    ASSERT_TRUE(recorder.Start(header));
    EXPECT_TRUE(recorder.recording());
    EXPECT_EQ(ReadBytes(recorder.path()), FileBytes(header, 0));
    for (std::size_t k = 0; k < 5; ++k)
        ASSERT_TRUE(AppendWaveBlock(recorder.path(), NumberedBlock(k)));

    // The copy reports its result; a failed one leaves the recording on, so it can be saved
    // again with what it recorded since.
    EXPECT_EQ(recorder.Stop(m_dir / "gone" / "copy.wfm").error, WaveFileError::WriteFailed);
    EXPECT_TRUE(recorder.recording());
    ASSERT_TRUE(AppendWaveBlock(recorder.path(), NumberedBlock(5)));
    ASSERT_TRUE(recorder.Stop(m_dir / "copy.wfm"));
    EXPECT_FALSE(recorder.recording());
    EXPECT_EQ(ReadBytes(m_dir / "copy.wfm"), FileBytes(header, 6));

    // Cancelled: nothing copied, the temporary recording stays until the next start.
    ASSERT_TRUE(recorder.Start(header));
    EXPECT_TRUE(recorder.Stop({}));
    EXPECT_FALSE(recorder.recording());
    EXPECT_TRUE(fs::exists(recorder.path()));

    // A recording whose copy fails because the recording itself is gone.
    ASSERT_TRUE(recorder.Start(header));
    fs::remove(recorder.path());
    EXPECT_EQ(recorder.Stop(m_dir / "copy2.wfm").error, WaveFileError::Missing);
    EXPECT_FALSE(fs::exists(m_dir / "copy2.wfm"));
}

TEST_F(WaveFileTest, RecorderCannotStartWithoutTheSaveFolder)
{
    WaveRecorder recorder(m_dir / "Save" / "autoRecord.wfm");
    EXPECT_FALSE(recorder.Start(HeaderWithWidth(15)));
    EXPECT_FALSE(recorder.recording());
    EXPECT_FALSE(fs::exists(m_dir / "Save"));
}

TEST_F(WaveFileTest, ReplayFileRefusesWhatItCannotUse)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        WaveFileError error;
    };
    auto withWidth = [](uint8_t w) { return FileBytes(HeaderWithWidth(w), 2); };
    const Case cases[] = {
        {"100 bytes", std::vector<uint8_t>(100, 10), WaveFileError::ShortHeader},
        {"206 bytes", std::vector<uint8_t>(206, 10), WaveFileError::ShortHeader},
        {"empty", {}, WaveFileError::ShortHeader},
        {"W 0", withWidth(0), WaveFileError::BadPulseWidth},
        {"W 21", withWidth(21), WaveFileError::BadPulseWidth},
        {"W 255", withWidth(255), WaveFileError::BadPulseWidth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = m_dir / "bad.wfm";
        WriteBytes(path, c.bytes);
        WaveReplayFile file;
        EXPECT_EQ(file.Open(path).error, c.error);
        EXPECT_FALSE(file.isOpen());
    }
    WaveReplayFile file;
    EXPECT_EQ(file.Open(m_dir / "missing.wfm").error, WaveFileError::Missing);
    EXPECT_EQ(file.Open(m_dir).error, WaveFileError::CannotOpen);

    for (uint8_t w : {1, 20}) {
        const fs::path path = m_dir / "good.wfm";
        WriteBytes(path, withWidth(w));
        ASSERT_TRUE(file.Open(path));
        EXPECT_EQ(file.header().pulseWidth, w);
    }
}

TEST_F(WaveFileTest, ReplayFileStepsThroughWholeBlocksWithTheBarPosition)
{
    const fs::path path = m_dir / "three.wfm";
    WriteBytes(path, FileBytes(HeaderWithWidth(15), 3, 20));  // 3 blocks and a torn tail
    const uint64_t length = fs::file_size(path);
    WaveReplayFile file;
    ASSERT_TRUE(file.Open(path));
    for (std::size_t k = 0; k < 3; ++k) {
        const WaveReplayFile::Step step = file.ReadBlock(k);
        ASSERT_EQ(step.status, WaveReplayFile::StepStatus::Block);
        EXPECT_EQ(step.block, NumberedBlock(k));
        EXPECT_EQ(step.barPosition, static_cast<int>((207 + 76 * (k + 1)) * 100 / length));
    }
    EXPECT_EQ(file.ReadBlock(3).status, WaveReplayFile::StepStatus::End);

    WriteBytes(path, FileBytes(HeaderWithWidth(15), 3));
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(file.ReadBlock(2).barPosition, 100);

    // Longer than one read buffer: every block arrives, in order.
    const std::size_t many = 2 * WaveReplayFile::kBufferBlocks + 7;
    WriteBytes(path, FileBytes(HeaderWithWidth(15), many));
    ASSERT_TRUE(file.Open(path));
    for (std::size_t k = 0; k < many; ++k) {
        const WaveReplayFile::Step step = file.ReadBlock(k);
        ASSERT_EQ(step.status, WaveReplayFile::StepStatus::Block) << k;
        ASSERT_EQ(step.block, NumberedBlock(k)) << k;
    }
    EXPECT_EQ(file.ReadBlock(many).status, WaveReplayFile::StepStatus::End);
    EXPECT_EQ(file.ReadBlock(5).block, NumberedBlock(5));  // back to an earlier block
}

// The path is looked at again when the read buffer refills, not on every block: what the buffer
// holds is replayed as read, and a replacement, a change in place, a truncation or a removal
// shows from the next refill on.
TEST_F(WaveFileTest, ReplayFileNoticesRemovalAndReplacementAtTheNextRefill)
{
    constexpr std::size_t kBuffer = WaveReplayFile::kBufferBlocks;
    const fs::path path = m_dir / "r.wfm";
    WriteBytes(path, FileBytes(HeaderWithWidth(15), kBuffer + 2));
    WaveReplayFile file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_EQ(file.ReadBlock(0).status, WaveReplayFile::StepStatus::Block);

    // Replaced by a file one block longer whose blocks 1 and kBuffer differ: block 1 is still the
    // buffered one, the refill at kBuffer reads the new file to its end.
    std::vector<uint8_t> other = FileBytes(HeaderWithWidth(15), kBuffer + 3);
    NumberedBlock(78).Write(other.data() + 207 + 76);
    NumberedBlock(77).Write(other.data() + 207 + 76 * kBuffer);
    WriteBytes(path, other);
    EXPECT_EQ(file.ReadBlock(1).block, NumberedBlock(1));
    const WaveReplayFile::Step step = file.ReadBlock(kBuffer);
    ASSERT_EQ(step.status, WaveReplayFile::StepStatus::Block);
    EXPECT_EQ(step.block, NumberedBlock(77));
    EXPECT_EQ(file.ReadBlock(kBuffer + 2).block, NumberedBlock(kBuffer + 2));
    EXPECT_EQ(file.ReadBlock(kBuffer + 3).status, WaveReplayFile::StepStatus::End);

    // Changed in place (same file, same length): the next refill reads the new bytes.
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        std::array<uint8_t, 76> bytes{};
        NumberedBlock(55).Write(bytes.data());
        f.seekp(207 + 76 * 2);
        f.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    EXPECT_EQ(file.ReadBlock(2).block, NumberedBlock(55));  // back before the buffer: a refill

    // Cut to 3 blocks: the buffered blocks still play, the refill ends the replay.
    fs::resize_file(path, 207 + 76 * 3);
    EXPECT_EQ(file.ReadBlock(3).block, NumberedBlock(3));
    EXPECT_EQ(file.ReadBlock(2 + kBuffer).status, WaveReplayFile::StepStatus::End);

    // Removed: the refill finds it gone.
    ASSERT_EQ(file.ReadBlock(0).status, WaveReplayFile::StepStatus::Block);
    fs::remove(path);
    EXPECT_EQ(file.ReadBlock(1).status, WaveReplayFile::StepStatus::Block);
    const WaveReplayFile::Step gone = file.ReadBlock(kBuffer);
    EXPECT_EQ(gone.status, WaveReplayFile::StepStatus::Gone);
    EXPECT_FALSE(gone.detail.empty());
}
