/*
 * Helpers for the calibration dialogs that do not depend on the record type: display texts and
 * index arithmetic, worked out from the arguments alone without opening a file.
 */
#include "depth/calibration/calibration_file.h"

#include "platform/text.h"

namespace depth {

std::string CalibrationNotSavedText(const std::filesystem::path& path)
{
    return path.string() + " 已损坏，未保存！";
}

CalibrationListRow CalibrationListTexts(std::size_t index, const std::u16string& crew, const std::u16string& well,
                                        const platform::OleDateTime& saved)
{
    CalibrationListRow row;
    row.number = platform::FormatC("%zu", index);
    row.name = platform::Utf16ToUtf8(crew) + "-" + platform::Utf16ToUtf8(well);
    platform::OleDateTime shown = saved;
    if (shown.status != platform::OleDateTime::Valid)
        shown.status = platform::OleDateTime::Invalid;  // a null date too: never an empty cell
    row.saved = platform::FormatDateTime(shown, "%Y/%m/%d  %H:%M:%S");
    return row;
}

IndexAfterDelete AdjustIndexAfterDelete(int32_t index, std::size_t deleted)
{
    IndexAfterDelete after;
    after.index = index;
    // A negative index has to leave before the cast: -1 would become a huge size_t, count as
    // behind the deleted record and come back as -2.
    if (index < 0)
        return after;
    const auto at = static_cast<std::size_t>(index);
    // With index 3, deleting 1 gives 2, deleting 3 gives -1 with the flag set, and deleting 5
    // leaves 3.
    if (at == deleted) {
        after.index = -1;
        after.inUseDeleted = true;
    } else if (at > deleted) {
        after.index = index - 1;
    }
    return after;
}

}  // namespace depth
