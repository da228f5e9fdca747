// The Edit menu's time-depth text exports.
#include "curves/frame/main_frame.h"

#include "platform/file_io.h"
#include "platform/prompts.h"

namespace tessaly {
namespace {

void Warn(const char* text)
{
    platform::MessageBox(text, "WARNING", platform::BoxButtons::Ok, platform::BoxIcon::Warning);
}

}  // namespace

void CMainFrame::OnExportTimeDepth()
{
    ExportDepthLog(curves::DepthExportKind::TimeDepth);
}

void CMainFrame::OnExportDepthTime()
{
    ExportDepthLog(curves::DepthExportKind::DepthTime);
}

// Serves both menu commands; kind picks the log, the proposed name and the line format. The
// missing log is reported before the dialog, so no file name is asked for in vain. The log's path
// is relative and depends on the working directory.
void CMainFrame::ExportDepthLog(curves::DepthExportKind kind)
{
    const char* log = curves::DepthExportLog(kind);
    if (!platform::FileExists(log)) {
        Warn(kind == curves::DepthExportKind::TimeDepth ? "未找到~Savedepth2.log" : "未找到~Savedepth.log");
        return;
    }
    platform::FileDialogRequest request = platform::FileDialogFor(true, {}, "txt");
    // The clock is read at each export, so the name carries the day of the command, not of the
    // program's start.
    request.fileName = curves::DepthExportFileName(kind, m_clock());
    const std::optional<std::string> chosen = platform::FileDialog(request);
    if (!chosen)
        return;
    // No error string is requested, so the boxes show fixed texts. A finished export shows none.
    switch (curves::ExportDepthLogText(kind, log, *chosen)) {
    case curves::DepthExportResult::Written:
        break;
    case curves::DepthExportResult::LogUnreadable:
        Warn("读取失败");
        break;
    case curves::DepthExportResult::WriteFailed:
        Warn("文件创建失败");
        break;
    }
}

}  // namespace tessaly
