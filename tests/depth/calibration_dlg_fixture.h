#pragma once
// The depth dialog made as the frame makes it (first gamma layout), with the test clock, its
// readings routed from the frame, and scripted boxes: the ground the calibration dialogs stand on.

#include "core/devices/device_frame.h"
#include "core/devices/device_replies.h"
#include "core/frame/command_table.h"
#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "depth/depth_services.h"
#include "depth/tracking/depth_sys_dlg.h"
#include "depth_test_support.h"
#include "scripted_prompts.h"
#include "shared/edit_list_ctrl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace depthtest {

class CalibrationDlgTest : public DepthFolderTest {
protected:
    void TearDown() override
    {
        frame.reset();
        DepthFolderTest::TearDown();
    }
    CDepthSysDlg* Open()
    {
        frame = std::make_unique<CMainFrame>();
        InstallDepthServices(*frame);
        EXPECT_TRUE(frame->Shell().RunCommand(cmd::kShowGamma));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        depthDlg = dynamic_cast<CDepthSysDlg*>(frame->Shell().GetDepthDialog());
        if (depthDlg)
            depthDlg->SetClock([] { return TestClock(); });
        return depthDlg;
    }
    // A reading of the depth unit through the frame's reply handling.
    void Reading(int32_t count, uint16_t raw)
    {
        const std::vector<uint8_t> bytes =
            BuildReplyFrame(DeviceKind::DepthUnit, depthreply::kReading, depthtest::Reading(count, raw));
        frame->Line().ProcessDeviceFrame(CopyReply(ReplyLayoutOf(DeviceKind::DepthUnit), bytes));
    }
    QString Shown(int id) const { return depthDlg->ControlText(id); }
    // The next box must carry this text; it is answered OK.
    void ExpectBox(std::string text)
    {
        prompts->ExpectBox([text](const platform::MessageBoxRequest& r) {
            EXPECT_EQ(r.text, text);
            EXPECT_EQ(r.buttons, platform::BoxButtons::Ok);
            return platform::BoxResult::Ok;
        });
    }
    static void Click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    static void Type(QLineEdit* edit, const char* text)
    {
        ASSERT_NE(edit, nullptr);
        edit->setText(QString::fromUtf8(text));
    }
    // A click on a list's row, or below its rows for -1.
    static void ClickRow(QTableWidget* list, int row)
    {
        const QPoint at = row >= 0 ? list->visualItemRect(list->item(row, 1)).center()
                                   : QPoint(10, list->viewport()->height() - 3);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    static QStringList Column(const QTableWidget* list, int column)
    {
        QStringList texts;
        for (int r = 0; r < list->rowCount(); ++r)
            texts << list->item(r, column)->text();
        return texts;
    }

    testenv::ScopedScriptedPrompts prompts;
    std::unique_ptr<CMainFrame> frame;
    CDepthSysDlg* depthDlg = nullptr;
};

}  // namespace depthtest
