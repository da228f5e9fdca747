#pragma once
// The history of texts sent to the driller's display, "Save/sxmsg.log": entries one after
// another from the start of the file, no header, each
//   int32 n      byte count of the text, 0..64
//   n bytes      the text in GBK, no terminator
// Entries are only appended, one write each; the file is deleted by "清空记录" and by a new job.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace depth {

inline constexpr char kDisplayMessageLogPath[] = "Save/sxmsg.log";
inline constexpr std::size_t kDisplayMessageMaxBytes = 64;
// The history lists at most this many entries (far more than a job's messages); a longer file,
// or one bigger than that many of the longest entries, is refused before it is listed.
inline constexpr std::size_t kMaxDisplayMessages = 100'000;
inline constexpr uint64_t kMaxDisplayMessageLogBytes = kMaxDisplayMessages * (4 + kDisplayMessageMaxBytes);

// What the dialog says of a damaged log: its name, how many entries are listed, and that the rest
// goes when the next entry is appended.
std::string DamagedDisplayMessageLogText(const std::filesystem::path& path, std::size_t listed);

class DisplayMessageLog {
public:
    explicit DisplayMessageLog(std::filesystem::path path = kDisplayMessageLogPath) : m_path(std::move(path)) {}

    const std::filesystem::path& Path() const { return m_path; }

    struct ReadResult {
        std::vector<std::string> texts;  // UTF-8, in file order
        bool exists = false;
        bool ok = true;       // false: the file could not be read or is too big (error says why)
        bool damaged = false; // an entry's count was outside 0..64 or ran past the end
        std::size_t wholeBytes = 0;  // the bytes of the entries read, from the start
        std::string error;
    };
    // The entries up to the first one whose count is outside 0..64 or runs past the end. A file
    // beyond the caps above is refused (no texts) with the size refusal of the logs' loads.
    ReadResult Read() const;
    static ReadResult ReadBytes(const std::vector<uint8_t>& bytes);

    // Appends one entry for a UTF-8 text, creating the file when missing, right after the last
    // entry Read reaches: a damaged tail is cut off first. Refused (false, nothing written) when
    // the text has no exact GBK form or takes more than 64 bytes, or when the file cannot be read
    // or holds as many entries as Read lists.
    bool Append(std::string_view utf8, std::string* error = nullptr) const;

    // Deletes the file; false with the framework's text "没有找到 Save/sxmsg.log。" when it is
    // missing, or the system's error when it cannot be removed.
    bool Clear(std::string* error = nullptr) const;

private:
    std::filesystem::path m_path;
};

}  // namespace depth
