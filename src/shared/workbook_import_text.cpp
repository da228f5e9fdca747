// The box of a workbook import that could not read its file: why, in the user's words.

#include "shared/excel.h"

#include "platform/text.h"

#include <filesystem>

namespace {

using platform::XlsxError;
using platform::XlsxFault;
using platform::XlsxLimit;

// 268435456 -> "256 MB", 1000 -> "1000 字节".
std::string SizeText(uint64_t bytes)
{
    // 1 MB here is 1048576 bytes. Below that the bytes are given exactly; a whole multiple is
    // shown without decimals, and the rest with one, so 1572864 gives "1.5 MB".
    constexpr uint64_t kMiB = 1 << 20;
    if (bytes < kMiB)
        return std::to_string(bytes) + " 字节";
    if (bytes % kMiB == 0)
        return std::to_string(bytes / kMiB) + " MB";
    return platform::FormatC("%.1f MB", static_cast<double>(bytes) / static_cast<double>(kMiB));
}

// Names the limit that was passed and its value. The byte limits go through SizeText, the counted
// ones are printed as plain numbers; a limit of None falls through to the bare wording at the end.
std::string TooLargeText(const XlsxError& error)
{
    const std::string count = std::to_string(error.limitValue);
    switch (error.limit) {
    case XlsxLimit::FileBytes:
        return "文件过大（超过" + SizeText(error.limitValue) + "）";
    case XlsxLimit::InflatedBytes:
        return "文件过大（解压后超过" + SizeText(error.limitValue) + "）";
    case XlsxLimit::Entries:
        return "文件过大（内含部件超过" + count + "个）";
    case XlsxLimit::Cells:
        return "文件过大（有数据的单元格超过" + count + "个）";
    case XlsxLimit::Strings:
        return "文件过大（文本超过" + count + "条）";
    case XlsxLimit::StringLength:
        return "单元格文本过长（超过" + count + "个字符）";
    case XlsxLimit::Sheets:
        return "工作表过多（超过" + count + "个）";
    case XlsxLimit::HeldBytes:
        return "文件过大（读取需占用内存超过" + SizeText(error.limitValue) + "）";
    case XlsxLimit::TokenBytes:
        return "文件过大（单个XML标记超过" + SizeText(error.limitValue) + "）";
    case XlsxLimit::Elements:
        return "文件过大（XML元素超过" + count + "个）";
    case XlsxLimit::Nesting:
        return "文件过大（XML元素嵌套超过" + count + "层）";
    case XlsxLimit::None:
        break;
    }
    return "文件过大";
}

// Why, in the user's words; empty when nothing tells.
std::string ReasonText(const XlsxError& error)
{
    switch (error.fault) {
    case XlsxFault::CannotOpen:
        return "无法打开该文件";
    case XlsxFault::Empty:
        return "文件为空";
    case XlsxFault::CutShort:
        return "文件不完整";
    case XlsxFault::NotWorkbook:
        return "不是Excel工作簿(.xlsx)";
    case XlsxFault::TooLarge:
        return TooLargeText(error);
    case XlsxFault::Damaged:
        return "文件已损坏";
    // A fault of None leaves the switch and returns an empty text, which WorkbookImportFailedText
    // takes as its cue for the in-use message.
    case XlsxFault::None:
        break;
    }
    return {};
}

// The boxes show the last path component, not the folders: "/data/a.xlsx" gives "a.xlsx".
std::string FileName(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

}  // namespace

std::string WorkbookImportFailedText(const std::string& path, std::string_view reason)
{
    // An empty reason selects the in-use wording with the file name alone; a known reason follows
    // the name after a colon.
    if (reason.empty())
        return std::string(kWorkbookImportInUseText) + "\n" + FileName(path);
    return std::string(kWorkbookImportFailedText) + "\n" + FileName(path) + "：" + std::string(reason);
}

// Reduces the reader's error to a reason and leaves the choice of wording to the overload above.
std::string WorkbookImportFailedText(const std::string& path, const XlsxError& error)
{
    return WorkbookImportFailedText(path, ReasonText(error));
}

std::string WorkbookNoSheetReason(std::string_view sheet)
{
    return "没有工作表“" + std::string(sheet) + "”";
}
