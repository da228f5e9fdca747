/*
 * Checks the prompt layer without opening a window. The free functions MessageBox and FileDialog
 * pass each request to the installed handler, which here is either the unattended fallback or a
 * scripted one. A scripted test queues its answers first, then raises the prompts, then reads back
 * the recorded requests. The installed handler, the program name and the suppression counts are
 * state shared across tests, so the tests restore them or measure from a starting value.
 */
#include "platform/prompts.h"
#include "scripted_prompts.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

using namespace platform;
using testenv::ScopedScriptedPrompts;
using testenv::ScriptedPrompts;

namespace {

// The program name stands in for an empty caption, so it is set before each test and cleared
// afterwards to keep it from reaching other tests.
class PromptHook : public ::testing::Test {
protected:
    void SetUp() override { SetProgramName("TarvelMWD"); }
    void TearDown() override { SetProgramName(""); }
};


}  // namespace

// The input alternates description and pattern, separated by "|", and the pairs are joined with
// ";;" for Qt. A description that already shows its pattern is not given a second one, while
// "深度数据" with "*.dep" becomes "深度数据 (*.dep)". Input holding only separators gives an empty filter,
// not a catch-all.
TEST(QtFilterFromMfc, ConvertsFilterStrings)
{
    const struct {
        const char* mfc;
        const char* qt;
    } cases[] = {
        {"波形文件 (*.wfm)|*.wfm||", "波形文件 (*.wfm)"},
        {"mwd配置文件(*.ini)|*.ini||", "mwd配置文件(*.ini)"},
        {"Microsoft Office Excel 工作表(*.xlsx)|*.xlsx||", "Microsoft Office Excel 工作表(*.xlsx)"},
        // several pairs
        {"文本文件 (*.txt)|*.txt|LAS文件 (*.las)|*.las||", "文本文件 (*.txt);;LAS文件 (*.las)"},
        // no pattern in the description: Qt needs one to filter
        {"深度数据|*.dep||", "深度数据 (*.dep)"},
        // MFC separates patterns with ';', Qt with blanks, in the shown text too
        {"数据 (*.dat;*.bin)|*.dat;*.bin||", "数据 (*.dat *.bin)"},
        // "*.*" is every file, with or without a dot
        {"所有文件 (*.*)|*.*||", "所有文件 (*)"},
        // no terminating "||", a description without its pattern
        {"Log (*.log)|*.log", "Log (*.log)"},
        {"Everything", "Everything (*)"},
        {"", ""},
        {"||", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QtFilterFromMfc(c.mfc), c.qt) << c.mfc;
}

// Without a default button the answer is the one that commits to least: Cancel if offered,
// otherwise No, and Ok only when it stands alone. An explicit default wins, so Yes/No with default
// Yes answers Yes. A file dialog counts as cancelled.
TEST_F(PromptHook, UnattendedHandlerAnswersWithoutBlocking)
{
    // No handler installed in this process: nothing may block and nothing may be destroyed.
    auto previous = InstallPromptHandler(nullptr);
    const struct {
        BoxButtons buttons;
        std::optional<BoxResult> defaultButton;
        BoxResult expected;
    } cases[] = {
        {BoxButtons::Ok, std::nullopt, BoxResult::Ok},
        {BoxButtons::OkCancel, std::nullopt, BoxResult::Cancel},
        {BoxButtons::YesNo, std::nullopt, BoxResult::No},
        {BoxButtons::YesNoCancel, std::nullopt, BoxResult::Cancel},
        {BoxButtons::RetryCancel, std::nullopt, BoxResult::Cancel},
        {BoxButtons::YesNo, BoxResult::Yes, BoxResult::Yes},
        {BoxButtons::RetryCancel, BoxResult::Retry, BoxResult::Retry},
    };
    for (const auto& c : cases) {
        MessageBoxRequest request;
        request.text = "?";
        request.buttons = c.buttons;
        request.defaultButton = c.defaultButton;
        EXPECT_EQ(MessageBox(request), c.expected) << static_cast<int>(c.buttons);
    }
    FileDialogRequest file;
    file.filter = "波形文件 (*.wfm)|*.wfm||";
    EXPECT_EQ(FileDialog(file), std::nullopt);
    // The checks above are EXPECTs, which carry on after a failure, so the earlier handler is put
    // back even when one of them fails.
    InstallPromptHandler(std::move(previous));
}

TEST_F(PromptHook, ScriptedResponderAnswersBoxAndSaveDialogAndRecordsThem)
{
    ScopedScriptedPrompts prompts;
    // The scripted Yes differs from the box's default No, so a match shows that the script
    // answered.
    prompts->ExpectBox(BoxResult::Yes);
    prompts->ExpectFile(std::string("/tmp/job/run1.wfm"));

    MessageBoxRequest box;
    box.text = "是否保存波形?";
    box.buttons = BoxButtons::YesNo;
    box.icon = BoxIcon::Question;
    box.defaultButton = BoxResult::No;
    EXPECT_EQ(MessageBox(box), BoxResult::Yes);

    FileDialogRequest save;
    save.save = true;
    save.filter = "波形文件 (*.wfm)|*.wfm||";
    save.defaultExtension = "wfm";
    save.fileName = "run1";
    EXPECT_EQ(FileDialog(save), std::optional<std::string>("/tmp/job/run1.wfm"));

    // This is an ASSERT because indexing an empty list on the next line would be undefined
    // behaviour.
    ASSERT_EQ(prompts->Boxes().size(), 1u);
    const auto& shown = prompts->Boxes()[0].request;
    EXPECT_EQ(shown.text, "是否保存波形?");
    EXPECT_EQ(shown.caption, "TarvelMWD");  // empty caption: the program's name
    EXPECT_EQ(shown.icon, BoxIcon::Question);
    EXPECT_EQ(shown.buttons, BoxButtons::YesNo);
    EXPECT_EQ(shown.defaultButton, BoxResult::No);

    ASSERT_EQ(prompts->FileDialogs().size(), 1u);
    const auto& dialog = prompts->FileDialogs()[0];
    EXPECT_TRUE(dialog.request.save);
    EXPECT_EQ(dialog.qtFilter, "波形文件 (*.wfm)");
    EXPECT_EQ(dialog.request.defaultExtension, "wfm");
    // The request never set overwritePrompt, so this checks its default value.
    EXPECT_TRUE(dialog.request.overwritePrompt);

    // An explicit caption is kept.
    prompts->ExpectBox(BoxResult::Ok);
    MessageBox("done", "Wits", BoxButtons::Ok, BoxIcon::Information);
    EXPECT_EQ(prompts->Boxes().back().request.caption, "Wits");
    EXPECT_EQ(prompts->Boxes().back().request.icon, BoxIcon::Information);
}

TEST_F(PromptHook, SingleKeyedBoxShowsOnceWhileOpenAndCountsTheRest)
{
    ScopedScriptedPrompts prompts;
    const std::string key = "lwd-library-missing";
    // The count may already be above zero, for instance when the tests are repeated in one
    // process, so later checks compare the difference.
    const int before = SuppressedCount(key);
    MessageBoxRequest missing;
    missing.text = "LWD.dll cannot be found!";
    missing.singleKey = key;

    // The responder runs while the outer box still counts as open, which is what lets the two
    // inner calls meet the same key.
    prompts->ExpectBox([&](const MessageBoxRequest&) {
        // Asked again twice while this one is open: answered at once, never shown.
        EXPECT_EQ(MessageBox(missing), BoxResult::Ok);
        EXPECT_EQ(MessageBox(missing), BoxResult::Ok);
        return BoxResult::Ok;
    });
    EXPECT_EQ(MessageBox(missing), BoxResult::Ok);
    EXPECT_EQ(prompts->Boxes().size(), 1u);
    // Three calls were made: one was shown and recorded, two were only counted.
    EXPECT_EQ(SuppressedCount(key) - before, 2);

    // Closed: the next one shows again, and other keys or unkeyed boxes are not held back.
    MessageBoxRequest other = missing;
    other.singleKey = "another";
    // Answers are taken in order: this responder serves the second "missing" box, and the
    // "another" box raised inside it takes the plain Ok queued next.
    prompts->ExpectBox([&](const MessageBoxRequest&) {
        EXPECT_EQ(MessageBox(other), BoxResult::Ok);
        return BoxResult::Ok;
    });
    prompts->ExpectBox(BoxResult::Ok);
    EXPECT_EQ(MessageBox(missing), BoxResult::Ok);
    // One box from the first round plus the outer and the nested one make three.
    EXPECT_EQ(prompts->Boxes().size(), 3u);
    EXPECT_EQ(SuppressedCount(key) - before, 2);
    EXPECT_EQ(SuppressedCount("another"), 0);
}

// The handler is called directly, without being installed. EXPECT_NONFATAL_FAILURE passes only if
// its statement raises exactly one non-fatal failure containing the given text, so the failures
// provoked here do not fail the test.
TEST_F(PromptHook, UnexpectedPromptFailsAndAnswersCancelAtOnce)
{
    ScriptedPrompts prompts;
    MessageBoxRequest box;
    box.text = "unexpected";
    box.buttons = BoxButtons::YesNoCancel;
    // Starting from Ok means the Cancel checked below must come from the call; the "not asked"
    // text further down serves the same purpose.
    BoxResult result = BoxResult::Ok;
    EXPECT_NONFATAL_FAILURE(result = prompts.ShowMessageBox(box), "unexpected message box");
    EXPECT_EQ(result, BoxResult::Cancel);

    // A file answer does not answer a box, and the reverse.
    prompts.ExpectFile(std::string("/tmp/x.wfm"));
    // The queued file answer is neither used nor dropped by this box, so the file dialog on the
    // next line still receives it.
    EXPECT_NONFATAL_FAILURE(result = prompts.ShowMessageBox(box), "unexpected message box");
    EXPECT_EQ(prompts.ShowFileDialog(FileDialogRequest{}), std::optional<std::string>("/tmp/x.wfm"));
    prompts.ExpectBox(BoxResult::Yes);
    std::optional<std::string> file = "not asked";
    // A default request has save off, hence "open dialog" in the expected message.
    EXPECT_NONFATAL_FAILURE(file = prompts.ShowFileDialog(FileDialogRequest{}), "unexpected open dialog");
    EXPECT_EQ(file, std::nullopt);
    EXPECT_EQ(prompts.ShowMessageBox(box), BoxResult::Yes);  // the queued box answer is still there
    // Two boxes and one file dialog found no answer of their kind.
    EXPECT_EQ(prompts.UnexpectedCount(), 3);
    EXPECT_EQ(prompts.PendingAnswers(), 0u);
    // Prompts without an answer are recorded as well: two refused boxes and one answered make
    // three, and one answered file dialog and one refused make two.
    EXPECT_EQ(prompts.Boxes().size(), 3u);
    EXPECT_EQ(prompts.FileDialogs().size(), 2u);
}
