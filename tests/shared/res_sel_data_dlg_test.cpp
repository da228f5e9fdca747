// The resistivity channel selection dialog on its own: its boxes in their groups, the "ALL"
// boxes, and what showing it, "保存", Enter and "关闭" do with the store its owner gives it.

#include "scripted_prompts.h"
#include "screenshot.h"
#include "shared/res_sel_data_dlg.h"
#include "test_environment.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

// Flags not named stay 0, as a new selection starts. The numbers are flag indexes, not box ids:
// the "ALL" box of "Deep Res" is flag 12 and its channels 1225 to 1229 are flags 13 to 17.
ResDisplaySelection Flags(std::initializer_list<int> on)
{
    ResDisplaySelection selection;
    for (const int f : on)
        selection.flags[static_cast<std::size_t>(f)] = 1;
    return selection;
}

// The owner's side: a store that keeps the selection in memory, counts the showings and the
// saves, and refuses saves when told to.
class ResSelDataDlgTest : public ::testing::Test {
protected:
    // The store's callbacks stand in for the owner's file. They capture this fixture, so they read
    // and change the members the tests set, even after the dialog has been built.
    ResSelDataDlgTest()
    {
        m_kept.SetDefault();
        ResSelectionStore store;
        store.load = [this](ResDisplaySelection& selection) {
            ++m_loads;
            selection = m_kept;
        };
        store.save = [this](const ResDisplaySelection& selection) {
            // The attempt is recorded before the refusal is decided, so a test can see what the
            // dialog tried to save even when the kept selection did not change.
            m_saves.push_back(selection);
            if (m_refuseSaves)
                return false;
            m_kept = selection;
            return true;
        };
        m_dlg = std::make_unique<CResSelDataDlg>(std::move(store));
        m_dlg->SetSavedHandler([this] { ++m_applied; });
    }

    CResSelDataDlg& Open()
    {
        // ShowModal returns while the dialog is still up, which lets a test go on clicking from
        // the same thread.
        m_dlg->ShowModal();
        EXPECT_TRUE(m_dlg->isVisible());
        EXPECT_TRUE(m_dlg->isModal());
        m_dlg->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_dlg.get()));
        return *m_dlg;
    }

    // On the box's indicator (a push button anywhere).
    void Click(QAbstractButton* button)
    {
        // A check box reacts only over its indicator and label, so the centre of a wide box with a
        // short label could miss. Six pixels from the left edge lands on the indicator.
        const QPoint at = qobject_cast<QCheckBox*>(button) ? QPoint(6, button->height() / 2) : button->rect().center();
        QTest::mouseClick(button, Qt::LeftButton, {}, at);
    }
    QCheckBox* Box(int id) { return m_dlg->Box(id); }

    // The order is that of BoxIds(), so entry i belongs to the box BoxIds()[i], and two snapshots
    // can be compared index by index.
    std::vector<bool> Checks()
    {
        std::vector<bool> checks;
        for (const int id : CResSelDataDlg::BoxIds())
            checks.push_back(Box(id)->isChecked());
        return checks;
    }

    // The dialog itself never asks anything: the store speaks for the owner.
    testenv::ScopedScriptedPrompts m_prompts;
    ResDisplaySelection m_kept;
    bool m_refuseSaves = false;
    int m_loads = 0;
    std::vector<ResDisplaySelection> m_saves;
    int m_applied = 0;
    // Declared last so that it is destroyed first: its callbacks point into the members above,
    // which must outlive it.
    std::unique_ptr<CResSelDataDlg> m_dlg;
};

TEST_F(ResSelDataDlgTest, TheDialogShowsTheThirtyFourBoxesInTheirGroups)
{
    CResSelDataDlg& dlg = Open();
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("电阻率数据显示选择"));
    EXPECT_EQ(dlg.property("dialogId").toInt(), 395);
    // The expected size is given in dialog units and converted by the dialog itself, so the check
    // holds whatever the font makes of a unit.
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
        // The group is looked up by object name, which is the same text as its title.
        const QGroupBox* group = dlg.findChild<QGroupBox*>(QString::fromUtf8(g.caption));
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->title(), QString::fromUtf8(g.caption));
        // Starts below zero so that a first box at x = 0 would still count as further right.
        int left = -1;
        for (const auto& [id, label] : g.boxes) {
            QCheckBox* box = dlg.findChild<QCheckBox*>(QStringLiteral("id%1").arg(id));
            ASSERT_NE(box, nullptr) << id;
            EXPECT_EQ(box, dlg.Box(id));
            EXPECT_EQ(box->text(), QString::fromUtf8(label));
            // A widget's geometry is relative to its parent, so this comparison means something
            // only while the box and the group frame share one. Making the boxes children of the
            // group would need another check.
            EXPECT_TRUE(group->geometry().contains(box->geometry())) << id;
            EXPECT_GT(box->x(), left);  // left to right
            left = box->x();
            ++count;
        }
    }
    // Five groups of six boxes and four groups of one make 34, as many as the selection has flags.
    EXPECT_EQ(count, 34);
    testenv::SaveScreenshot(dlg, "res_sel_data_dlg");
}

TEST_F(ResSelDataDlgTest, AllBoxesCheckAndUncheckTheirGroupOnly)
{
    Open();
    // Each pair is an "ALL" box and the first of its five channel boxes, whose ids are
    // consecutive: 1237 goes with 1225 to 1229.
    const std::array<std::pair<int, int>, 5> groups = {{{1235, 1215}, {1236, 1220}, {1237, 1225}, {1238, 1230},
                                                        {1248, 1243}}};
    for (const auto& [all, first] : groups) {
        SCOPED_TRACE(all);
        // Taken anew for each group, since the groups already handled have been left unchecked.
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
        // The second click also clears the channel that was on by default before the first one;
        // the earlier state is not restored.
        Click(Box(all));
        for (int id = first; id < first + 5; ++id)
            EXPECT_FALSE(Box(id)->isChecked()) << id;
    }
    // A channel box alone leaves its "ALL" box alone.
    Click(Box(1226));
    EXPECT_FALSE(Box(1237)->isChecked());
}

TEST_F(ResSelDataDlgTest, SaveAndEnterHandTheBoxesToTheStoreApplyThemAndKeepTheDialogOpen)
{
    for (const bool enter : {false, true}) {
        SCOPED_TRACE(enter ? "Enter" : "保存");
        // The first pass saves into the kept selection, so the second would otherwise start with
        // "Deep Res" already on and its click would turn the group off.
        m_kept.SetDefault();
        m_saves.clear();
        m_applied = 0;
        // The load count is not reset between the passes, so only its increase is checked.
        const int loads = m_loads;
        CResSelDataDlg& dlg = Open();
        EXPECT_EQ(m_loads, loads + 1);  // each showing starts from the store
        Click(Box(1237));  // ALL of "Deep Res"
        // The key goes to the dialog itself, which passes Enter on to its default button, the save
        // button.
        if (enter)
            QTest::keyClick(&dlg, Qt::Key_Return);
        else
            Click(dlg.SaveButton());
        // The defaults 1, 7, 13 and 19 together with flags 12 to 17 of "Deep Res". The "ALL" box
        // is saved as a flag of its own, 12, and 13 is in both sets.
        const ResDisplaySelection chosen = Flags({1, 7, 12, 13, 14, 15, 16, 17, 19});
        EXPECT_EQ(m_saves, std::vector<ResDisplaySelection>{chosen});
        EXPECT_EQ(dlg.Selection(), chosen);
        EXPECT_EQ(m_applied, 1);
        EXPECT_TRUE(dlg.isVisible());
        Click(dlg.CloseButton());
        EXPECT_FALSE(dlg.isVisible());
    }
    EXPECT_TRUE(m_prompts->Boxes().empty());
}

TEST_F(ResSelDataDlgTest, CloseDropsTheChangesAndTheNextShowingStartsFromTheStore)
{
    CResSelDataDlg& dlg = Open();
    // Taken before any click, to compare with the boxes of the next showing.
    const std::vector<bool> saved = Checks();
    Click(Box(1215));  // S off
    Click(Box(1248));  // all of AziGamma on
    Click(Box(1240));  // AR on
    Click(dlg.CloseButton());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(m_saves.empty());
    EXPECT_EQ(m_applied, 0);
    // Selection() gives the last loaded or saved flags, not the boxes as they were clicked, so the
    // dropped changes do not appear in it.
    EXPECT_EQ(dlg.Selection(), Flags({1, 7, 13, 19}));

    Open();
    EXPECT_EQ(Checks(), saved);

    // The kept selection changed meanwhile (another program): the next showing shows that.
    Click(dlg.CloseButton());
    // Flag 25 is box 1240 and flag 33 is box 1247. The default flag 1, box 1215, is left out, so
    // that box must come up unchecked.
    m_kept = Flags({25, 33});
    Open();
    EXPECT_TRUE(Box(1240)->isChecked());
    EXPECT_TRUE(Box(1247)->isChecked());
    EXPECT_FALSE(Box(1215)->isChecked());
    // The owner applies a selection only once it is saved.
    EXPECT_EQ(m_applied, 0);
}

TEST_F(ResSelDataDlgTest, ASaveTheStoreRefusesChangesNothing)
{
    CResSelDataDlg& dlg = Open();
    // Set only after the dialog is open; the save callback looks at it on each call.
    m_refuseSaves = true;
    Click(Box(1239));
    Click(dlg.SaveButton());
    // This has to stop the test when it fails, because the next line reads the first entry.
    ASSERT_EQ(m_saves.size(), 1u);
    // Box 1239 is flag 24. The store received the new choice, yet Selection() below still gives
    // the old one.
    EXPECT_EQ(m_saves[0].flags[24], 1);
    EXPECT_EQ(dlg.Selection(), Flags({1, 7, 13, 19}));
    EXPECT_EQ(m_applied, 0);
    EXPECT_TRUE(dlg.isVisible());
    // The box keeps the user's click, so the choice is not lost and saving can be tried again.
    EXPECT_TRUE(Box(1239)->isChecked());
    EXPECT_TRUE(m_prompts->Boxes().empty());
}

TEST(ResSelDataDlgWithoutStore, KeepsEachChoiceForItsOwnLife)
{
    // Both callbacks are empty here. The dialog must cope with that: showing it loads nothing, and
    // a save counts as accepted, so the saved handler still runs.
    CResSelDataDlg dlg{ResSelectionStore{}};
    int applied = 0;
    dlg.SetSavedHandler([&applied] { ++applied; });
    dlg.ShowModal();
    EXPECT_EQ(dlg.Selection(), ResDisplaySelection{});  // nothing loaded: every flag 0
    dlg.Box(1241)->setChecked(true);
    dlg.OnSave();
    // Box 1241 is flag 26.
    EXPECT_EQ(dlg.Selection(), Flags({26}));
    EXPECT_EQ(applied, 1);
    dlg.reject();
    // With nothing to load, the second showing starts from the selection saved before, not from
    // zeros.
    dlg.ShowModal();
    EXPECT_TRUE(dlg.Box(1241)->isChecked());
}

}  // namespace
