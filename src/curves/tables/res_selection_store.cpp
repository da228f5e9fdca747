#include "curves/tables/res_selection_store.h"

#include "platform/file_io.h"

#include <string>
#include <utility>

namespace curves {

ResSelectionStore CurveEditorResSelection(std::filesystem::path own, std::filesystem::path pelorins)
{
    ResSelectionStore store;
    store.load = [own, pelorins = std::move(pelorins)](ResDisplaySelection& selection) {
        std::string error;
        // A file that cannot be read (too large, say) shows the default selection, as a missing
        // one would, and stays as it is until a selection is saved.
        const auto readOrDefault = [&](const std::filesystem::path& path) {
            if (selection.Read(path, &error))
                return;
            selection.SetCurveEditorDefault();
            ReportResSelectionProblem("电阻率显示选择文件 \"" + path.string() + "\" 无法读取：" + error);
        };
        if (platform::FileExists(own))
            return readOrDefault(own);
        if (platform::FileExists(pelorins))
            return readOrDefault(pelorins);
        // A file that cannot be created (no "Save" folder) leaves the default in use.
        selection.SetCurveEditorDefault();
        selection.Write(own);
    };
    store.save = [own](const ResDisplaySelection& chosen) {
        // Written even when the selection came from the main program's file, so a choice that
        // looks saved is saved.
        std::string error;
        if (chosen.Write(own, &error))
            return true;
        ReportResSelectionProblem("电阻率显示选择未能保存到 \"" + own.string() + "\"：" + error);
        return false;
    };
    return store;
}

}  // namespace curves
