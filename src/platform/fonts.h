#pragma once
// Fonts by name: the Windows face names the windows ask for map to installed faces
// (Noto CJK, AR PL UKai, Liberation), and Latin faces fall back to a CJK face for Chinese.

#include <string>
#include <utility>
#include <vector>

namespace platform {

// Face name as the windows ask for it -> installed face.
const std::vector<std::pair<std::string, std::string>>& FontSubstitutionTable();

// Call once at start, after the QApplication exists and before any window is made.
void InstallFontSubstitutions();
// The application's font: Microsoft Sans Serif (Liberation Sans) 9 pt, Noto Sans CJK SC for Chinese.
void SetApplicationFont();

}  // namespace platform
