#pragma once
// Where the curve editor keeps the resistivity channel selection: its own
// "Save/ResDataSel2.ini"; while that is missing, the main program's "Save/ResDataSel.ini" is
// read (never written); with neither, the deep-resistivity default is set and the editor's file
// created. "保存" writes the editor's file, creating it when it is missing.

#include "shared/res_display_selection.h"

#include <filesystem>

namespace curves {

inline constexpr char kResSelectionPath[] = "Save/ResDataSel2.ini";
inline constexpr char kPelorinResSelectionPath[] = "Save/ResDataSel.ini";

ResSelectionStore CurveEditorResSelection(std::filesystem::path own = kResSelectionPath,
                                          std::filesystem::path pelorins = kPelorinResSelectionPath);

}  // namespace curves
