#pragma once
// "Save/winch.ini": the drawworks calibration records (WinchCalibration), one per crew and well
// number, on the counted-name record file. A record is 40 + 2 × (c + w) bytes:
//
//   int32 c, crew number (c UTF-16 units)   int32 d, N1, N, L1, K (20 bytes)
//   int32 w, well number (w UTF-16 units)   saved: OLE date double + int32 status (12 bytes)
//
// A record with K = 0 counts as damaged (the block travel would be infinite), so such a drum
// model never becomes live.

#include "depth/tracking/drum_model.h"
#include "depth/calibration/calibration_file.h"
#include "platform/ole_datetime.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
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

class WinchCalibrationFile : public CalibrationFile<WinchCalibration> {
public:
    explicit WinchCalibrationFile(std::filesystem::path path = kWinchPath);
};

// The five drawworks edits in the data exchange's order: d, N1, N, L1, K. Each must be a whole
// number and K not 0, or the first bad field (0..4) is refused with its text.
struct DrumEntries {
    std::optional<DrumModel> drum;
    std::string refusal;
    int refusedField = -1;
};
DrumEntries ParseDrumEntries(std::span<const std::u16string, 5> texts);
inline constexpr char kZeroLinesText[] = "有效绳数K不能为0！";

// The box for a damaged file met at loading.
std::string WinchDamagedText(const std::filesystem::path& path);

}  // namespace depth
