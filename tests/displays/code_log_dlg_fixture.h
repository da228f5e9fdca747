// The decode record dialog over a record file of the test's own, for the dialog's tests.
#pragma once

#include "displays/code_log_dlg.h"

#include "address_space_limit.h"
#include "core/devices/lwd_bridge.h"
#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "displays/decode_log.h"
#include "file_size_limit.h"
#include "platform/settings.h"
#include "platform/xlsx_reader.h"
#include "qt_wait.h"
#include "screenshot.h"
#include "scripted_prompts.h"
#include "shared/excel.h"
#include "shared/list_cell.h"
#include "test_environment.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace code_log_dlg_test {


namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Rows = std::vector<std::vector<std::string>>;
using platform::BoxResult;

constexpr char kT1[] = "2023-05-06 07:08:09";
constexpr char kT2[] = "2024-01-02 03:04:05";

// The stand-in LWD library's rule: value * 0.5 + the length of the channel's name.
inline double StandIn(int value, const char* channel)
{
    return value * 0.5 + static_cast<double>(std::strlen(channel));
}

// tests/data/code_log/mixed.log as the list shows it.
const Rows kMixedRows = {
    {"   0", "井斜", "90.00", "±0.500", kT1, "测斜数据"},
    {"   1", "井斜", "45.50", "1.50", kT1, ""},
    {"   2", "GT", "1.2500", "±0.001", kT1, ""},
    {"   3", "R_RT", "1~7: 34.00 | 12.50 | 14.00 | 5.00 | 5.00 | 5.00 | 5.00 |", "1~7:0x3A 0F 12 00 00 00 00 ", kT2, ""},
    {"   4", "AGR_GR_U", "27.00", "3A", kT2, ""},
    {"   5", "GR_RT", "7.50", "5", kT2, ""},
    {"   6", "", "7.00", "±0.250", kT2, ""},
};

// A double-click as the window system delivers it: press and release, then the second press.
inline void DoubleClick(QTableView* list, const QPoint& pos)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pos);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, pos);
}

inline bool HoldsFileOpen(const fs::path& path)
{
    const fs::path wanted = fs::absolute(path);
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(entry.path(), ec) == wanted)
            return true;
    }
    return false;
}

class CodeLogDlgTest : public ::testing::Test {
protected:
    CodeLogDlgTest() { fs::create_directory(m_dir / "Save"); }

    void UseFixture(const std::string& name)
    {
        fs::copy_file(testenv::DataDir() / "code_log" / name, kLog, fs::copy_options::overwrite_existing);
    }

    // Shows the dialog as its command does, without the modal loop.
    CCodeLogDlg& Show(bool standIn = true)
    {
        m_dlg = std::make_unique<CCodeLogDlg>();
        if (standIn)
            m_dlg->SetConverter(&StandIn);
        m_dlg->OnInitDialog();
        m_dlg->show();
        m_dlg->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
        return *m_dlg;
    }

    // What the list shows, cell by cell.
    Rows Shown() const
    {
        const QAbstractItemModel* model = m_dlg->List()->model();
        Rows rows;
        for (int r = 0; r < model->rowCount(); ++r) {
            std::vector<std::string> row;
            for (int c = 0; c < model->columnCount(); ++c)
                row.push_back(model->index(r, c).data().toString().toStdString());
            rows.push_back(row);
        }
        return rows;
    }

    // Double-clicks a cell, types over its text and ends the edit with Enter.
    void TypeIntoCell(int row, int column, const QString& text)
    {
        QTableView* list = m_dlg->List();
        const QRect cell = list->visualRect(list->model()->index(row, column));
        DoubleClick(list, cell.center());
        CListCell* editor = m_dlg->Editor();
        ASSERT_TRUE(editor->isVisible());
        editor->selectAll();
        if (text.isEmpty())
            QTest::keyClick(editor, Qt::Key_Backspace);
        else
            QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_FALSE(editor->isVisible());
    }

    QPushButton* Button(int id) const
    {
        return m_dlg->findChild<QPushButton*>(QStringLiteral("button%1").arg(id));
    }

    // The one file dialog asked for saves a file of one type and asks before overwriting.
    void ExpectOneSaveDialog(const std::string& filter, const std::string& extension)
    {
        ASSERT_EQ(m_prompts->FileDialogs().size(), 1u);
        const platform::FileDialogRequest& request = m_prompts->FileDialogs()[0].request;
        EXPECT_TRUE(request.save);
        EXPECT_EQ(request.filter, filter);
        EXPECT_EQ(request.defaultExtension, extension);
        EXPECT_TRUE(request.overwritePrompt);
    }

    const fs::path kLog = "Save/decode.log";
    fs::path m_dir = testenv::FreshDir("code_log_dlg");
    testenv::ScopedCurrentDir m_cwd{m_dir};
    testenv::ScopedScriptedPrompts m_prompts;
    std::unique_ptr<CCodeLogDlg> m_dlg;
};

}  // namespace code_log_dlg_test
