// The depth dialog as the frame and the user meet it: made on the first gamma layout, readings
// routed to it once it exists, the "←" entries and "应用", the tally correction that tells the
// gamma view, and the settings saved when the program closes.

#include "core/devices/device_frame.h"
#include "core/devices/device_replies.h"
#include "core/frame/command_table.h"
#include "core/frame/frame_shell.h"
#include "core/frame/job_session.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "depth/depth_services.h"
#include "depth/tracking/depth_sys_dlg.h"
#include "depth/tracking/pipe_tally_dlg.h"
#include "depth_log_bytes.h"
#include "depth_test_support.h"
#include "displays/gamma_view.h"
#include "displays/pelorin_view.h"
#include "file_size_limit.h"
#include "scripted_prompts.h"
#include "shared/depth_records.h"
#include "shared/gamma_depth_record.h"
#include "shared/message_ids.h"
#include "test_environment.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

namespace ctl = depth::control;
using depthtest::Bytes;
using depthtest::Hex;
using depthtest::Slice;
using platform::BoxResult;

// Handling an event can post another, so the queue is run three times; a bounded count cannot hang
// the way waiting for an empty queue could.
void Drain()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Settings under which the tests' raw values fall on both sides of the default slips threshold of
// 160. Taken as scale × raw + offset, raw 5000 gives 5000 × 0.05 − 50 = 200, which reads as
// drilling, and raw 3000 gives 100, which reads as in the slips.
depth::DepthSettings SequenceSettings(bool autoCorrect)
{
    depth::DepthSettings s;
    s.winchIndex = -1;
    s.hookScale = 0.05f;
    s.hookOffset = -50.0f;
    s.referenceDepth = 1000.0f;
    s.holeDepth = 1000.0f;
    s.autoCorrect = autoCorrect ? 1 : 0;
    return s;
}

GammaDepthRecord GammaAt(float depth, int second)
{
    GammaDepthRecord r;
    r.gamma = 50.0f;
    r.depth = depth;
    r.drillState = DrillStateDrilling;
    r.time = platform::MakeDateTime({2024, 5, 6, 7, 8, second});
    return r;
}

// Runs a real main frame in a fresh folder. By default a bare message target stands in for the
// gamma view, so a test can see which corrections arrive and what was on disk at that moment.
class DepthSysDlgTest : public ::testing::Test {
protected:
    DepthSysDlgTest()
    {
        std::filesystem::create_directory(m_dir / "Save");
        m_gamma.MapMessage<float>(messages::pelorin::WM_GAMMA_DEPTH_CORRECTED,
                                  [this](const float& correction, const platform::Message& m) {
                                      m_corrections.push_back(correction);
                                      EXPECT_EQ(m.lParam, 0);
                                      // The log is copied inside the handler: a later read could
                                      // not show whether the file was rewritten before or after
                                      // the message went out.
                                      m_gammaLogAtCorrection = Read("Save/gmdepth.log");
                                      return intptr_t{1};
                                  });
    }
    // The frame holds a pointer to m_gamma and works in the test's folder, so it goes while the
    // target, the prompts and the folder are still there.
    ~DepthSysDlgTest() override { m_frame.reset(); }

    void MakeFrame()
    {
        // Files under Save/ that a test wants loaded have to be written before the dialog is made,
        // because the dialog takes its settings as it is created.
        m_frame = std::make_unique<CMainFrame>();
        FrameShell::DisplayPanes panes;
        panes.gammaTarget = &m_gamma;
        m_frame->Shell().SetDisplayPanes(panes);
        InstallDepthServices(*m_frame);
    }
    // Null until a layout has made the dialog, and null again after the frame's shutdown.
    CDepthSysDlg* Dialog() const { return dynamic_cast<CDepthSysDlg*>(m_frame->Shell().GetDepthDialog()); }
    CDepthSysDlg* ShowGamma()
    {
        EXPECT_TRUE(m_frame->Shell().RunCommand(cmd::kShowGamma));
        Drain();
        return Dialog();
    }
    // Builds the bytes of a unit's reply and passes them through the frame's line, so routing and
    // decoding are exercised too and not just the dialog's own handler.
    void Reply(uint8_t code, std::span<const uint8_t> payload)
    {
        const std::vector<uint8_t> bytes = BuildReplyFrame(DeviceKind::DepthUnit, code, payload);
        m_frame->Line().ProcessDeviceFrame(CopyReply(ReplyLayoutOf(DeviceKind::DepthUnit), bytes));
    }
    void Reading(int32_t count, uint16_t raw) { Reply(depthreply::kReading, depthtest::Reading(count, raw)); }
    QString Text(int id) const { return Dialog()->ControlText(id); }
    void Type(int id, const QString& text)
    {
        auto* edit = qobject_cast<QLineEdit*>(Dialog()->Control(id));
        ASSERT_NE(edit, nullptr) << id;
        // setText works on read-only edits as well, so a test of what the user can type has to use
        // key clicks.
        edit->setText(text);
    }
    // The click is handled before this returns, including any box it raises, so box expectations
    // are queued first.
    void Click(int id) { QTest::mouseClick(Dialog()->Control(id), Qt::LeftButton); }
    // The switch on, a tally row whose kelly-down depth is 1001.00 (tolerance 2.0) and a gamma
    // log of header (0, 1000.0) with depths 1000.2 and 1000.4.
    void WriteConnectionFolder() const
    {
        // Written as ordinary files so that the dialog, the tally and the gamma log go through
        // their normal loading.
        Write("Save/depth.ini", SequenceSettings(true).Write());
        depth::PipeTallyFile tally;
        tally.rows = {{u"1", u"9.5", u"991.00", u"1001.00"}};
        Write("Save/pipelist.ini", tally.Write());
        const std::vector<GammaDepthRecord> gamma = {GammaAt(1000.2f, 1), GammaAt(1000.4f, 2)};
        Write("Save/gmdepth.log", testenv::DepthLogBytes(testenv::HeaderBytes(0, 1000.0f), gamma));
    }
    Bytes Read(const char* relative) const { return testenv::ReadFileBytes(m_dir / relative); }
    void Write(const char* relative, const Bytes& bytes) const { testenv::WriteFileBytes(m_dir / relative, bytes); }

    std::filesystem::path m_dir = testenv::FreshDir("depth_sys_dlg");
    // The program uses paths such as "Save/depth.ini" relative to the current folder, so the test
    // folder is made current; m_dir is declared first because this member needs it.
    testenv::ScopedCurrentDir m_cwd{m_dir};
    testenv::ScopedScriptedPrompts m_prompts;
    platform::MessageTarget m_gamma;
    std::vector<float> m_corrections;
    Bytes m_gammaLogAtCorrection;
    std::unique_ptr<CMainFrame> m_frame;
};

// Follows the dialog from before it exists to its first save: creation by a layout, the state of
// every control, hiding without destroying, and Enter as "应用".
TEST_F(DepthSysDlgTest, TheFirstGammaLayoutMakesTheDialogWithEveryControl)
{
    Write("Save/depth.ini", SequenceSettings(false).Write());
    const Bytes settingsBefore = Read("Save/depth.ini");
    MakeFrame();

    // Before it exists the frame answers 0 and 0, and a reading has no route.
    EXPECT_EQ(m_frame->Shell().BitDepth(), 0.0f);
    EXPECT_EQ(m_frame->Shell().GetDrillState(), DrillStateNone);
    // A difference is checked, not an absolute count, so traffic from the frame's start does not
    // matter.
    const auto noRouteBefore = m_frame->Line().Router().Statistics().noRoute;
    Reading(10000, 5000);
    EXPECT_EQ(m_frame->Line().Router().Statistics().noRoute, noRouteBefore + 1);
    EXPECT_EQ(Read("Save/depth.ini"), settingsBefore);

    CDepthSysDlg* dialog = ShowGamma();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), QString());
    EXPECT_EQ(dialog->pos(), QPoint(100, 100));
    // Windows and controls are found by object names built from a kind and a number, such as
    // "edit1168"; renaming one breaks these lookups.
    EXPECT_EQ(dialog->objectName(), QStringLiteral("dialog311"));

    QStringList labels;
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        labels << label->text();
    for (const char* text : {"钻进状态", "泵压", "钻时", "视钩载(千牛)", "总钩载(千牛)", "视钻压(千牛)", "游车高(米)", "方入(米)",
                             "钻头距底(米)", "钻头深(米)", "井眼深(米)", "井深数据深度间隔(米)", "方钻杆长(米)",
                             "单根每米重(千牛/米)", "坐卡阈值(千牛)", "视钩载小于此值认定为【坐卡】", "井深数据时间间隔(秒)"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text;
    QStringList groups;
    for (const QGroupBox* box : dialog->findChildren<QGroupBox*>())
        groups << box->title();
    for (const char* g : {"状态", "钩载", "井深", "设置"})
        EXPECT_TRUE(groups.contains(QString::fromUtf8(g))) << g;
    struct Control {
        const char* name;
        const char* text;
    };
    const Control controls[] = {
        {"button1160", "开始采集"}, {"button1161", "绞车复位"}, {"button1113", "绞车反向"}, {"button1185", "绞车标定"},
        {"button1186", "钩载标定"}, {"button1188", "钻具表"},   {"button1187", "应用"},     {"button1167", "←"},
        {"button1171", "←"},       {"button1175", "←"},       {"button1178", "←"},       {"check1158", "强制钻进"},
        {"check1159", "强制非钻进"}, {"check1190", "复测"},
    };
    for (const Control& c : controls) {
        auto* button = dialog->findChild<QAbstractButton*>(QString::fromUtf8(c.name));
        ASSERT_NE(button, nullptr) << c.name;
        EXPECT_EQ(button->text(), QString::fromUtf8(c.text)) << c.name;
    }
    // findChild also filters by type, so a control with the right number but of another class
    // counts as missing.
    for (int id : {1157, 1162, 1189, 1164, 1165, 1166, 1168, 1169, 1170, 1172, 1173, 1174, 1176, 1177, 1179, 1180, 1181,
                   1182, 1183, 1184})
        EXPECT_NE(dialog->findChild<QLineEdit*>(QStringLiteral("edit%1").arg(id)), nullptr) << id;
    EXPECT_NE(dialog->findChild<QLabel*>(QStringLiteral("static1163")), nullptr);
    // The shown values take no typing ("钻时" among them); the "←" entries and the settings do.
    for (int id : {1157, 1162, 1189, 1164, 1165, 1166, 1169, 1170, 1173, 1174, 1177})
        EXPECT_TRUE(qobject_cast<QLineEdit*>(dialog->Control(id))->isReadOnly()) << id;
    for (int id : {1168, 1172, 1176, 1179, 1180, 1181, 1182, 1183, 1184})
        EXPECT_FALSE(qobject_cast<QLineEdit*>(dialog->Control(id))->isReadOnly()) << id;
    // Real key presses, because read-only blocks typing and not setText. The edit stays empty as
    // no rate has been measured yet.
    QTest::keyClicks(dialog->Control(ctl::kRateOfPenetration), QStringLiteral("12"));
    EXPECT_EQ(Text(ctl::kRateOfPenetration), QString());
    EXPECT_TRUE(dialog->Control(1185)->isEnabled());
    EXPECT_TRUE(dialog->Control(1186)->isEnabled());
    for (int id : {1157, 1162, 1189}) {
        EXPECT_EQ(QFontInfo(dialog->Control(id)->font()).family(), QStringLiteral("Liberation Sans")) << id;
        EXPECT_EQ(dialog->Control(id)->font().pixelSize(), 28) << id;
    }
    // The settings edits show the file's values; the tally exists, hidden, at the corner.
    EXPECT_EQ(Text(ctl::kKellyLength), QStringLiteral("10"));
    EXPECT_EQ(Text(ctl::kTimeInterval), QStringLiteral("1"));
    ASSERT_NE(dialog->PipeList(), nullptr);
    EXPECT_FALSE(dialog->PipeList()->isVisible());
    EXPECT_EQ(dialog->PipeList()->pos(), QPoint(0, 0));

    // Esc and the close box hide it; later layouts and resizes only show the same window.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    // Another layout brings back the hidden dialog, and comparing the pointers shows that no
    // second one was made.
    EXPECT_TRUE(m_frame->Shell().RunCommand(cmd::kShowResistivity));
    EXPECT_EQ(Dialog(), dialog);
    EXPECT_TRUE(dialog->isVisible());
    // Closing has to hide and not delete: the same pointer is used on the next line and for the
    // rest of the test.
    dialog->close();
    EXPECT_FALSE(dialog->isVisible());
    m_frame->Shell().Relayout();
    EXPECT_EQ(Dialog(), dialog);
    EXPECT_TRUE(dialog->isVisible());

    // Enter presses "应用".
    Type(ctl::kKellyLength, QStringLiteral("12"));
    // The key goes to the edit, so Enter has to travel from there to the dialog's default button.
    dialog->activateWindow();
    dialog->Control(ctl::kKellyLength)->setFocus();
    QTest::keyClick(dialog->Control(ctl::kKellyLength), Qt::Key_Return);
    EXPECT_EQ(dialog->Tracker().State().kellyLength, 12.0f);
    EXPECT_TRUE(dialog->isVisible());
    // "应用" writes nothing: the next reading does.
    EXPECT_EQ(Read("Save/depth.ini"), settingsBefore);
    Reading(10000, 5000);
    // Offset 28 holds the kelly length in the settings file.
    EXPECT_EQ(platform::LoadF32(Read("Save/depth.ini").data() + 28), 12.0f);
}

// Drills two steps, sets the slips, raises the block and picks up again. The tally correction
// falls due on leaving the slips, and all files, displays and the message are checked after that
// one reading.
TEST_F(DepthSysDlgTest, AConnectionCorrectsFromTheTallyAndTellsTheGammaViewInTheReading)
{
    WriteConnectionFolder();
    MakeFrame();
    CDepthSysDlg* dialog = ShowGamma();
    ASSERT_NE(dialog, nullptr);

    struct Step {
        int32_t count;
        uint16_t raw;
        const char* state;
        const char* bitDepth;
    };
    // A falling count means a deeper bit: 48 counts less add about 0.20 m. In the slips the bit
    // depth stays at 1000.41 while the count climbs from 9904 to 12208, because the pipe is held
    // and the block moves alone.
    const Step steps[] = {
        {10000, 5000, "钻进", "1000.00"}, {9952, 5000, "钻进", "1000.20"}, {9904, 5000, "钻进", "1000.41"},
        {9904, 3000, "坐卡", "1000.41"},  {12208, 3000, "坐卡", "1000.41"},
    };
    for (const Step& s : steps) {
        Reading(s.count, s.raw);
        EXPECT_EQ(Text(ctl::kDrillState), QString::fromUtf8(s.state)) << s.count;
        EXPECT_EQ(Text(ctl::kBitDepth), QString::fromUtf8(s.bitDepth)) << s.count;
    }
    // Nothing is sent while still in the slips, although the block has already been raised.
    EXPECT_TRUE(m_corrections.empty());
    EXPECT_EQ(Text(ctl::kEncoderCount), QStringLiteral("12208"));

    // Out of the slips 10.29 m higher: the tally row matches; the gamma view hears of it
    // once, with the log already stretched.
    Reading(12208, 5000);
    // The tally gives 1001.00 against a drilled depth of 1000.41. The gap of about 0.59 m is
    // within the tolerance of 2.0, so the row is accepted and that gap is what is sent.
    ASSERT_EQ(m_corrections.size(), 1u);
    EXPECT_EQ(depthtest::FloatBytes(m_corrections[0]), Hex("00 78 17 3F"));
    const Bytes gammaLog = Read("Save/gmdepth.log");
    EXPECT_EQ(m_gammaLogAtCorrection, gammaLog);
    // The header's first number has gone from 0 to 1, and its depth now has the same four bytes as
    // the hole depth at offset 44 of the settings file.
    EXPECT_EQ(Slice(gammaLog, 0, 8), Hex("01 00 00 00 00 40 7A 44"));
    EXPECT_EQ(Slice(gammaLog, 8 + 20, 4), Hex("59 1F 7A 44"));
    const Bytes depthLog = Read("Save/depth.log");
    EXPECT_EQ(Slice(depthLog, 0, 8), Hex("01 00 00 00 00 40 7A 44"));
    EXPECT_EQ(Slice(depthLog, 8, 4), Hex("10 0D 7A 44"));
    EXPECT_EQ(Slice(depthLog, 24, 4), Hex("FF 3F 7A 44"));
    const Bytes settings = Read("Save/depth.ini");
    EXPECT_EQ(Slice(settings, 32, 4), Hex("A4 B8 7C 44"));
    EXPECT_EQ(Slice(settings, 44, 4), Hex("00 40 7A 44"));
    EXPECT_EQ(settings[52], 1);
    EXPECT_EQ(Text(ctl::kHoleDepth), QStringLiteral("1001.00"));
    EXPECT_EQ(dialog->PipeList()->CurrentRow(), -1);  // 1001.00 is past the only row's joint

    // The frame answers with the dialog's bit depth and state.
    EXPECT_EQ(m_frame->Shell().BitDepth(), dialog->Tracker().State().bitDepth);
    EXPECT_EQ(m_frame->Shell().GetDrillState(), DrillStateDrilling);
}

// The same connection with a real gamma view, to show when it reloads: the table inside the
// reading, the curve afterwards through the event queue.
TEST_F(DepthSysDlgTest, TheGammaViewReloadsTheStretchedLogOnceAndPostsItsCurveAgain)
{
    WriteConnectionFolder();

    m_frame = std::make_unique<CMainFrame>();
    platform::MessageTarget dial;
    int curves = 0;
    dial.MapMessage(messages::WM_GM_DATA_READY, [&](const messages::GammaCurveSnapshot&, const platform::Message&) {
        ++curves;
        return intptr_t{1};
    });
    auto* view = new CGammaView(*m_frame, m_frame.get());
    FrameShell::DisplayPanes panes;
    panes.gammaView = view;
    panes.gammaTarget = &view->Target();
    panes.dialTarget = &dial;
    m_frame->Shell().SetDisplayPanes(panes);
    InstallDepthServices(*m_frame);
    ASSERT_NE(ShowGamma(), nullptr);
    // The two records came from the gamma log on disk, so the view has loaded it before any
    // reading.
    ASSERT_EQ(view->RowCount(), 2);
    for (const auto& [count, raw] : std::vector<std::pair<int32_t, uint16_t>>{
             {10000, 5000}, {9952, 5000}, {9904, 5000}, {9904, 3000}, {12208, 3000}})
        Reading(count, raw);
    // Curves posted during the run-up are delivered and then forgotten, so the count below belongs
    // to the correction alone.
    Drain();
    curves = 0;

    // No Drain follows before the cells are read, so the reload has to happen inside this call.
    // Depths are scaled about 1000.0 so that 1000.41 lands on 1001.00: 0.2 m grows to about 0.49
    // and 0.4 m to about 0.98.
    Reading(12208, 5000);
    // Within the reading: the view already lists the stretched depths.
    QStringList cells;
    for (int row = 0; row < view->RowCount(); ++row)
        for (int column = 0; column < displays::kGammaColumnCount; ++column)
            cells << view->CellText(row, column);
    EXPECT_TRUE(cells.contains(QStringLiteral("1000.49"))) << cells.join('|').toStdString();
    EXPECT_TRUE(cells.contains(QStringLiteral("1000.98"))) << cells.join('|').toStdString();
    Drain();
    // Exactly one: a second post would mean that the log was loaded or drawn twice for a single
    // correction.
    EXPECT_EQ(curves, 1);
}

// Entries are checked one at a time as they are set, while "应用" checks all of its edits before
// changing any state.
TEST_F(DepthSysDlgTest, EntriesTakeOnlyAWholeNumberAndApplyTakesAllOrNothing)
{
    Write("Save/depth.ini", SequenceSettings(false).Write());
    Write("Save/depth.log", testenv::HeaderBytes(0, 1000.0f));
    Write("Save/gmdepth.log", testenv::HeaderBytes(0, 1000.0f));
    MakeFrame();
    CDepthSysDlg* dialog = ShowGamma();
    ASSERT_NE(dialog, nullptr);

    // A refused entry stays in its edit under the box; the depth, its display and the logs'
    // header depth keep what the last taken entry gave.
    struct Entry {
        const char* typed;
        const char* refusal;  // nullptr: taken
        float hole;
    };
    // The list is worked through in order, and refused rows repeat the last taken depth. 1e39 fits
    // a double but not a float and 1e400 fits neither, and both get the range text. Blanks around
    // a number are accepted.
    const Entry entries[] = {
        {"1005", nullptr, 1005.0f},          {"", kNotANumberText, 1005.0f},
        {"abc", kNotANumberText, 1005.0f},   {"nan", kNotANumberText, 1005.0f},
        {"12abc", kNotANumberText, 1005.0f}, {"1,5", kNotANumberText, 1005.0f},
        {"1e39", depth::kOutOfRangeText, 1005.0f}, {"1e400", depth::kOutOfRangeText, 1005.0f},
        {" 12 ", nullptr, 12.0f},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.typed);
        // Taken before the click, because a refused entry must leave the shown depth exactly as it
        // was.
        const QString before = Text(ctl::kHoleDepth);
        if (e.refusal)
            m_prompts->ExpectBox([&e](const platform::MessageBoxRequest& r) {
                EXPECT_EQ(r.text, e.refusal);
                return BoxResult::Ok;
            });
        Type(ctl::kHoleDepthEntry, QString::fromUtf8(e.typed));
        Click(CDepthSysDlg::kSetHoleDepth);
        EXPECT_EQ(dialog->Tracker().State().holeDepth, e.hole);
        // A taken entry is shown as typed, so " 12 " keeps its blanks on display while the state
        // holds 12.
        EXPECT_EQ(Text(ctl::kHoleDepth), e.refusal ? before : QString::fromUtf8(e.typed));
        EXPECT_EQ(Text(ctl::kHoleDepthEntry), e.refusal ? QString::fromUtf8(e.typed) : QString());
        // The headers of both logs change with the entry at once; the settings file waits for a
        // later save.
        for (const char* log : {"Save/depth.log", "Save/gmdepth.log"})
            EXPECT_EQ(depthtest::Slice(Read(log), 4, 4), depthtest::FloatBytes(e.hole)) << log;
    }
    // The header's first number is still 0: an entry by hand changes the depth without setting it,
    // whereas the tally correction turns it to 1.
    EXPECT_EQ(Slice(Read("Save/depth.log"), 0, 8), Hex("00 00 00 00 00 00 40 41"));

    // "应用": each bad edit is refused with its text, the focus on it, nothing applied.
    struct Bad {
        int id;
        const char* typed;
        const char* text;
    };
    // The time interval has to be a whole number from 1 up, so 0, 1.5 and plain text all get the
    // range text; a bad kelly length gets the text for a non-number.
    const Bad bad[] = {
        {ctl::kTimeInterval, "0", depth::kTimeIntervalRangeText},
        {ctl::kTimeInterval, "1.5", depth::kTimeIntervalRangeText},
        {ctl::kTimeInterval, "abc", depth::kTimeIntervalRangeText},
        {ctl::kKellyLength, "abc", kNotANumberText},
    };
    EXPECT_EQ(std::string(depth::kTimeIntervalRangeText), "请输入一个在 1 和 2147483647 之间的整数。");
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.typed);
        // Both edits are put back to good values first, so each round has one fault and the
        // expected box belongs to it.
        Type(ctl::kTimeInterval, QStringLiteral("1"));
        Type(ctl::kKellyLength, QStringLiteral("10"));
        Type(b.id, QString::fromUtf8(b.typed));
        m_prompts->ExpectBox([&](const platform::MessageBoxRequest& r) {
            EXPECT_EQ(r.text, b.text);
            return BoxResult::Ok;
        });
        Click(CDepthSysDlg::kApply);
        EXPECT_EQ(dialog->Tracker().State().timeInterval, 1);
        EXPECT_EQ(dialog->Tracker().State().kellyLength, 10.0f);
        // Focus is required if the dialog is the active window; a test platform without window
        // activation passes as well.
        EXPECT_EQ(QApplication::focusWidget() == dialog->Control(b.id) || !dialog->isActiveWindow(), true);
    }
    Type(ctl::kKellyLength, QStringLiteral("12"));
    Type(ctl::kTimeInterval, QStringLiteral("1"));
    Click(CDepthSysDlg::kApply);
    EXPECT_EQ(dialog->Tracker().State().kellyLength, 12.0f);

    // A new time interval while acquiring restarts timer 2 with it.
    Click(CDepthSysDlg::kStartStop);
    EXPECT_TRUE(dialog->Acquiring());
    EXPECT_EQ(Text(CDepthSysDlg::kStartStop), QString::fromUtf8("停止采集"));
    // The interval is kept in seconds and the timer runs in milliseconds.
    EXPECT_EQ(dialog->TimeLogPeriodMs(), 1000);
    Type(ctl::kTimeInterval, QStringLiteral("2"));
    Click(CDepthSysDlg::kApply);
    EXPECT_EQ(dialog->TimeLogPeriodMs(), 2000);
    EXPECT_TRUE(dialog->Target()->IsTimerActive(CDepthSysDlg::kTimeLogTimer));
    // The largest interval is capped at what a Qt timer takes.
    Type(ctl::kTimeInterval, QStringLiteral("2147483647"));
    Click(CDepthSysDlg::kApply);
    // 2147483647 s × 1000 does not fit an int, so the period stays at the largest int, about 24.8
    // days, and does not wrap to a negative or short one.
    EXPECT_EQ(dialog->TimeLogPeriodMs(), 2147483647);
    Click(CDepthSysDlg::kStartStop);
    EXPECT_FALSE(dialog->Acquiring());
    for (int timer : {1, 2, 3})
        EXPECT_FALSE(dialog->Target()->IsTimerActive(timer)) << timer;
}

// Timer handlers are called directly and the clock is a plain variable, so the test needs no
// waiting and its results do not depend on the machine's speed.
TEST_F(DepthSysDlgTest, TimersPollLogAndTimeTheDrilling)
{
    Write("Save/depth.ini", SequenceSettings(false).Write());
    MakeFrame();
    CDepthSysDlg* dialog = ShowGamma();
    ASSERT_NE(dialog, nullptr);
    int seconds = 0;
    // The clock reads seconds by reference, so assigning to that variable moves the dialog's time.
    dialog->SetClock([&] { return depthtest::TestClock(seconds); });
    // Places the bit first; without a reading a time-log tick writes no record.
    Reading(10000, 5000);

    // Timer 2: one depth-time record of 20 bytes per tick, after the 8-byte header.
    dialog->OnTimer(CDepthSysDlg::kTimeLogTimer);
    dialog->OnTimer(CDepthSysDlg::kTimeLogTimer);
    EXPECT_EQ(Read("Save/depth2.log").size(), 8u + 2 * 20);

    // Timer 3: 0.2 m in 60 s is 5 minutes a metre.
    dialog->OnTimer(CDepthSysDlg::kRateTimer);
    Reading(9952, 5000);
    seconds = 60;
    dialog->OnTimer(CDepthSysDlg::kRateTimer);
    EXPECT_EQ(Text(ctl::kRateOfPenetration), QStringLiteral("5.00 min/m"));

    // WM_DATA_UPDATE: the block maximum with "%0.2f", whatever LPARAM holds.
    EXPECT_EQ(dialog->Target()->SendMessage(messages::WM_DATA_UPDATE, 0, 7, 1.234f), 1);
    EXPECT_EQ(Text(ctl::kPumpPressure), QStringLiteral("1.23"));
}

// At the start of a run the log timer can fire before the unit has answered. Such a tick is
// skipped, so no record with a made-up bit depth gets into the log.
TEST_F(DepthSysDlgTest, ADepthRunsFirstTimeRecordWaitsForTheReadingThatPlacesTheBit)
{
    // Hole depth 1000 from the file; the bit is nowhere until the unit answers.
    Write("Save/depth.ini", SequenceSettings(false).Write());
    MakeFrame();
    CDepthSysDlg* dialog = ShowGamma();
    ASSERT_NE(dialog, nullptr);
    platform::ManualTimers clock;
    // Installed before the start click so that the timers of the run are created on the manual
    // clock.
    dialog->Target()->UseTimers(&clock);
    Click(CDepthSysDlg::kStartStop);

    // The first second: the poll goes out and the log's tick comes before any answer.
    clock.Advance(CDepthSysDlg::kPollMs);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "Save/depth2.log"));

    Reading(9952, 5000);
    const float bit = dialog->BitDepth();
    // The very first reading already gives 1000.2042, so the bit's place follows from the count
    // itself and not from a change since an earlier reading.
    EXPECT_EQ(depthtest::Four(bit), "1000.2042");
    clock.Advance(CDepthSysDlg::kPollMs);
    const Bytes log = Read("Save/depth2.log");
    // One record, not two: the skipped tick is not made up for later.
    ASSERT_EQ(log.size(), 8u + 20);
    EXPECT_EQ(Slice(log, 8 + 12, 4), depthtest::FloatBytes(dialog->Tracker().State().holeDepth));
    EXPECT_EQ(Slice(log, 8 + 16, 4), depthtest::FloatBytes(bit));
    // Ends the timers while the local clock they run on still exists.
    Click(CDepthSysDlg::kStartStop);
}

// Covers the life of a job without a file: defaults at first, a file created by the first reading,
// then reloads that find a file and find none.
TEST_F(DepthSysDlgTest, WithoutASettingsFileTheDialogStartsFromTheDefaults)
{
    // A new job deleted "Save/depth.ini": the dialog made afterwards stands at hole depth 1000.
    MakeFrame();
    CDepthSysDlg* dialog = ShowGamma();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Tracker().State().holeDepth, 1000.0f);
    EXPECT_EQ(Text(ctl::kSlipsThreshold), QStringLiteral("160"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "Save/depth.ini"));

    // Coefficients applied meanwhile (the coefficients dialog found no file) are written by the
    // next reading.
    GammaCoefficients coefficients = kDefaultGammaCoefficients;
    coefficients.gammaZeroLength = 7.0f;
    // Given to the job and not to the dialog, so the save has to fetch them from there;
    // gammaZeroLength lands at offset 61.
    m_frame->Job().SetCoefficients(coefficients);
    Reading(10000, 5000);
    const Bytes written = Read("Save/depth.ini");
    ASSERT_EQ(written.size(), 81u);
    EXPECT_EQ(platform::LoadF32(written.data() + 61), 7.0f);

    // The frame's new-job call reloads it: a file written meanwhile is taken, a missing one
    // gives the defaults again.
    depth::DepthSettings settings = SequenceSettings(false);
    settings.holeDepth = 1500.0f;
    Write("Save/depth.ini", settings.Write());
    dialog->LoadDepthSettings();
    EXPECT_EQ(dialog->Tracker().State().holeDepth, 1500.0f);
    std::filesystem::remove(m_dir / "Save/depth.ini");
    dialog->LoadDepthSettings();
    // Back to 1000 and not left at 1500: a missing file resets the state, so depths of the
    // previous job do not carry over.
    EXPECT_EQ(dialog->Tracker().State().holeDepth, 1000.0f);
}

TEST_F(DepthSysDlgTest, ClosingTheProgramDestroysTheTallyThenSavesTheSettings)
{
    Write("Save/depth.ini", SequenceSettings(false).Write());
    MakeFrame();
    CDepthSysDlg* dialog = ShowGamma();
    ASSERT_NE(dialog, nullptr);
    // A QPointer turns null when its object is destroyed, so the test can check for this without
    // touching freed memory.
    QPointer<CPipeListDlg> tally = dialog->PipeList();
    Type(ctl::kHoleDepthEntry, QStringLiteral("1234"));
    Click(CDepthSysDlg::kSetHoleDepth);
    // Offset 44 still holds the old hole depth, since the entry changed the state and the log
    // headers. If shutdown did not save, 1234 would be lost.
    EXPECT_EQ(platform::LoadF32(Read("Save/depth.ini").data() + 44), 1000.0f);
    m_frame->Shutdown();
    EXPECT_TRUE(tally.isNull());
    // The dialog is gone with the shutdown, so the raw pointer must not be used from here on.
    EXPECT_EQ(m_frame->Shell().GetDepthDialog(), nullptr);
    EXPECT_EQ(platform::LoadF32(Read("Save/depth.ini").data() + 44), 1234.0f);
}

// The hold on saving as the user meets it: one box on the failed reload, then silent readings, and
// the file rewritten after "应用".
TEST_F(DepthSysDlgTest, AnUnreadableSettingsFileIsSaidOnceAndKeptUntilApply)
{
    Write("Save/depth.ini", SequenceSettings(false).Write());
    const Bytes before = Read("Save/depth.ini");
    MakeFrame();
    CDepthSysDlg* dialog = ShowGamma();
    ASSERT_NE(dialog, nullptr);
    // Counted after the dialog is up, so later checks measure just the boxes that the failed
    // reload and the readings add.
    const std::size_t boxesBefore = m_prompts->Boxes().size();

    // The frame's reload (a new job's) meets a read error.
    dialog->Tracker().SetSettingsReader(depthtest::FailingRead(EIO));
    m_prompts->ExpectBox([](const platform::MessageBoxRequest& r) {
        EXPECT_EQ(r.text, depth::SettingsUnreadText("Save/depth.ini", "cannot read Save/depth.ini: Input/output error"));
        return BoxResult::Ok;
    });
    dialog->LoadDepthSettings();

    // Ten readings drill on, show and log, and leave the file as it was, without a box.
    for (int i = 1; i <= 10; ++i) {
        Reading(10000 - 48 * i, 5000);
        Drain();
    }
    EXPECT_EQ(Text(ctl::kEncoderCount), QStringLiteral("9520"));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "Save/depth.log"));
    EXPECT_EQ(Read("Save/depth.ini"), before);
    EXPECT_EQ(m_prompts->Boxes().size(), boxesBefore + 1);

    // "应用" on purpose: the next reading writes what was applied.
    Type(ctl::kKellyLength, QStringLiteral("12.5"));
    Click(CDepthSysDlg::kApply);
    Reading(9520, 5000);
    Drain();
    const Bytes after = Read("Save/depth.ini");
    // The old file could not be read back, so its content is replaced in full by the tracker's
    // values, the hole depth among them.
    ASSERT_EQ(after.size(), 81u);
    EXPECT_EQ(platform::LoadF32(after.data() + 28), 12.5f);
    EXPECT_EQ(platform::LoadF32(after.data() + 44), dialog->Tracker().State().holeDepth);
    EXPECT_EQ(m_prompts->Boxes().size(), boxesBefore + 1);
}

// Readings keep arriving while a box is open, because the box runs inside the handling of an
// earlier one. Repeats of the same text have to be suppressed, or the boxes would pile up.
TEST_F(DepthSysDlgTest, WithEveryWriteFailingOneBoxStaysOpenAndTheOldSettingsAreWhole)
{
    Write("Save/depth.ini", SequenceSettings(false).Write());
    const Bytes before = Read("Save/depth.ini");
    MakeFrame();
    CDepthSysDlg* dialog = ShowGamma();
    ASSERT_NE(dialog, nullptr);
    int nested = 0;
    {
        // With a limit of 0 no write can add bytes to a file, so each save fails until the end of
        // this block.
        testenv::ScopedFileSizeLimit limit(0);
        // The first reading's box stays open while three more readings arrive.
        m_prompts->ExpectBox([&](const platform::MessageBoxRequest& r) {
            EXPECT_EQ(r.text, depth::kSettingsFailureText);
            // These readings enter the dialog again from inside the first one's box. Each fails to
            // save too, and its text is counted as suppressed instead of shown.
            for (int i = 0; i < 3; ++i) {
                Reading(10000, 5000);
                Drain();
                ++nested;
            }
            return BoxResult::Ok;
        });
        m_prompts->ExpectBox(BoxResult::Ok);  // the writer's error
        Reading(10000, 5000);
        Drain();
        Drain();
    }
    EXPECT_EQ(nested, 3);
    // A failed save leaves the previous file complete, not emptied or half written.
    EXPECT_EQ(Read("Save/depth.ini"), before);
    // At least 3, one for each nested reading; the counter belongs to the text and may include
    // more.
    EXPECT_GE(platform::SuppressedCount(depth::kSettingsFailureText), 3);
    // The display is updated even though saving failed.
    EXPECT_EQ(Text(ctl::kEncoderCount), QStringLiteral("10000"));
}

}  // namespace
