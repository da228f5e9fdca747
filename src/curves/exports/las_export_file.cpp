// The LAS file on disk and the "LAS" button's dialogue with the user.

#include "curves/gbk_line_file.h"
#include "curves/exports/las_export.h"
#include "platform/prompts.h"

namespace curves {

namespace {

constexpr const char* kCaption = "Las保存";

}  // namespace

// Runs without any dialogue: refusals come back only in the status. Both checks finish before
// WriteLasFile opens anything, so a header that cannot be encoded or a table without depths leaves
// the path untouched.
LasExportResult ExportLasFile(const std::filesystem::path& path, const LasSettings& settings, const LasTable& table)
{
    LasExportResult result;
    if (!LasHeaderEncodable(settings)) {
        result.status = LasExportStatus::NotEncodable;
        return result;
    }
    const std::optional<LasDepthRange> range = ScanLasDepths(settings, table);
    if (!range) {
        result.status = LasExportStatus::NoDepthRows;
        return result;
    }
    return WriteLasFile(path, settings, *range, table);
}

// Does not repeat the callers' checks: range must come from ScanLasDepths on the same settings and
// table. Lines go to the writer one by one, and the file takes its place only at the commit.
LasExportResult WriteLasFile(const std::filesystem::path& path, const LasSettings& settings, const LasDepthRange& range,
                             const LasTable& table)
{
    LasExportResult result;
    GbkLineWriter writer;
    if (!writer.Open(path, &result.error)) {
        result.status = LasExportStatus::WriteFailed;
        return result;
    }
    bool encoded = true;
    WriteLasLines(settings, range, table, [&](std::string_view line, LasLineText text) {
        const LineWriteResult written = text == LasLineText::Ascii ? writer.WriteAsciiLine(line) : writer.WriteLine(line);
        // Holds the verdict on the latest line only. Returning false for anything but Written asks
        // WriteLasLines to stop, so that a later line does not overwrite a refusal.
        encoded = written != LineWriteResult::NotEncodable;
        return written == LineWriteResult::Written;
    });
    // Only text that cannot be encoded is dropped here. After a failed disk write encoded is still
    // true, so control goes on to the commit, which supplies the error text.
    if (!encoded) {
        writer.Abandon();
        result.status = LasExportStatus::NotEncodable;
        return result;
    }
    // A failed write is reported by the commit, which then leaves the old file in place.
    if (!writer.Commit(&result.error))
        result.status = LasExportStatus::WriteFailed;
    return result;
}

LasExportResult ExportLas(const LasExportRequest& request, const LasTable& table)
{
    LasExportResult result;
    const LasSettings& settings = request.settings;
    // Tested before the scan and the dialog, so the user is not asked for a name that could not be
    // used. No box is shown; the caller learns of it from the status.
    if (!LasHeaderEncodable(settings)) {
        result.status = LasExportStatus::NotEncodable;
        return result;
    }
    // The range found here is the one written: the save dialog is modal, so the table cannot
    // change in between.
    const std::optional<LasDepthRange> range = ScanLasDepths(settings, table);
    if (!range) {
        platform::MessageBox("没有可导出的深度数据", kCaption, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        result.status = LasExportStatus::NoDepthRows;
        return result;
    }

    platform::FileDialogRequest dialog = platform::FileDialogFor(true, "", "las");
    dialog.fileName = LasProposedName(request.savedWell, settings.date, settings.yAxis);
    const std::optional<std::string> path = platform::FileDialog(dialog);
    // An empty path counts as a cancel, so the writer is not opened on it.
    if (!path || path->empty()) {
        result.status = LasExportStatus::Cancelled;
        return result;
    }

    result = WriteLasFile(*path, settings, *range, table);
    switch (result.status) {
    case LasExportStatus::Written:
        platform::MessageBox("保存完毕！", kCaption, platform::BoxButtons::Ok, platform::BoxIcon::Information);
        break;
    case LasExportStatus::WriteFailed:
        platform::MessageBox("文件创建失败\n" + result.error, kCaption, platform::BoxButtons::Ok,
                             platform::BoxIcon::Warning);
        break;
    // WriteLasFile does not return the first two, but NotEncodable can still arrive from a line
    // refused during the write. It passes to the caller without a box.
    case LasExportStatus::NoDepthRows:
    case LasExportStatus::Cancelled:
    case LasExportStatus::NotEncodable:
        break;
    }
    return result;
}

}  // namespace curves
