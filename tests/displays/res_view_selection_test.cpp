// Pelorin's resistivity channel selection as the user meets it: opened from the list's menu,
// "保存" and Enter, "关闭", and a "Save/ResDataSel.ini" that vanished or cannot be written, seen
// in the file and in the list's channel columns.

#include "qt_wait.h"
#include "core/frame/main_frame.h"
#include "displays/res_selection_file.h"
#include "displays/res_view.h"
#include "platform/byte_io.h"
#include "scripted_prompts.h"
#include "shared/res_sel_data_dlg.h"
#include "test_environment.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using displays::kResSelectionPath;

Bytes FlagsFile(std::initializer_list<int> on)
{
    Bytes file(136, 0);
    for (const int f : on)
        platform::StoreI32(file.data() + 4 * f, 1);
    return file;
}

const Bytes& DefaultFile()
{
    static const Bytes file = FlagsFile({1, 7, 13, 19});
    return file;
}

class ResViewSelectionTest : public ::testing::Test {
protected:
    ResViewSelectionTest()
    {
        fs::create_directory(m_dir / "Save");
        m_view = std::make_unique<CResView>(m_frame);
        m_view->resize(1200, 300);
        m_view->show();
    }

    // Command 33015 of the list's menu.
    CResSelDataDlg& Open()
    {
        m_view->ContextMenu()->findChild<QAction*>("command33015")->trigger();
        CResSelDataDlg& dlg = m_view->SelectionDialog();
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_TRUE(dlg.isModal());
        dlg.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg));
        return dlg;
    }

    // On the box's indicator (a push button anywhere).
    void Click(QAbstractButton* button)
    {
        const QPoint at = qobject_cast<QCheckBox*>(button) ? QPoint(6, button->height() / 2) : button->rect().center();
        QTest::mouseClick(button, Qt::LeftButton, {}, at);
    }
    QCheckBox* Box(int id) { return m_view->SelectionDialog().Box(id); }

    // Channel columns (2..56) at 62, the others at 0.
    std::vector<int> ShownChannelColumns() const
    {
        std::vector<int> shown;
        for (int c = 2; c <= 56; ++c) {
            const int w = m_view->List()->columnWidth(c);
            EXPECT_TRUE(w == 0 || w == 62) << c << ": " << w;
            if (w == 62)
                shown.push_back(c);
        }
        return shown;
    }

    std::vector<bool> Checks()
    {
        std::vector<bool> checks;
        for (const int id : CResSelDataDlg::BoxIds())
            checks.push_back(Box(id)->isChecked());
        return checks;
    }

    fs::path m_dir = testenv::FreshDir("res_view_selection");
    testenv::ScopedCurrentDir m_cwd{m_dir};
    testenv::ScopedScriptedPrompts m_prompts;
    CMainFrame m_frame;
    std::unique_ptr<CResView> m_view;
};

TEST_F(ResViewSelectionTest, SaveAndEnterWriteTheBoxesApplyThemAndKeepTheDialogOpen)
{
    EXPECT_EQ(testenv::ReadFileBytes(kResSelectionPath), DefaultFile());
    EXPECT_EQ(ShownChannelColumns(), (std::vector<int>{2, 7, 12, 17}));

    for (const bool enter : {false, true}) {
        SCOPED_TRACE(enter ? "Enter" : "保存");
        testenv::WriteFileBytes(kResSelectionPath, DefaultFile());
        m_view->ApplyColumnSelection();
        CResSelDataDlg& dlg = Open();
        Click(Box(1237));  // ALL of "Deep Res"
        if (enter)
            QTest::keyClick(&dlg, Qt::Key_Return);
        else
            Click(dlg.SaveButton());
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
    EXPECT_EQ(ShownChannelColumns(), (std::vector<int>{2, 7, 12, 13, 14, 15, 16, 17, 22, 23, 24, 25, 26, 27, 28}));
    EXPECT_TRUE(m_prompts->Boxes().empty());
}

TEST_F(ResViewSelectionTest, CloseDropsTheChangesAndTheNextShowingStartsFromTheFile)
{
    CResSelDataDlg& dlg = Open();
    const std::vector<bool> saved = Checks();
    Click(Box(1215));  // S off
    Click(Box(1248));  // all of AziGamma on
    Click(Box(1240));  // AR on
    Click(dlg.CloseButton());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(testenv::ReadFileBytes(kResSelectionPath), DefaultFile());
    EXPECT_EQ(ShownChannelColumns(), (std::vector<int>{2, 7, 12, 17}));

    Open();
    EXPECT_EQ(Checks(), saved);

    // Another program changed the file: the next showing shows that.
    Click(dlg.CloseButton());
    testenv::WriteFileBytes(kResSelectionPath, FlagsFile({25, 33}));
    Open();
    EXPECT_TRUE(Box(1240)->isChecked());
    EXPECT_TRUE(Box(1247)->isChecked());
    EXPECT_FALSE(Box(1215)->isChecked());
    // The columns follow a file only once it is saved.
    EXPECT_EQ(ShownChannelColumns(), (std::vector<int>{2, 7, 12, 17}));
}

TEST_F(ResViewSelectionTest, AFileDeletedWhileTheDialogIsOpenIsWrittenAnewOnSave)
{
    CResSelDataDlg& dlg = Open();
    fs::remove(kResSelectionPath);
    Click(Box(1219));  // SR on
    Click(Box(1225));  // D off
    Click(dlg.SaveButton());
    EXPECT_EQ(testenv::ReadFileBytes(kResSelectionPath), FlagsFile({1, 5, 7, 19}));
    EXPECT_EQ(ShownChannelColumns(), (std::vector<int>{2, 6, 7, 17}));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(m_prompts->Boxes().empty());
}

TEST_F(ResViewSelectionTest, ASaveThatCannotBeWrittenChangesNothing)
{
    CResSelDataDlg& dlg = Open();
    // A folder in the file's place: the rewrite cannot replace it.
    fs::remove(kResSelectionPath);
    fs::create_directory(kResSelectionPath);
    Click(Box(1239));
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    Click(dlg.SaveButton());
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_NE(m_prompts->Boxes()[0].request.text.find("ResDataSel.ini"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(kResSelectionPath));
    EXPECT_EQ(m_view->SelectionDialog().Selection().flags[24], 0);
    EXPECT_EQ(ShownChannelColumns(), (std::vector<int>{2, 7, 12, 17}));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(Box(1239)->isChecked());
}

TEST_F(ResViewSelectionTest, AFileThatCannotBeReadIsReportedAndTheSelectionStays)
{
    // A folder in the file's place: the showing cannot read it.
    fs::remove(kResSelectionPath);
    fs::create_directory(kResSelectionPath);
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    Open();
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.caption, "电阻率数据显示选择");
    EXPECT_NE(m_prompts->Boxes()[0].request.text.find("ResDataSel.ini"), std::string::npos);
    // The selection loaded at the start is shown and stays applied.
    for (const int id : CResSelDataDlg::BoxIds())
        EXPECT_EQ(Box(id)->isChecked(), id == 1215 || id == 1220 || id == 1225 || id == 1230) << id;
    EXPECT_EQ(ShownChannelColumns(), (std::vector<int>{2, 7, 12, 17}));
    EXPECT_TRUE(fs::is_directory(kResSelectionPath));
}

}  // namespace
