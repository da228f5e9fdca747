#pragma once
// Which of the two layouts the curve editor shows, kept in "Save/displayType.ini" as exactly the
// 4 bytes of a little-endian int32, no header.

#include <cstdint>
#include <filesystem>
#include <string>

namespace curves {

inline constexpr char kDisplayTypePath[] = "Save/displayType.ini";

enum DisplayType : int32_t {
    DisplayTypeGamma = 1,        // gamma table shown, the tracks draw gamma
    DisplayTypeResistivity = 2,  // resistivity table shown, the tracks draw the curve slots
};

// Reads the stored layout over value: the bytes the file holds replace the low bytes of value
// (an empty file leaves it as it is). False when the file is missing or cannot be read.
bool ReadDisplayType(const std::filesystem::path& path, int32_t& value, std::string* error = nullptr);

// Stores the layout by atomic rewrite unless the file already holds exactly these 4 bytes, so
// the resizes that rewrite it cost nothing and a crash never leaves it missing.
bool StoreDisplayType(const std::filesystem::path& path, int32_t value, std::string* error = nullptr);

}  // namespace curves
