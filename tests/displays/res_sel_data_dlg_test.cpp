// The resistivity channel selection as the user meets it: opened from the list's menu, its
// "ALL" boxes, "保存" and Enter, "关闭", and a selection file that vanished or cannot be written.

#include "qt_wait.h"
#include "core/frame/main_frame.h"
#include "displays/res_sel_data_dlg.h"
#include "displays/res_view.h"
#include "platform/byte_io.h"
#include "scripted_prompts.h"
#include "screenshot.h"
#include "test_environment.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testenv::WaitFor;

// The selection file is 34 flags of 4 bytes, 136 in all, one for each box. Flag numbers follow the
// groups with "ALL" first: 0 is ALL of "Shallow Res", 1 is S, 5 is SR, 12 is ALL of "Deep Res" and
// 13 is D.
Bytes FlagsFile(std::initializer_list<int> on)
{
    Bytes file(136, 0);
    for (const int f : on)
        platform::StoreI32(file.data() + 4 * f, 1);
    return file;
}

const Bytes& DefaultFile()
{
    // S, M, D and RGA. They show columns 2, 7, 12 and 17, because the "ALL" flags take up numbers
    // but have no column of their own.
    static const Bytes file = FlagsFile({1, 7, 13, 19});
    return file;
}

class ResSelDataDlgTest : public ::testing::Test {
protected:
    // The view is made here and not in the member list, since the Save folder must exist before
    // the view first deals with its selection file.
    ResSelDataDlgTest()
    {
        fs::create_directory(m_dir / "Save");
        m_view = std::make_unique<CResView>(m_frame);
        m_view->resize(1200, 300);
        m_view->show();
    }

    // Command 33015 of the list's menu.
    CResSelDataDlg& Open()
    {
        // The call returns with the dialog still up, so a modal dialog can be worked from the test
        // without a nested event loop.
        m_view->ContextMenu()->findChild<QAction*>("command33015")->trigger();
        CResSelDataDlg& dlg = m_view->SelectionDialog();
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_TRUE(dlg.isModal());
        dlg.activateWindow();
        // Key presses and clicks are sent only after the window is active, so that focus does not
        // depend on the window system's timing.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg));
        return dlg;
    }

    // On the box's indicator (a push button anywhere).
    void Click(QAbstractButton* button)
    {
        // A check box reacts on its indicator and label, not over its full width, so a click at
        // its centre could miss; 6 pixels in from the left hits the indicator.
        const QPoint at = qobject_cast<QCheckBox*>(button) ? QPoint(6, button->height() / 2) : button->rect().center();
        QTest::mouseClick(button, Qt::LeftButton, {}, at);
    }
    QCheckBox* Box(int id) { return m_view->SelectionDialog().Box(id); }

    // Channel columns (2..56) at 62, the others at 0.
    std::vector<int> ShownChannelColumns() const
    {
        std::vector<int> shown;
        for (int c = 2; c <= 56; ++c) {
            // A width other than 0 or 62 is reported as a failure and the column is not counted as
            // shown.
            const int w = m_view->List()->columnWidth(c);
            EXPECT_TRUE(w == 0 || w == 62) << c << ": " << w;
            if (w == 62)
                shown.push_back(c);
        }
        return shown;
    }

    // The states stand in the order of BoxIds(), so index i of two results refers to the same box.
    std::vector<bool> Checks()
    {
        std::vector<bool> checks;
        for (const int id : CResSelDataDlg::BoxIds())
            checks.push_back(Box(id)->isChecked());
        return checks;
    }

    fs::path m_dir = testenv::FreshDir("res_sel_data_dlg");
    // Members are destroyed in reverse order: the view goes before the frame it was built on, and
    // the old current folder comes back after both.
    testenv::ScopedCurrentDir m_cwd{m_dir};
    testenv::ScopedScriptedPrompts m_prompts;
    CMainFrame m_frame;
    std::unique_ptr<CResView> m_view;
};

TEST_F(ResSelDataDlgTest, TheDialogShowsTheThirtyFourBoxesInTheirGroups)
{
    CResSelDataDlg& dlg = Open();
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("电阻率数据显示选择"));
    EXPECT_EQ(dlg.property("dialogId").toInt(), 395);
    // The size is given in dialog units, which depend on the font, so it is converted the same way
    // here instead of being compared with fixed pixels.
    EXPECT_EQ(dlg.size(), dlg.MapDialogRect(0, 0, 246, 175).size());
    EXPECT_TRUE(dlg.SaveButton()->isDefault());
    EXPECT_EQ(dlg.SaveButton()->text(), QString::fromUtf8("保存"));
    EXPECT_EQ(dlg.SaveButton()->property("controlId").toInt(), 1);
    EXPECT_EQ(dlg.CloseButton()->text(), QString::fromUtf8("关闭"));
    EXPECT_EQ(dlg.CloseButton()->property("controlId").toInt(), 2);

    struct Group {
        const char* caption;
        std::vector<std::pair<int, const char*>> boxes;
    };
    const Group groups[] = {
        {"Shallow Res", {{1235, "ALL"}, {1215, "S"}, {1216, "SU"}, {1217, "SD"}, {1218, "SL"}, {1219, "SR"}}},
        {"Medium Res", {{1236, "ALL"}, {1220, "M"}, {1221, "MU"}, {1222, "MD"}, {1223, "ML"}, {1224, "MR"}}},
        {"Deep Res", {{1237, "ALL"}, {1225, "D"}, {1226, "DU"}, {1227, "DD"}, {1228, "DL"}, {1229, "DR"}}},
        {"ResGamma", {{1238, "ALL"}, {1230, "RGA"}, {1231, "RGU"}, {1232, "RGD"}, {1233, "RGL"}, {1234, "RGR"}}},
        {"AziGamma", {{1248, "ALL"}, {1243, "GR"}, {1244, "GRU"}, {1245, "GRD"}, {1246, "GRL"}, {1247, "GRR"}}},
        {"Normal Res", {{1239, "R"}}},
        {"Boundary Res", {{1240, "AR"}}},
        {"8bin IMG Res", {{1241, "RIMG"}}},
        {"8bin IMG Gm", {{1242, "GIMG"}}},
    };
    int count = 0;
    for (const Group& g : groups) {
        SCOPED_TRACE(g.caption);
        // Group boxes are looked up by object name, which equals the caption; check boxes are
        // named "id" plus their number.
        const QGroupBox* group = dlg.findChild<QGroupBox*>(QString::fromUtf8(g.caption));
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->title(), QString::fromUtf8(g.caption));
        int left = -1;
        for (const auto& [id, label] : g.boxes) {
            QCheckBox* box = dlg.findChild<QCheckBox*>(QStringLiteral("id%1").arg(id));
            ASSERT_NE(box, nullptr) << id;
            EXPECT_EQ(box, dlg.Box(id));
            EXPECT_EQ(box->text(), QString::fromUtf8(label));
            // Both rectangles must be in the same coordinates for this to hold, so the check boxes
            // are placed relative to the dialog and not to their group box.
            EXPECT_TRUE(group->geometry().contains(box->geometry())) << id;
            EXPECT_GT(box->x(), left);  // left to right
            left = box->x();
            ++count;
        }
    }
    // Five groups of six boxes and four single ones; a row lost from the table above would show
    // here.
    EXPECT_EQ(count, 34);
    testenv::SaveScreenshot(dlg, "res_sel_data_dlg");
}

TEST_F(ResSelDataDlgTest, AllBoxesCheckAndUncheckTheirGroupOnly)
{
    Open();
    // Each pair is an "ALL" box and the first of its five channel boxes, whose ids are
    // consecutive. The "ALL" ids lie elsewhere, so a group cannot be treated as one range.
    const std::array<std::pair<int, int>, 5> groups = {{{1235, 1215}, {1236, 1220}, {1237, 1225}, {1238, 1230},
                                                        {1248, 1243}}};
    for (const auto& [all, first] : groups) {
        SCOPED_TRACE(all);
        // Taken anew for each group, because the groups handled before have already lost their
        // default checks.
        std::vector<bool> before = Checks();
        Click(Box(all));
        EXPECT_TRUE(Box(all)->isChecked());
        for (int id = first; id < first + 5; ++id)
            EXPECT_TRUE(Box(id)->isChecked()) << id;
        // Nothing outside the group moved.
        std::vector<bool> after = Checks();
        for (std::size_t i = 0; i < after.size(); ++i) {
            const int id = CResSelDataDlg::BoxIds()[i];
            if (id != all && (id < first || id >= first + 5)) {
                EXPECT_EQ(after[i], before[i]) << id;
            }
        }
        // The second click clears all five, including the one that the default file had switched
        // on.
        Click(Box(all));
        for (int id = first; id < first + 5; ++id)
            EXPECT_FALSE(Box(id)->isChecked()) << id;
    }
    // A channel box alone leaves its "ALL" box alone.
    Click(Box(1226));
    // The loop left this box unchecked, so a check here could come only from the click on DU.
    EXPECT_FALSE(Box(1237)->isChecked());
}

// The file and the columns must agree after a save, whether it comes from the button or from
// Enter, which presses the default button.
TEST_F(ResSelDataDlgTest, SaveAndEnterWriteTheBoxesApplyThemAndKeepTheDialogOpen)
{
    // The file was not written by the test: it is there with the defaults once the view has been
    // made.
    EXPECT_EQ(testenv::ReadFileBytes(kResSelectionPath), DefaultFile());
    EXPECT_EQ(ShownChannelColumns(), (std::vector<int>{2, 7, 12, 17}));

    for (const bool enter : {false, true}) {
        SCOPED_TRACE(enter ? "Enter" : "保存");
        // The pass before saved all of "Deep Res", so the file and the columns are both put back
        // first.
        testenv::WriteFileBytes(kResSelectionPath, DefaultFile());
        m_view->ApplyColumnSelection();
        CResSelDataDlg& dlg = Open();
        Click(Box(1237));  // ALL of "Deep Res"
        if (enter)
            QTest::keyClick(&dlg, Qt::Key_Return);
        else
            Click(dlg.SaveButton());
        // Flags 12 to 17 are ALL and the five deep channels. Flag 12 is stored but shows nothing,
        // so flags 13 to 17 become columns 12 to 16, and column 17 is still RGA from flag 19.
        EXPECT_EQ(testenv::ReadFileBytes(kResSelectionPath), FlagsFile({1, 7, 12, 13, 14, 15, 16, 17, 19}));
        EXPECT_EQ(ShownChannelColumns(), (std::vector<int>{2, 7, 12, 13, 14, 15, 16, 17}));
        EXPECT_TRUE(dlg.isVisible());
        Click(dlg.CloseButton());
        EXPECT_FALSE(dlg.isVisible());
    }

    // "R" shows R1 to R7 at once.
    CResSelDataDlg& dlg = Open();
    Click(Box(1239));
    Click(dlg.SaveButton());
    // The deep columns come from the last save in the loop; the single flag 24 adds the seven
    // columns 22 to 28.
    EXPECT_EQ(ShownChannelColumns(), (std::vector<int>{2, 7, 12, 13, 14, 15, 16, 17, 22, 23, 24, 25, 26, 27, 28}));
    // A save that succeeds shows no message.
    EXPECT_TRUE(m_prompts->Boxes().empty());
}

TEST_F(ResSelDataDlgTest, CloseDropsTheChangesAndTheNextShowingStartsFromTheFile)
{
    CResSelDataDlg& dlg = Open();
    const std::vector<bool> saved = Checks();
    Click(Box(1215));  // S off
    Click(Box(1248));  // all of AziGamma on
    Click(Box(1240));  // AR on
    // Closing does not ask about unsaved changes; a message box here would have no scripted
    // answer.
    Click(dlg.CloseButton());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(testenv::ReadFileBytes(kResSelectionPath), DefaultFile());
    EXPECT_EQ(ShownChannelColumns(), (std::vector<int>{2, 7, 12, 17}));

    Open();
    // The boxes are filled from the file at each showing, so the three clicks leave no trace even
    // though the same dialog object is used again.
    EXPECT_EQ(Checks(), saved);

    // Another program changed the file: the next showing shows that.
    Click(dlg.CloseButton());
    // Flag 25 is AR and flag 33 is GRR, the last in the file.
    testenv::WriteFileBytes(kResSelectionPath, FlagsFile({25, 33}));
    Open();
    EXPECT_TRUE(Box(1240)->isChecked());
    EXPECT_TRUE(Box(1247)->isChecked());
    EXPECT_FALSE(Box(1215)->isChecked());
    // The columns follow a file only once it is saved.
    EXPECT_EQ(ShownChannelColumns(), (std::vector<int>{2, 7, 12, 17}));
}

TEST_F(ResSelDataDlgTest, AFileDeletedWhileTheDialogIsOpenIsWrittenAnewOnSave)
{
    CResSelDataDlg& dlg = Open();
    fs::remove(kResSelectionPath);
    Click(Box(1219));  // SR on
    Click(Box(1225));  // D off
    Click(dlg.SaveButton());
    // The save writes the whole set of boxes, not just the changes: the defaults 1, 7, 13 and 19
    // with SR (5) added and D (13) removed. The missing file therefore costs nothing.
    EXPECT_EQ(testenv::ReadFileBytes(kResSelectionPath), FlagsFile({1, 5, 7, 19}));
    EXPECT_EQ(ShownChannelColumns(), (std::vector<int>{2, 6, 7, 17}));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(m_prompts->Boxes().empty());
}

TEST_F(ResSelDataDlgTest, ASaveThatCannotBeWrittenChangesNothing)
{
    CResSelDataDlg& dlg = Open();
    // A folder in the file's place: the rewrite cannot replace it.
    fs::remove(kResSelectionPath);
    fs::create_directory(kResSelectionPath);
    Click(Box(1239));
    // The answer must be queued before the click, because the message box appears while the save
    // is still running.
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    Click(dlg.SaveButton());
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_NE(m_prompts->Boxes()[0].request.text.find("ResDataSel.ini"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(kResSelectionPath));
    // Flag 24 is the "R" box. The stored selection changes only once the file has been written, so
    // the columns still match the last good save.
    EXPECT_EQ(m_view->SelectionDialog().Selection().flags[24], 0);
    EXPECT_EQ(ShownChannelColumns(), (std::vector<int>{2, 7, 12, 17}));
    EXPECT_TRUE(dlg.isVisible());
    // The box keeps the user's choice, so the save can be tried again without ticking it anew.
    EXPECT_TRUE(Box(1239)->isChecked());
}

}  // namespace
