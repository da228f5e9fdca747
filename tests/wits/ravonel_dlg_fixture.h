/*
 * Shows a real dialog for each test and records what it hands to its outputs. SetUp picks the
 * Chinese strings, then installs a fixed clock and the two output hooks before OnInitDialog runs.
 * Both hooks go through Record, which adds one entry to each of three vectors, so equal indexes
 * describe the same hand-over. Tests drive the dialog through its message handlers or through
 * simulated clicks and keys, and find controls by number.
 */
#pragma once
// The Wits dialog shown in a private working folder, with the prompts scripted and its outputs
// watched.

#include "wits/ravonel_dlg.h"

#include "platform/prompts.h"
#include "screenshot.h"
#include "scripted_prompts.h"
#include "shared/gamma_depth_record.h"
#include "wits/crlf_edit.h"
#include "wits/wits_about_dlg.h"
#include "wits/wits_convert.h"

#include "record_bytes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace ravoneldlgtest {

using testenv::Utf8;
using testenv::GammaBlock;

// Appears in expected records as 240305 and 070809; the one-digit parts show the zero padding.
const wits::LocalDateTime kClock{2024, 3, 5, 7, 8, 9};

// The survey handler takes a float as its 32-bit pattern, not as a converted integer.
inline uint32_t Bits(float value)
{
    return std::bit_cast<uint32_t>(value);
}

// Types text as a user would: Latin keys one by one, Chinese through the input method.
inline void Type(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, c.toLatin1());
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(widget, &commit);
        }
    }
}

class RavonelDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wits::SetChineseStrings(true);
        m_dlg = std::make_unique<CRavonelDlg>();
        m_dlg->SetClock([] { return kClock; });
        m_dlg->SetOutputHooks([this] { Record("serial"); }, [this] { Record("socket"); });
        m_dlg->OnInitDialog();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
    }
    void TearDown() override { wits::SetChineseStrings(std::nullopt); }

    // Reads the mark during the hook call, because the dialog has cleared it again once the
    // conversion is over.
    void Record(const char* output)
    {
        m_outputs.push_back(output);
        m_records.push_back(Utf8(m_dlg->ConvertedText()));
        m_marks.push_back(m_dlg->SurveyMark());
    }

    template <class T>
    T* Control(int id) const
    {
        // Controls carry the object name "id" plus their number, such as "id1010".
        auto* w = m_dlg->findChild<T*>(QStringLiteral("id%1").arg(id));
        EXPECT_NE(w, nullptr) << "control " << id;
        return w;
    }
    CCrlfEdit* Box(int id) const { return Control<CCrlfEdit>(id); }
    std::string BoxText(int id) const { return Utf8(Box(id)->GetWindowText()); }
    void Click(int id) const { QTest::mouseClick(Control<QAbstractButton>(id), Qt::LeftButton); }

    std::unique_ptr<CRavonelDlg> m_dlg;
    std::vector<std::string> m_outputs;
    std::vector<std::string> m_records;
    std::vector<bool> m_marks;
};

}  // namespace ravoneldlgtest
