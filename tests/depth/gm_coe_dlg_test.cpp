// The gamma coefficients dialog: "确定" applies the seven values to the frame and rewrites only
// the coefficient block of "Save/depth.ini"; a bad or zero entry changes nothing.

#include "core/frame/command_table.h"
#include "core/frame/frame_shell.h"
#include "core/frame/job_session.h"
#include "core/frame/main_frame.h"
#include "depth/gamma_probe/gm_coe_dlg.h"
#include "depth_test_support.h"
#include "scripted_prompts.h"
#include "shared/field_texts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using depthtest::Bytes;
using platform::BoxResult;

// Fixture with a real main frame and scripted message boxes. The dialog can be used through its
// edits and button without being shown, which the second test relies on.
class GmCoeDlgTest : public depthtest::DepthFolderTest {
protected:
    void SetUp() override
    {
        DepthFolderTest::SetUp();
        frame = std::make_unique<CMainFrame>();
        InstallGammaCoefficientsCommand(*frame);
    }
    void TearDown() override
    {
        // The frame goes first, so no dialog is left alive while the base class tears down its
        // part.
        frame.reset();
        DepthFolderTest::TearDown();
    }
    // Looks the dialog up among the frame's children on each call, so no pointer is kept. The
    // frame owns the dialog.
    CGmCoeDlg* Dialog() const { return frame->findChild<CGmCoeDlg*>(); }
    void Type(int id, const char* text) { Dialog()->Edit(id)->setText(QString::fromUtf8(text)); }
    void Ok() { QTest::mouseClick(Dialog()->findChild<QPushButton*>(QStringLiteral("button1")), Qt::LeftButton); }
    // Must be called before the click that raises the box. The lambda copies the texts because it
    // runs later, when these parameters no longer exist.
    void ExpectBox(std::string text, std::string caption, platform::BoxIcon icon)
    {
        prompts->ExpectBox([=](const platform::MessageBoxRequest& r) {
            EXPECT_EQ(r.text, text);
            EXPECT_EQ(r.caption, caption);
            EXPECT_EQ(r.icon, icon);
            return BoxResult::Ok;
        });
    }

    testenv::ScopedScriptedPrompts prompts;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(GmCoeDlgTest, TheCommandShowsTheFramesValuesModallyAndOkRewritesOnlyTheCoefficients)
{
    // Bytes 0x80 to 0xD0, all different, so a byte that is moved or overwritten outside the
    // coefficient block shows up in the comparison.
    Bytes file(81);
    for (std::size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<uint8_t>(0x80 + i);
    Write("Save/depth.ini", file);

    bool checked = false;
    // RunCommand blocks while the modal dialog is open, so the checks are queued beforehand and
    // run inside the dialog's event loop. The checked flag proves that they ran to the end, since
    // a failed ASSERT leaves only the lambda.
    QTimer::singleShot(0, [&] {
        CGmCoeDlg* dialog = Dialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isModal());
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("伽马衰减系数"));
        QStringList labels;
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            labels << label->text();
        for (const char* text : {"环境补偿系数", "泥浆附加计数", "伽马探管零长", "定向探管零长", "近钻头零长", "LWD伽马零长",
                                 "LWD电阻率零长"})
            EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text;
        // The defaults in the same order as the ids: 1 for the environment coefficient and the
        // near-bit length, 0 for the other five.
        const char* shown[] = {"1", "0", "0", "0", "1", "0", "0"};
        const int ids[] = {1149, 1150, 1151, 1209, 1210, 1211, 1212};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(dialog->Edit(ids[i])->text(), QString::fromUtf8(shown[i])) << ids[i];

        Type(CGmCoeDlg::kGammaZeroLength, "10");
        Type(CGmCoeDlg::kMudExtraCounts, "2.5");
        ExpectBox("保存完毕", "TarvelMWD", platform::BoxIcon::None);
        Ok();
        EXPECT_TRUE(dialog->isVisible());  // it stays open after "确定"
        checked = true;
        // Closing the dialog lets the blocked RunCommand return. It also tests that cancelling
        // after "确定" does not take the applied values back.
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("button2")), Qt::LeftButton);
    });
    ASSERT_TRUE(frame->Shell().RunCommand(cmd::kGammaCoefficients));
    ASSERT_TRUE(checked);

    // "取消" undid nothing.
    EXPECT_EQ(frame->Job().Coefficients().gammaZeroLength, 10.0f);
    EXPECT_EQ(frame->Job().Coefficients().mudExtraCounts, 2.5f);
    const Bytes after = Read("Save/depth.ini");
    ASSERT_EQ(after.size(), 81u);
    // The coefficient block is seven 4-byte floats from offset 53 to the end, 53 + 28 = 81.
    // Everything before it must survive byte for byte.
    EXPECT_EQ(depthtest::Slice(after, 0, 53), depthtest::Slice(file, 0, 53));
    // The environment coefficient was not edited, yet its old bytes are replaced: the whole block
    // is written from the dialog's values.
    EXPECT_EQ(platform::LoadF32(after.data() + 53), 1.0f);
    EXPECT_EQ(platform::LoadF32(after.data() + 57), 2.5f);
    EXPECT_EQ(platform::LoadF32(after.data() + 61), 10.0f);
}

TEST_F(GmCoeDlgTest, BadEntriesChangeNothingAndAMissingFileWarnsButApplies)
{
    const Bytes file = depth::DepthSettings{}.Write();
    Write("Save/depth.ini", file);
    Dialog()->OnInitDialog();
    struct Case {
        int id;
        const char* typed;
        const char* box;
    };
    // Zero is refused for the environment coefficient because the counts are divided by it. An
    // empty edit counts as not a number, not as zero.
    const Case cases[] = {
        {CGmCoeDlg::kEnvCoefficient, "0", "环境补偿系数不能为0！"},
        {CGmCoeDlg::kEnvCoefficient, "abc", kNotANumberText},
        {CGmCoeDlg::kLwdResZeroLength, "", kNotANumberText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Reloads the edits from the frame, which removes the bad text typed by the case before.
        Dialog()->OnInitDialog();
        // A good value is entered beside the bad one. If the dialog applied entries one by one,
        // this 7 would reach the frame before the refusal.
        Type(CGmCoeDlg::kGammaZeroLength, "7");
        Type(c.id, c.typed);
        ExpectBox(c.box, "", platform::BoxIcon::Warning);
        Ok();
        EXPECT_EQ(frame->Job().Coefficients(), kDefaultGammaCoefficients);
        EXPECT_EQ(Read("Save/depth.ini"), file);
    }

    std::filesystem::remove(m_dir / "Save/depth.ini");
    Dialog()->OnInitDialog();
    Type(CGmCoeDlg::kGammaZeroLength, "7");
    ExpectBox("未找到depth.ini", "WARNING", platform::BoxIcon::Error);
    Ok();
    // The frame takes the value even though it cannot be saved, and the missing settings file is
    // not created.
    EXPECT_EQ(frame->Job().Coefficients().gammaZeroLength, 7.0f);
    EXPECT_FALSE(Exists("Save/depth.ini"));

    // A new job that found a settings file sets the frame's values back; the dialog shows them.
    frame->Job().ResetGammaCoefficients();
    // The edits do not follow the frame by themselves; they are filled again when the dialog is
    // initialised.
    Dialog()->OnInitDialog();
    EXPECT_EQ(Dialog()->Edit(CGmCoeDlg::kGammaZeroLength)->text(), QStringLiteral("0"));
    EXPECT_EQ(Dialog()->Edit(CGmCoeDlg::kNearBitZeroLength)->text(), QStringLiteral("1"));
}

}  // namespace
