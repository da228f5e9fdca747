#include "displays/res_selection_file.h"

#include "platform/file_io.h"

#include <string>
#include <utility>

namespace displays {

ResSelectionStore ResSelectionFile(std::filesystem::path path)
{
    ResSelectionStore store;
    store.load = [path](ResDisplaySelection& selection) {
        const bool existed = platform::FileExists(path);
        std::string error;
        if (!selection.LoadOrCreate(path, &error) && existed) {
            // A file that cannot be read (too large, say) shows the default selection, as a
            // missing one would, and stays as it is until a selection is saved over it.
            selection.SetDefault();
            ReportResSelectionProblem("电阻率显示选择文件 \"" + path.string() + "\" 无法读写：" + error);
        }
    };
    store.save = [path = std::move(path)](const ResDisplaySelection& chosen) {
        // The choice must not look saved when it was not: a vanished file is written anew.
        std::string error;
        if (chosen.Write(path, &error))
            return true;
        ReportResSelectionProblem("电阻率显示选择未能保存到 \"" + path.string() + "\"：" + error);
        return false;
    };
    return store;
}

}  // namespace displays
