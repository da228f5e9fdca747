#pragma once
// "Save/hookload.ini": the hookload calibration records (HookloadCalibration), one per crew and
// well number, on the counted-name record file:
//
//   int32 c, crew number (c UTF-16 units)   int32 m, then m points: f32 load (kN), f32 raw sample
//   int32 w, well number (w UTF-16 units)   saved: OLE date double + int32 status (12 bytes)
//
// A point count below 0 or beyond the bytes left makes the file damaged from that record on.

#include "depth/calibration/calibration_file.h"
#include "platform/ole_datetime.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace depth {

inline constexpr char kHookloadPath[] = "Save/hookload.ini";

struct HookloadPoint {
    float load = 0.0f;    // kN
    float sample = 0.0f;  // raw hookload reading

    bool operator==(const HookloadPoint&) const = default;
};

struct HookloadCalibration {
    std::u16string crew;  // "井队号"
    std::u16string well;  // "井号"
    std::vector<HookloadPoint> points;
    platform::OleDateTime saved;  // time of saving

    std::vector<uint8_t> Body() const;
    static HookloadCalibration FromRecord(const NamedRecord& record);

    bool operator==(const HookloadCalibration&) const = default;
};

class HookloadCalibrationFile : public CalibrationFile<HookloadCalibration> {
public:
    explicit HookloadCalibrationFile(std::filesystem::path path = kHookloadPath);
};

}  // namespace depth
