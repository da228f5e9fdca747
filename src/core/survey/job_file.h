#pragma once
// The job file and "Save/path.dat".
//
// Job file, 235 bytes, little-endian, no header:   0..206 PulseModeRecord   207..234 CorrectionSettings
// Save/path.dat:                                    int32 n, then n UTF-16LE code units of the job path
//
// Every write goes through a temporary file that is synced and renamed, so a failure leaves the
// old file whole. The partial writes (the coding table only, the settings only) read the file,
// patch their bytes and rewrite it: every other byte stays as it was. Errors come back as text
// naming the file and the system's reason. "Save/" is never created.
//
// No read takes more than a job's 235 bytes: a longer file is not a job (a workbook renamed .ini,
// say) and is refused by its size before anything is read, so it is never taken as the job and
// never written over. 207..234 bytes hold the coding table whole (a job cut short, or a table
// without its settings) and still open.

#include "core/survey/correction_settings.h"
#include "core/survey/pulse_mode_record.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

inline constexpr std::size_t kJobFileSize = PulseModeRecord::kSize + CorrectionSettings::kSize;
static_assert(kJobFileSize == 235);
inline constexpr const char* kPathDatFile = "Save/path.dat";
// Longest path that path.dat may name; a longer count is read as damage.
inline constexpr std::size_t kPathDatMaxUnits = 32767;
inline constexpr std::size_t kPathDatMaxBytes = 4 + 2 * kPathDatMaxUnits;

// ---- Bytes

// The 235 bytes of a job.
std::vector<uint8_t> JobFileBytes(const PulseModeRecord& record, const CorrectionSettings& settings);

enum class JobParse {
    TooShort,       // under 207 bytes: nothing taken
    RecordOnly,     // 207..234 bytes: the record taken, the settings left as they were
    RecordAndSettings,
};
// Takes a job file's bytes; bytes after 235 are ignored. Only what the result names is changed.
JobParse ParseJobFile(std::span<const uint8_t> bytes, PulseModeRecord& record, CorrectionSettings& settings);

// The job path held by path.dat's bytes (UTF-8), or nothing ("no previous job") for a count that
// is negative, above kPathDatMaxUnits or longer than the file, or text that is not valid UTF-16.
std::optional<std::string> ParsePathDat(std::span<const uint8_t> bytes);
// path.dat's bytes for a job path (UTF-8); nothing when the path is not valid UTF-8 or too long.
std::optional<std::vector<uint8_t>> PathDatBytes(const std::string& jobPath);

// ---- Files

// A job file's bytes, at most 235 of them: nothing, with the error, when it cannot be read or is
// longer than a job.
std::optional<std::vector<uint8_t>> ReadJobFileBytes(const std::filesystem::path& path, std::string* error = nullptr);

// Reads a job file (resume at start-up, File Open). A file under 207 or over 235 bytes or one
// that cannot be read is refused with an error and nothing changes; 207..234 bytes load the
// record only.
bool ReadJobFile(const std::filesystem::path& path, PulseModeRecord& record, CorrectionSettings& settings,
                 std::string* error = nullptr);

// Writes the whole job (new job, shutdown), replacing the file.
bool WriteJobFile(const std::filesystem::path& path, const PulseModeRecord& record,
                  const CorrectionSettings& settings, std::string* error = nullptr);

// Writes bytes 0..206 of an existing job file (coding-table dialog, probe read-back); bytes after
// 206 stay as they were. A missing file, or one longer than a job, is an error: it is not
// created, nor written over.
bool WriteJobRecord(const std::filesystem::path& path, const PulseModeRecord& record,
                    std::string* error = nullptr);

// Writes bytes 207..234 of an existing job file of 207..235 bytes (a shorter tail grows to 235
// bytes); bytes 0..206 stay as they were. A missing file or one of another size is an error.
bool WriteJobSettings(const std::filesystem::path& path, const CorrectionSettings& settings,
                      std::string* error = nullptr);

// The correction dialog's save: the settings' bytes when the file holds a coding table, otherwise
// (missing, or under 207 bytes) the whole job from memory, so nothing typed is lost.
bool SaveJobSettings(const std::filesystem::path& path, const PulseModeRecord& jobRecord,
                     const CorrectionSettings& settings, std::string* error = nullptr);

// The previous job's path from path.dat; nothing when the file is missing, unreadable, damaged or
// longer than the longest path makes it. error (when given) says why for a file that is there
// and cannot be used, and stays empty for a missing one.
std::optional<std::string> ReadPathDat(const std::filesystem::path& file = kPathDatFile, std::string* error = nullptr);
// Writes path.dat naming the job path (UTF-8).
bool WritePathDat(const std::string& jobPath, std::string* error = nullptr,
                  const std::filesystem::path& file = kPathDatFile);
