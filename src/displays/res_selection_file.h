#pragma once
// Where Pelorin keeps the resistivity channel selection and by which rules: the file
// "Save/ResDataSel.ini", read at each showing of the selection dialog and written by its "保存".

#include "shared/res_display_selection.h"

#include <filesystem>

namespace displays {

inline constexpr char kResSelectionPath[] = "Save/ResDataSel.ini";

// Loading reads the flags from the file, or sets the default selection and creates the file
// when it is missing; only a file that exists and cannot be read is worth a message (one that
// cannot be created leaves the defaults in use, and the next save writes it). Saving rewrites
// the file, writing anew one deleted while the dialog was open; a failed write is reported and
// keeps nothing.
ResSelectionStore ResSelectionFile(std::filesystem::path path = kResSelectionPath);

}  // namespace displays
