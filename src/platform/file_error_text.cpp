/*
 * Turns the file layer's English error lines into Chinese ones for display. UserFileErrorText
 * splits the text at line breaks, and LineForUser recognises each line by its wording, then
 * rebuilds it around the path. The wording here must therefore stay in step with what
 * FileErrorText and NotRegularFileText produce, or lines silently stay English.
 */
#include "platform/file_error_text.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {
namespace {

constexpr std::string_view kNotRegularSuffix = " is not a regular file";

// The file layer's actions and what a user is told failed; the longer of two that start alike
// comes first.
constexpr std::pair<std::string_view, std::string_view> kActions[] = {
    {"cannot create a temporary file for ", "无法写入"},
    {"cannot cut the torn tail of ", "无法写入"},
    {"cannot append to ", "无法写入"},
    {"cannot examine ", "无法读取"},
    {"cannot replace ", "无法写入"},
    {"cannot remove ", "无法删除"},
    {"cannot write ", "无法写入"},
    {"cannot sync ", "无法写入"},
    {"cannot open ", "无法打开"},
    {"cannot read ", "无法读取"},
};

// Each errno here needs a text in FileErrorReason, or the rebuilt line would end in a bare colon;
// one handled only there is not recognised in lines.
constexpr int kReasonErrnos[] = {ENOENT, EACCES, EPERM,  ENOSPC, EDQUOT,       EROFS, EFBIG,
                                 ENOTDIR, EISDIR, EIO,   ETXTBSY, ENAMETOOLONG, ELOOP, EBUSY};

std::string LineForUser(std::string_view line)
{
    if (line.size() > kNotRegularSuffix.size() && line.ends_with(kNotRegularSuffix))
        return NotRegularFileUserText(std::string(line.substr(0, line.size() - kNotRegularSuffix.size())));
    // The action may follow a text of the caller's ("读取X失败：cannot open X: ...").
    for (const auto& [action, chinese] : kActions) {
        const std::size_t at = line.find(action);
        if (at == std::string_view::npos)
            continue;
        const std::string_view rest = line.substr(at + action.size());
        for (const int err : kReasonErrnos) {
            // The same strerror call built the line, so the texts agree. Matching at the end lets
            // the path itself contain ": ".
            const std::string suffix = std::string(": ") + std::strerror(err);
            if (rest.size() > suffix.size() && rest.ends_with(suffix)) {
                // "cannot open /a/b: Permission denied" becomes "无法打开 /a/b：没有访问权限"; what stood
                // before the action is kept.
                std::string text(line.substr(0, at));
                text += chinese;
                text += ' ';
                text += rest.substr(0, rest.size() - suffix.size());
                text += "：";
                text += FileErrorReason(err);
                return text;
            }
        }
        // The action was found but its reason is unknown: the line stays wholly English, not half
        // translated.
        break;
    }
    return std::string(line);
}

}  // namespace

std::string FileErrorReason(int err)
{
    switch (err) {
    case ENOENT: return "文件或文件夹不存在";
    case EACCES:
    case EPERM: return "没有访问权限";
    case ENOSPC:
    case EDQUOT: return "磁盘已满";
    case EROFS: return "磁盘只读";
    case EFBIG: return "文件过大";
    case ENOTDIR: return "路径中有一项不是文件夹";
    case EISDIR: return "这是一个文件夹";
    case EIO: return "磁盘读写出错";
    case ETXTBSY:
    case EBUSY: return "文件正被占用";
    case ENAMETOOLONG: return "文件名过长";
    case ELOOP: return "路径中的链接过多";
    default: return {};
    }
}

std::string NotRegularFileUserText(const std::filesystem::path& path)
{
    return path.string() + "：不是普通文件";
}

std::string IncompleteFileText(const std::filesystem::path& path)
{
    return path.string() + "：文件未能写完整（磁盘已满或无法写入）";
}

std::string UserFileErrorText(std::string_view text)
{
    std::string result;
    for (;;) {
        // Without a further line break, end is npos and substr takes the rest. A text ending in a
        // line break gives an empty last line, so the breaks are all kept.
        const std::size_t end = text.find('\n');
        result += LineForUser(text.substr(0, end));
        if (end == std::string_view::npos)
            return result;
        result += '\n';
        text.remove_prefix(end + 1);
    }
}

}  // namespace platform
