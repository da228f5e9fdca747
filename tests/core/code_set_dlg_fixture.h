/*
 * Builds for each test a job file in a fresh folder, a main frame whose record in memory differs
 * from that file, and the dialog over that frame. Open() then runs the dialog's initialisation and
 * shows it, so a test that needs another job file, record or run mode sets it up before that call.
 * The action helpers send mouse and key events to the controls, while Entry() reads the frame's
 * record, which lets a test tell what the list shows from what has been committed. Message boxes
 * are announced to the scripted prompts before the action that raises them.
 */
#pragma once
// The coding-table dialog in a frame of its own, in a private working folder, with the job file
// and the helpers that drive its list, its in-place lists and its tabs as a user does.

#include "core/windows/code_set_dlg.h"
#include "qt_wait.h"

#include "core/frame/job_session.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "core/survey/job_file.h"
#include "core/survey/parameter_codes.h"
#include "core/telemetry/pressure_pipeline.h"
#include "core/telemetry/wave_file.h"
#include "platform/settings.h"
#include "screenshot.h"
#include "scripted_prompts.h"
#include "sim/rig_sim.h"
#include "test_environment.h"

#include "program_fonts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace codesetdlgtest {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testenv::ReadFileBytes;
using testenv::WriteFileBytes;

using testenv::WaitFor;

// Fills the part of the job file behind the 207-byte table; the saving test compares those bytes
// before and after a save.
inline CorrectionSettings FileSettings()
{
    CorrectionSettings settings;
    settings.imo = 2.25f;
    settings.dao = -1.5f;
    settings.pumpThreshold = 3210;
    settings.settleTime = 9;
    return settings;
}

// A table that differs from the job file's in every field the dialog shows.
inline PulseModeRecord OtherRecord()
{
    PulseModeRecord record = DefaultPulseModeRecord();
    record.Sequence(4)[0] = CodingEntry{50, 0};
    // Packs both counts into one byte, symbols in the low five bits and repeats above them: 8 and
    // 2 give 8 | (2 << 5) = 72.
    record.Sequence(4)[0].SetCounts(8, 2);
    record.pulseWidth = 7;
    record.roleA = 1;
    record.countA = 9;
    record.pumpOnWait = 100;
    record.flowGyroMode = 2;
    return record;
}

class CodeSetDlgTest : public testenv::ProgramFontsTest {
protected:
    void SetUp() override
    {
        WriteJob(DefaultPulseModeRecord());
        m_frame = std::make_unique<CMainFrame>();
        m_frame->Job().SetJobPath(m_job.string());
        // The table in memory differs from the file's, so a missing reload shows.
        m_frame->Job().SetJobRecord(OtherRecord());
        m_dlg = std::make_unique<CCodeSetDlg>(*m_frame);
    }

    void TearDown() override
    {
        // The dialog was built on a reference to the frame, so it has to go first.
        m_dlg.reset();
        m_frame.reset();
    }

    // Replaces the job file and keeps its bytes for later comparison. A test calls it again before
    // Open() to start from a different table.
    void WriteJob(const PulseModeRecord& record)
    {
        ASSERT_TRUE(WriteJobFile(m_job, record, FileSettings()));
        m_fileBytes = ReadFileBytes(m_job);
    }

    void Open()
    {
        m_dlg->OnInitDialog();
        m_dlg->show();
        // The click helpers take their positions from the laid-out list, so the window must be on
        // screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
    }

    template <typename T>
    T* Control(const char* name) const
    {
        T* control = m_dlg->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    QTableWidget* List() const { return Control<QTableWidget>("list1026"); }
    QTabBar* Tabs() const { return Control<QTabBar>("tab1028"); }

    QString Cell(int row, int column) const
    {
        const QTableWidgetItem* item = List()->item(row, column);
        return item ? item->text() : QStringLiteral("<none>");
    }
    std::vector<QString> Row(int row) const
    {
        std::vector<QString> texts;
        for (int c = 0; c < 5; ++c)
            texts.push_back(Cell(row, c));
        return texts;
    }
    QPoint CellCentre(int row, int column) const
    {
        return List()->visualRect(List()->model()->index(row, column)).center();
    }
    void ClickCell(int row, int column)
    {
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, CellCentre(row, column));
    }
    // What the window system delivers for a double click: press, release, double click, release.
    void DoubleClickCell(int row, int column)
    {
        // This first click has its own effect: in column 2 it already sets the symbol count, and
        // the in-place list then opens on the new value.
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, CellCentre(row, column));
        QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, CellCentre(row, column));
        QTest::mouseRelease(List()->viewport(), Qt::LeftButton, {}, CellCentre(row, column));
    }
    void RightClickCell(int row, int column)
    {
        QContextMenuEvent event(QContextMenuEvent::Mouse, CellCentre(row, column),
                                List()->viewport()->mapToGlobal(CellCentre(row, column)));
        QApplication::sendEvent(List()->viewport(), &event);
    }
    void ClickTab(int index) { QTest::mouseClick(Tabs(), Qt::LeftButton, {}, Tabs()->tabRect(index).center()); }
    void PressKey(Qt::Key key) { QTest::keyClick(List(), key); }
    void Press(const char* name) { QTest::mouseClick(Control<QPushButton>(name), Qt::LeftButton); }
    void TriggerMenu(const char* actionName)
    {
        QMenu* menu = m_dlg->SequenceMenu();
        ASSERT_TRUE(menu->isVisible());
        QAction* action = menu->findChild<QAction*>(QString::fromLatin1(actionName));
        ASSERT_NE(action, nullptr) << actionName;
        // trigger() does not close a popup, so the menu is hidden by hand before the next mouse
        // event.
        menu->hide();
        action->trigger();
    }
    // The open in-place list, found the way a user sees it: over the cell, visible.
    QComboBox* Inplace() const
    {
        auto* combo = List()->findChild<QComboBox*>(QStringLiteral("7778"));
        return combo && combo->isVisible() ? combo : nullptr;
    }
    // Saving with the probe unlinked: the two boxes are expected.
    void SaveUnlinked()
    {
        m_prompts->ExpectBox(platform::BoxResult::Ok);
        m_prompts->ExpectBox(platform::BoxResult::Ok);
        Press("buttonOk");
    }
    // Runs the timer's handler directly. A test that saves twice needs it in between, because the
    // save button stays disabled after a press and would ignore the second click.
    void EndSaveTimer() { m_dlg->OnTimer(CCodeSetDlg::kSaveTimer); }

    // Sequences count from 1 and entries from 0, so the tab with index 3 is sequence 4.
    const CodingEntry& Entry(int sequence, int i) const
    {
        return m_frame->Job().JobRecord().Sequence(sequence)[static_cast<std::size_t>(i)];
    }

    fs::path m_dir = testenv::FreshDir("code_set_dlg");
    fs::path m_job = m_dir / "job.ini";
    Bytes m_fileBytes;
    // Declared before the frame and the dialog, so it outlives both.
    testenv::ScopedScriptedPrompts m_prompts;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<CCodeSetDlg> m_dlg;
};

}  // namespace codesetdlgtest
