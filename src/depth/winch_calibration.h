#pragma once
// "Save/winch.ini": the drawworks calibration records (WinchCalibration), one per crew and well
// number, on the counted-name record file. A record is 40 + 2 × (c + w) bytes:
//
//   int32 c, crew number (c UTF-16 units)   int32 d, N1, N, L1, K (20 bytes)
//   int32 w, well number (w UTF-16 units)   saved: OLE date double + int32 status (12 bytes)
//
// A record with K = 0 counts as damaged (the block travel would be infinite), so such a drum
// model never becomes live.

#include "depth/drum_model.h"
#include "depth/named_record_file.h"
#include "platform/ole_datetime.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace depth {

inline constexpr char kWinchPath[] = "Save/winch.ini";

struct WinchCalibration {
    std::u16string crew;  // "井队号"
    std::u16string well;  // "井号"
    DrumModel drum;
    platform::OleDateTime saved;  // date-time of the last save of this record

    static constexpr std::size_t kBodySize = 5 * 4 + platform::OleDateTime::kSize;

    std::vector<uint8_t> Body() const;
    static WinchCalibration FromRecord(const NamedRecord& record);

    bool operator==(const WinchCalibration&) const = default;
};

class WinchCalibrationFile {
public:
    explicit WinchCalibrationFile(std::filesystem::path path = kWinchPath);

    const std::filesystem::path& path() const { return m_file.path(); }
    bool Exists() const { return m_file.Exists(); }

    struct LoadResult {
        // CWinchDlg::LoadCalibration's result: true when the file exists (also for a negative
        // index, which loads nothing).
        bool exists = false;
        // Record `index`, or the last whole record read before the file ended or was found
        // damaged; empty when none was read (or the index is negative).
        std::optional<WinchCalibration> record;
        std::optional<std::string> damage;  // the reader stopped at damage: why
        std::string error;                  // the file could not be read
    };
    // Reads records 0 to index, as CWinchDlg::LoadCalibration does.
    LoadResult LoadCalibration(int32_t index) const;

    struct Listing {
        bool exists = false;
        std::vector<WinchCalibration> records;  // the good records in file order
        std::optional<std::string> damage;
        std::string error;
    };
    Listing List() const;

    // Index of the first record with exactly this pair, when the file exists and holds one
    // before any damage.
    std::optional<std::size_t> FindIndex(const std::u16string& crew, const std::u16string& well) const;

    // CWinchDlg::OnSave's file part: the record with this pair gets the drum and date-time, or
    // the record is appended. A damaged file is refused and left as it is.
    NamedRecordFile::WriteResult Save(const WinchCalibration& record);
    NamedRecordFile::WriteResult Delete(std::size_t index);

private:
    NamedRecordFile m_file;
};

// Box texts for what the reader or writer found.
std::string WinchDamagedText(const std::filesystem::path& path);
std::string WinchNotSavedText(const std::filesystem::path& path);

}  // namespace depth
