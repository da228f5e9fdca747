// The interpolation settings dialog, driven as a user would: what it shows, what it refuses and
// what it hands back.

#include "curves/interpolation/gm_smooth_dlg.h"
#include "scripted_prompts.h"
#include "shared/field_texts.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Pairs a real dialog with scripted answers for its message boxes, so a refused value does not
// leave a test waiting for somebody to press OK.
class GmSmoothDialog : public ::testing::Test {
protected:
    // Shown as the table shows it: filled from the table's interval and the range's depths.
    void Show(float interval, float from, float to)
    {
        m_dlg.OnInitDialog(interval, from, to);
        // open() shows the dialog and returns at once, where exec() would hold the test in its own
        // event loop until the dialog closed.
        m_dlg.open();
        ASSERT_TRUE(m_dlg.isVisible());
    }

    void TypeInterval(const QString& text)
    {
        QLineEdit* edit = m_dlg.Edit(CGmSmoothDlg::kIntervalEdit);
        edit->selectAll();
        // The backspace removes the selected text first, because keyClicks with an empty text
        // types nothing and would leave the old interval standing in the "" case.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

    // Declared ahead of the dialog, so the prompts are in place before it is built and are
    // released after it is gone.
    testenv::ScopedScriptedPrompts m_prompts;
    CGmSmoothDlg m_dlg;
};

}  // namespace

TEST_F(GmSmoothDialog, ShowsTheRangeAndHandsBackWhatItShows)
{
    EXPECT_EQ(m_dlg.windowTitle(), QStringLiteral("伽马插值设置"));
    // The upper depth has a fourth decimal: 812.4749 shows as 812.475, so the check on
    // Settings().to below can tell the text shown from the float passed in.
    Show(0.1f, 812.03f, 812.4749f);
    EXPECT_EQ(m_dlg.Edit(CGmSmoothDlg::kIntervalEdit)->text(), QStringLiteral("0.100"));
    EXPECT_EQ(m_dlg.Edit(CGmSmoothDlg::kFromEdit)->text(), QStringLiteral("812.030"));
    EXPECT_EQ(m_dlg.Edit(CGmSmoothDlg::kToEdit)->text(), QStringLiteral("812.475"));
    EXPECT_TRUE(m_dlg.Edit(CGmSmoothDlg::kFromEdit)->isReadOnly());
    EXPECT_TRUE(m_dlg.Edit(CGmSmoothDlg::kToEdit)->isReadOnly());
    EXPECT_FALSE(m_dlg.Edit(CGmSmoothDlg::kIntervalEdit)->isReadOnly());
    EXPECT_EQ(m_dlg.RandomCheck()->text(), QStringLiteral("随机数"));
    EXPECT_TRUE(m_dlg.RandomCheck()->isChecked());  // checked at the first showing
    EXPECT_EQ(m_dlg.OkButton()->text(), QStringLiteral("确定"));
    EXPECT_EQ(m_dlg.CancelButton()->text(), QStringLiteral("取消"));
    int units = 0;
    for (QLabel* label : m_dlg.findChildren<QLabel*>())
        units += label->text() == QStringLiteral("m") ? 1 : 0;
    EXPECT_EQ(units, 3);

    TypeInterval(QStringLiteral("0.5"));
    // Clicks near the left edge, on the box itself. A check box reacts only over its mark and
    // label, and a click without a position goes to the centre of the widget.
    QTest::mouseClick(m_dlg.RandomCheck(), Qt::LeftButton, {}, QPoint(6, m_dlg.RandomCheck()->height() / 2));
    QTest::mouseClick(m_dlg.OkButton(), Qt::LeftButton);
    EXPECT_EQ(m_dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(m_dlg.isVisible());
    EXPECT_EQ(m_dlg.Settings().interval, 0.5f);
    EXPECT_EQ(m_dlg.Settings().from, 812.03f);   // the values shown, three decimals
    EXPECT_EQ(m_dlg.Settings().to, 812.475f);
    EXPECT_FALSE(m_dlg.Settings().jitter);

    // The next showing keeps the box as it was left; "取消" changes no member.
    Show(0.5f, 100.0f, 101.0f);
    EXPECT_FALSE(m_dlg.RandomCheck()->isChecked());
    // Both controls are changed before the cancel, so an unwanted store would show up as interval
    // 2 or jitter true.
    QTest::mouseClick(m_dlg.RandomCheck(), Qt::LeftButton, {}, QPoint(6, m_dlg.RandomCheck()->height() / 2));
    TypeInterval(QStringLiteral("2"));
    QTest::mouseClick(m_dlg.CancelButton(), Qt::LeftButton);
    EXPECT_EQ(m_dlg.result(), QDialog::Rejected);
    EXPECT_EQ(m_dlg.Settings().interval, 0.5f);
    EXPECT_FALSE(m_dlg.Settings().jitter);
    EXPECT_TRUE(m_prompts->Boxes().empty());
}

TEST_F(GmSmoothDialog, RefusesAnIntervalThatIsNoNumberOrNotAboveZero)
{
    Show(0.1f, 100.0f, 102.0f);
    struct Case {
        const char* typed;
        const char* text;
    };
    // "1e39" is a well-formed number but lies beyond the float maximum of about 3.4e38, so it gets
    // the same text as "abc".
    for (const Case& c : {Case{"0", CGmSmoothDlg::kIntervalNotPositiveText}, Case{"-1", CGmSmoothDlg::kIntervalNotPositiveText},
                          Case{"abc", kNotANumberText}, Case{"", kNotANumberText}, Case{"1e39", kNotANumberText}}) {
        SCOPED_TRACE(c.typed);
        // The answer is queued before the click, since the box comes up while the click is being
        // handled.
        m_prompts->ExpectBox(platform::BoxResult::Ok);
        TypeInterval(QString::fromUtf8(c.typed));
        QTest::mouseClick(m_dlg.OkButton(), Qt::LeftButton);
        ASSERT_FALSE(m_prompts->Boxes().empty());
        EXPECT_EQ(m_prompts->Boxes().back().request.text, c.text);
        EXPECT_TRUE(m_dlg.isVisible());  // the dialog stays open
        EXPECT_EQ(m_dlg.Settings().interval, 0.1f);
    }
    EXPECT_EQ(m_prompts->Boxes().size(), 5u);
    TypeInterval(QStringLiteral("0.25"));
    QTest::mouseClick(m_dlg.OkButton(), Qt::LeftButton);
    EXPECT_EQ(m_dlg.result(), QDialog::Accepted);
    EXPECT_EQ(m_dlg.Settings().interval, 0.25f);
}
