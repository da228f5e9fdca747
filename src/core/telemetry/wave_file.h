#pragma once
// Waveform files (.wfm): the 207-byte coding table in force when the file was started, then one
// 76-byte WaveBlock per pressure packet. Little-endian, no version field.
//
//   0 .. 206          PulseModeRecord
//   207 + 76k ..      WaveBlock k (SamplePacket, then the 12-byte time of receipt)
//
// Only whole blocks count; a torn last block (a write cut short) is ignored by readers and cut
// away by the next append, so one failed write cannot shift every later block. Nothing here
// creates a folder: "Save/" must exist, and a missing fixed file is reported, never recreated.

#include "core/survey/pulse_mode_record.h"
#include "core/telemetry/sample_packet.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace wavefile {

constexpr std::size_t kHeaderSize = PulseModeRecord::kSize;  // 207
constexpr std::size_t kBlockSize = WaveBlock::kSize;         // 76
static_assert(kHeaderSize == 207 && kBlockSize == 76);

// 20 minutes of one-second blocks.
constexpr std::size_t kLast20MinutesBlocks = 1200;

// Byte 200 of a header (the pulse width) the decoder can take; any other width is refused at
// replay start.
constexpr int kMinPulseWidth = 1;
constexpr int kMaxPulseWidth = 20;

// The fixed files, relative to the current directory.
inline const std::filesystem::path kLastReplayPath = "Save/LastReplay.wfm";
inline const std::filesystem::path kAutoRecordPath = "Save/autoRecord.wfm";

// The one message the frame shows for a replay file it cannot use.
inline constexpr const char* kReplayFileNotFoundText = "未找到波形记录文件";
inline constexpr const char* kSaveSucceededText = "保存成功！";
inline constexpr const char* kSaveFailedText = "保存失败！";
inline constexpr const char* kStillRecordingText = "波形仍在记录，再次“停止记录波形”可重新保存。";

// Number of whole blocks of a file of the given length (0 for a length below the header).
std::size_t BlocksInLength(uint64_t length);

}  // namespace wavefile

enum class WaveFileError {
    None,
    Missing,        // the file does not exist
    CannotOpen,     // it exists but cannot be opened (permissions, a folder, ...)
    ShortHeader,    // shorter than the 207-byte header
    BadPulseWidth,  // header byte 200 outside 1..20 (replay start only)
    NoSuchBlock,    // block index at or past the last whole block
    ReadFailed,
    WriteFailed,
};

// What an operation did: ok, or why not (with the system's error text where there is one).
struct WaveFileResult {
    WaveFileError error = WaveFileError::None;
    std::string detail;

    bool ok() const { return error == WaveFileError::None; }
    explicit operator bool() const { return ok(); }

    static WaveFileResult Success() { return {}; }
    static WaveFileResult Failure(WaveFileError error, std::string detail)
    {
        return {error, std::move(detail)};
    }
};

// Creates (or empties) the file and writes the header, as one atomic rewrite.
WaveFileResult CreateWaveFile(const std::filesystem::path& path, const PulseModeRecord& header);

// Appends one block to an existing file: a missing file is reported (Missing) and not created,
// a file shorter than its header is left alone (ShortHeader), a torn tail is cut back to whole
// blocks first. On failure nothing of the block stays in the file.
WaveFileResult AppendWaveBlock(const std::filesystem::path& path, const WaveBlock& block);

// Whole blocks of the file.
WaveFileResult CountWaveBlocks(const std::filesystem::path& path, std::size_t& count);

WaveFileResult ReadWaveHeader(const std::filesystem::path& path, PulseModeRecord& header);

// Block `index`; NoSuchBlock when it is not a whole block of the file.
WaveFileResult ReadWaveBlock(const std::filesystem::path& path, std::size_t index, WaveBlock& block);

// Writes the header and the last min(n, 1200) blocks of `source` to `destination` (temporary
// file and rename). A source without a whole block gives an empty destination. A missing or
// unreadable source fails and leaves the destination as it was.
WaveFileResult SaveLast20Minutes(const std::filesystem::path& source,
                                 const std::filesystem::path& destination);

// Copies a recording byte for byte to `destination` (temporary file and rename).
WaveFileResult CopyWaveFile(const std::filesystem::path& source, const std::filesystem::path& destination);

// Recording to "Save/autoRecord.wfm" (or another file, for tests): Start empties it and writes
// the job's header; while on, the acquisition appends every block to it; Stop copies it to the
// chosen file when one is given and turns recording off whatever the copy did.
class WaveRecorder {
public:
    explicit WaveRecorder(std::filesystem::path path = wavefile::kAutoRecordPath);

    const std::filesystem::path& path() const { return m_path; }
    bool recording() const { return m_recording; }

    // Recording stays off when the file cannot be created.
    WaveFileResult Start(const PulseModeRecord& jobHeader);
    // Copies the recording to destination and ends it; when the copy fails the recording goes
    // on. destination empty: the user cancelled; recording ends, nothing is copied, success.
    WaveFileResult Stop(const std::filesystem::path& destination);

private:
    std::filesystem::path m_path;
    bool m_recording = false;
};

// The file side of a replay. The file stays open between steps and is read through a buffer of
// whole blocks; each refill of the buffer checks that the path still names the file: a removed
// file ends the replay as "gone", a replaced one is reopened and read from then on, and a file
// that grew or shrank is read at its new length. Blocks already in the buffer are replayed as read.
class WaveReplayFile {
public:
    enum class StepStatus {
        Block,  // block read
        End,    // no whole block left at this index
        Gone,   // the file is no longer there (or can no longer be read)
    };

    struct Step {
        StepStatus status = StepStatus::End;
        WaveBlock block;
        int barPosition = 0;  // (file position after the read) * 100 / length, 0..100
        std::string detail;   // for Gone
    };

    // Blocks read at once: memory stays flat whatever the file's length.
    static constexpr std::size_t kBufferBlocks = 512;

    WaveReplayFile() = default;
    ~WaveReplayFile();
    WaveReplayFile(const WaveReplayFile&) = delete;
    WaveReplayFile& operator=(const WaveReplayFile&) = delete;

    // Opens the file and takes its header. Refused (and nothing kept) when the file cannot be
    // opened, its header is shorter than 207 bytes or its pulse width is outside 1..20.
    WaveFileResult Open(const std::filesystem::path& path);
    void Close();

    bool isOpen() const { return m_fd >= 0; }
    const std::filesystem::path& path() const { return m_path; }
    const PulseModeRecord& header() const { return m_header; }

    // Reads block `index`.
    Step ReadBlock(std::size_t index);

private:
    struct Identity {
        uint64_t device = 0;
        uint64_t inode = 0;
        uint64_t length = 0;
    };

    // The path's current identity; reopens the path when it names another file. False (with the
    // reason) when the file is gone.
    bool Refresh(Identity& now, std::string& detail);

    std::filesystem::path m_path;
    PulseModeRecord m_header{};
    int m_fd = -1;
    Identity m_opened;              // the file the descriptor reads
    uint64_t m_bufferedLength = 0;  // its length when the buffer was filled
    std::size_t m_bufferFirst = 0;
    std::size_t m_bufferCount = 0;
    std::vector<uint8_t> m_buffer;
};
