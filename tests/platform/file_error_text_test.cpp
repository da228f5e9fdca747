// The file errors a user reads in a box: the file layer's English texts become Chinese, naming
// the file, for the common reasons; anything else is shown as it was.

#include "platform/file_error_text.h"
#include "platform/file_io.h"
#include "platform/prompts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

namespace {

TEST(FileErrorTextTest, TheFileLayersTextsReadInChinese)
{
    using platform::FileErrorText;
    using platform::UserFileErrorText;
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {FileErrorText("cannot open", "Save/decode.log", EACCES), "无法打开 Save/decode.log：没有访问权限"},
        {FileErrorText("cannot create a temporary file for", "Save/a b.ini", ENOENT),
         "无法写入 Save/a b.ini：文件或文件夹不存在"},
        {FileErrorText("cannot write", "/mnt/x.wfm", ENOSPC), "无法写入 /mnt/x.wfm：磁盘已满"},
        {FileErrorText("cannot replace", "x.ini", EROFS), "无法写入 x.ini：磁盘只读"},
        {FileErrorText("cannot append to", "Save/sxmsg.log", EFBIG), "无法写入 Save/sxmsg.log：文件过大"},
        {FileErrorText("cannot remove", "Save/depth.log", EPERM), "无法删除 Save/depth.log：没有访问权限"},
        {FileErrorText("cannot read", "Save/trace.trg", EIO), "无法读取 Save/trace.trg：磁盘读写出错"},
        {platform::NotRegularFileText("Save/depth.ini"), "Save/depth.ini：不是普通文件"},
        // Lines of their own inside a box, and after the caller's own words.
        {"保存失败！\n" + FileErrorText("cannot write", "r.wfm", ENOENT) + "\n再试一次。",
         "保存失败！\n无法写入 r.wfm：文件或文件夹不存在\n再试一次。"},
        {"读取x失败：" + FileErrorText("cannot open", "x", EACCES), "读取x失败：无法打开 x：没有访问权限"},
        // Not the file layer's, or a reason without a Chinese text: as it was.
        {"LWD.dll cannot be found!", "LWD.dll cannot be found!"},
        {FileErrorText("cannot open", "y", EAGAIN), FileErrorText("cannot open", "y", EAGAIN)},
        {"保存成功！", "保存成功！"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserFileErrorText(c.text), c.shown) << c.text;
}

class RecordingPrompts : public platform::PromptHandler {
public:
    explicit RecordingPrompts(std::string* text) : m_text(text) {}
    platform::BoxResult ShowMessageBox(const platform::MessageBoxRequest& request) override
    {
        *m_text = request.text;
        return platform::BoxResult::Ok;
    }
    std::optional<std::string> ShowFileDialog(const platform::FileDialogRequest&) override { return std::nullopt; }

private:
    std::string* m_text;
};

TEST(FileErrorTextTest, EveryBoxShowsTheChineseText)
{
    std::string shown;
    auto previous = platform::InstallPromptHandler(std::make_unique<RecordingPrompts>(&shown));
    platform::MessageBox(platform::FileErrorText("cannot open", "Save/decode.log", EACCES));
    platform::InstallPromptHandler(std::move(previous));
    EXPECT_EQ(shown, "无法打开 Save/decode.log：没有访问权限");
}

}  // namespace
