// The decoded-value list in the whole program road: the simulated rig on a pseudo-terminal
// transmits a survey and a gamma/resistivity sequence, the frame decodes them, and the list
// shows, records and hands them on to a fake Wits, the database and the record views (stand-ins
// first, then the program's own panes with their logs and the decode record dialog).

#include "list_road.h"

namespace {

using namespace listroad;

// One acquisition is followed through each of its outlets in turn: rows, decode log, posted
// records, Wits frames and database. The later sections build on the same history, so a wrong
// value early on shows up in several of them.
TEST_F(ListRoad, ValuesFromTheRigAreListedRecordedAndHandedOn)
{
    // The two endpoints take the places of the gamma and resistivity views and keep what the list
    // posts, so the payloads can be compared byte for byte.
    Endpoint gamma(messages::WM_GAMMA_RECORD);
    Endpoint res(messages::WM_RES_RECORD);
    // The answer is queued before the frame exists, so that it is ready whenever startup asks.
    m_prompts->ExpectBox(platform::BoxResult::Yes);  // resume the job
    CMainFrame frame;
    auto* view = new CDataListView(frame);
    // The converter must be in place before acquisition starts, because the RS_RT value is
    // converted as it arrives.
    view->SetLwdConverter(StandInLwd);
    FrameShell::DisplayPanes panes;
    panes.dataListView = view;
    panes.dataListTarget = &view->Target();
    panes.gammaTarget = &gamma.target;
    panes.resTarget = &res.target;
    // The frame drives the list through these two callbacks. They hold the bare view pointer, so
    // the view has to outlive their use by the shell.
    panes.setDisplayMode = [view](int mode) { view->SetDisplayMode(mode); };
    panes.showHistory = [view] { view->OnTabChange(); };
    frame.Shell().SetDisplayPanes(panes);
    frame.resize(1024, 768);
    frame.show();
    const std::vector<displays::ListRowTexts> rows = Acquire(frame, *view);
    // A fatal assertion inside Acquire leaves that helper only, so the test has to stop itself
    // here before it reads the rows.
    ASSERT_FALSE(HasFatalFailure());

    // ---- The rows
    ASSERT_EQ(rows.size(), 4u);
    // The raw nibbles 3 and 10 join to 3 * 16 + 10 = 0x3A. The expected text is computed with the
    // same converter the view was given.
    const std::string rs = platform::FormatC("%.2f", StandInLwd(0x3A, "RS_RT"));
    // For the inclination the precision column carries the test depth instead of a tolerance, and
    // for RS_RT it carries the raw value in hex.
    const std::vector<std::array<std::string, 3>> want = {
        {"井斜", "90.00", "5780.00m"}, {"方位", "90.0", "±0.00"}, {"Gamma", "125.0", "±0.12"}, {"RS_RT", rs, "0x3A"}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].name, want[i][0]);
        EXPECT_EQ(rows[i].value, want[i][1]);
        EXPECT_EQ(rows[i].precision, want[i][2]);
        // No fixed clock is set on this view, so the time is checked for its form and not for a
        // value.
        EXPECT_TRUE(IsListTime(rows[i].time)) << rows[i].time;
    }

    // ---- Save/decode.log
    const Bytes log = testenv::ReadFileBytes("Save/decode.log");
    // Four records of 44 bytes each.
    ASSERT_EQ(log.size(), 176u);
    // Offset 8 of a record holds the code, here 16 for the inclination. The floats before it are
    // little-endian: 00 00 B4 42 is 90.0 and 00 A0 B4 45 is 5780.0, the depth that replaced the
    // resolution.
    EXPECT_EQ(log[8], 0x10);
    EXPECT_EQ(Bytes(log.begin(), log.begin() + 4), (Bytes{0x00, 0x00, 0xB4, 0x42}));
    EXPECT_EQ(Bytes(log.begin() + 4, log.begin() + 8), (Bytes{0x00, 0xA0, 0xB4, 0x45}));
    EXPECT_EQ(_uPulseCode::Read(log.data()).flags, 0x01);
    // 88 is the start of the third record, the gamma value with code 50; its first four bytes are
    // 125.0.
    EXPECT_EQ(log[88 + 8], 0x32);
    EXPECT_EQ(Bytes(log.begin() + 88, log.begin() + 92), (Bytes{0x00, 0x00, 0xFA, 0x42}));
    // The fourth record starts at 3 * 44 = 132 and keeps the nibbles unjoined, as they were
    // received.
    const _uPulseCode rsRecord = _uPulseCode::Read(log.data() + 132);
    EXPECT_EQ(rsRecord.raw[0], 3);
    EXPECT_EQ(rsRecord.raw[1], 10);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(_uPulseCode::Read(log.data() + 44 * i), view->History()[i]) << i;

    // ---- Golden records
    const float d0 = displays::kDepthTestStart;
    // Each value that takes a test depth moves it on by one step: inclination uses d0, azimuth the
    // next one and gamma the one after that.
    const float gammaDepth = NextDepth(NextDepth(d0));
    // The expected records are derived from the view's history. No depth dialog is installed in
    // this test, so the drilling state is none.
    const Expected expected = ExpectedRecords(view->History(), DrillStateNone);
    const GammaDepthRecord& g = expected.gamma;
    const ResDepthRecord& r50 = expected.res50;
    const ResDepthRecord& r213 = expected.res213;

    // The gamma value reaches both views, which is why the resistivity endpoint holds two records,
    // for 50 and 213, and the gamma endpoint one.
    ASSERT_EQ(gamma.received.size(), 1u);
    // The pointer form of any_cast gives null for another payload type, so this check has to come
    // before the payload is dereferenced below.
    ASSERT_NE(std::any_cast<GammaDepthRecord>(&gamma.received[0].payload), nullptr);
    EXPECT_EQ(gamma.received[0].lParam, 50);
    EXPECT_EQ(Golden(*std::any_cast<GammaDepthRecord>(&gamma.received[0].payload)), Golden(g));
    ASSERT_EQ(res.received.size(), 2u);
    ASSERT_NE(std::any_cast<ResDepthRecord>(&res.received[0].payload), nullptr);
    ASSERT_NE(std::any_cast<ResDepthRecord>(&res.received[1].payload), nullptr);
    EXPECT_EQ(res.received[0].lParam, 50);
    EXPECT_EQ(Golden(*std::any_cast<ResDepthRecord>(&res.received[0].payload)), Golden(r50));
    EXPECT_EQ(res.received[1].lParam, 213);
    EXPECT_EQ(Golden(*std::any_cast<ResDepthRecord>(&res.received[1].payload)), Golden(r213));

    // ---- Wits
    ASSERT_TRUE(WaitFor([&] { return m_wits.Frames().size() >= 6; }, 10000));
    // The extra wait gives a surplus frame time to arrive; without it the exact count would be
    // taken as soon as the sixth one is there.
    QTest::qWait(200);
    const auto frames = m_wits.Frames();
    ASSERT_EQ(frames.size(), 6u);
    // Every survey value is preceded by its depth under number 15, then follows under its own
    // code, 16 or 17.
    const std::pair<float, int32_t> posts[] = {{d0, 15}, {90.0f, 16}, {NextDepth(d0), 15}, {90.0f, 17}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].kind, platform::link_wire::kKindPost);
        EXPECT_EQ(frames[i].msg, kSurveyValueMsg);
        // The message parameter carries the bits of the float, not a number converted to an
        // integer.
        EXPECT_EQ(std::bit_cast<float>(frames[i].wParam), posts[i].first);
        EXPECT_EQ(frames[i].lParam, posts[i].second);
    }
    // The two whole records travel as copy data, with the code in dwData and a kind in wParam, 0
    // for gamma and 2 for resistivity. The resistivity record of code 50 is not among the six
    // frames.
    EXPECT_EQ(frames[4].kind, platform::link_wire::kKindCopyData);
    EXPECT_EQ(frames[4].dwData, 50u);
    EXPECT_EQ(frames[4].wParam, 0u);
    EXPECT_EQ(frames[4].data, Golden(g));
    EXPECT_EQ(frames[5].dwData, 213u);
    EXPECT_EQ(frames[5].wParam, 2u);
    EXPECT_EQ(frames[5].data, Golden(r213));

    // ---- The database
    const std::string stamp = platform::FormatDateTime(g.time, "%Y-%m-%d %H:%M:%S");
    const auto gammaRows = DatabaseRows("SELECT Time, Depth, API, Validate FROM Gamma");
    ASSERT_EQ(gammaRows.size(), 1u);
    EXPECT_EQ(gammaRows[0][0], stamp);
    // The depth starts as a float and comes back as text, so it is compared with a tolerance; 125
    // is exact in both.
    EXPECT_NEAR(std::stod(gammaRows[0][1]), gammaDepth, 1e-3);
    EXPECT_EQ(std::stod(gammaRows[0][2]), 125.0);
    // Validate 0 marks the row the list writes itself. With the program's gamma view attached a
    // second row with 1 appears, as the next test shows.
    EXPECT_EQ(gammaRows[0][3], "0");
    const auto tarvelRows = DatabaseRows("SELECT Time, MD, GR FROM TarvelData");
    ASSERT_EQ(tarvelRows.size(), 1u);
    EXPECT_EQ(tarvelRows[0][0], stamp);
    EXPECT_NEAR(std::stod(tarvelRows[0][1]), gammaDepth, 1e-3);
    EXPECT_EQ(std::stod(tarvelRows[0][2]), 125.0);
    frame.close();
}

// Here the real panes take the records instead of endpoints, so the checks move to what each pane
// stores and shows: its logs, its row count, the dashboard and the decode record dialog.
TEST_F(ListRoad, TheProgramsPanesLogShowAndListWhatTheListHandsOn)
{
    m_prompts->ExpectBox(platform::BoxResult::Yes);  // resume the job
    CMainFrame frame;
    // The depth dialog as the frame sees it: a drilling rig at bit depth 0.
    frame.Shell().SetDepthDialogFactory(
        [](CMainFrame&) { return std::make_unique<testenv::StandInDepthDialog>(0.0f, DrillStateDrilling); });
    const PelorinDisplays panes = InstallDisplays(frame);
    panes.list->SetLwdConverter(StandInLwd);
    frame.resize(1024, 768);
    frame.show();
    // Startup has to be over before the layouts are switched and acquisition begins.
    ASSERT_TRUE(WaitFor([&] { return frame.Job().StartupDone(); }, 10000));
    // The depth dialog comes with the first gamma layout.
    frame.Shell().OnShowGamma();
    // Going back to the dial layout keeps the depth dialog, whose drilling state the next line
    // reads through the shell.
    frame.Shell().OnShowDial();
    ASSERT_EQ(frame.Shell().GetDrillState(), DrillStateDrilling);
    // -1 is also the dashboard's reset value, so a callback that never ran would fail the checks
    // for 90 below.
    float inclination = -1.0f, azimuth = -1.0f;
    // The callback reads the dashboard while acquisition is still on; once Acquire returns, the
    // stop has already reset it.
    Acquire(frame, *panes.list, [&] {
        inclination = panes.dial->Dashboard().inclination;
        azimuth = panes.dial->Dashboard().azimuth;
        testenv::SaveScreenshot(frame, "pelorin_acquiring");
    });
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<_uPulseCode> history = panes.list->History();
    const Expected expected = ExpectedRecords(history, DrillStateDrilling);

    // ---- The gamma view kept the code-50 record: the logs hold exactly what was posted.
    const Bytes header = testenv::HeaderBytes(0, expected.gamma.depth);
    EXPECT_EQ(testenv::ReadFileBytes("Save/gmdepth.log"), testenv::DepthLogBytes(header, std::vector{expected.gamma}));
    // The second gamma log has the same layout, an 8-byte header and one record, and is checked by
    // its size.
    EXPECT_EQ(testenv::ReadFileBytes("Save/gmdepth_cz.log").size(), 8u + GammaDepthRecord::kSize);
    EXPECT_EQ(panes.gamma->RowCount(), 1);
    // Both rows hold the same API value, so sorting by Validate is what makes their order certain.
    const auto gammaRows = DatabaseRows("SELECT API, Validate FROM Gamma ORDER BY Validate");
    ASSERT_EQ(gammaRows.size(), 2u);  // the list's own row and the gamma view's
    EXPECT_EQ(gammaRows[0], (std::vector<std::string>{"125.0", "0"}));
    EXPECT_EQ(gammaRows[1], (std::vector<std::string>{"125.0", "1"}));

    // ---- The resistivity view kept both records, in both logs.
    const Bytes resLog = testenv::DepthLogBytes(header, std::vector{expected.res50, expected.res213});
    EXPECT_EQ(testenv::ReadFileBytes("Save/resDepth.log"), resLog);
    EXPECT_EQ(testenv::ReadFileBytes("Save/resDepth_cz.log"), resLog);
    EXPECT_EQ(panes.res->RowCount(), 2);

    // ---- The dashboard showed the survey until the stop reset it.
    EXPECT_EQ(inclination, 90.0f);
    EXPECT_EQ(azimuth, 90.0f);
    EXPECT_EQ(panes.dial->Dashboard().inclination, -1.0f);

    // ---- The decode record dialog lists the values in arrival order, at every showing, and
    // exports them.
    CCodeLogDlg* dlg = FindCodeLogDialog(frame);
    ASSERT_NE(dlg, nullptr);
    dlg->SetConverter(StandInLwd);
    std::vector<std::vector<std::string>> shown;
    // Initialising the dialog a second time must replace its rows, not append to them: the count
    // stays 4 instead of growing to 8.
    for (int showing = 0; showing < 2; ++showing) {
        dlg->OnInitDialog();
        dlg->show();
        ASSERT_EQ(dlg->Model().rowCount(), 4);
        std::vector<std::vector<std::string>> rows;
        for (int r = 0; r < 4; ++r) {
            rows.emplace_back();
            for (int c = 0; c < 6; ++c)
                rows.back().push_back(dlg->Model().Text(r, c));
        }
        if (showing == 0)
            shown = rows;
        else
            EXPECT_EQ(rows, shown);
        // After the second showing the dialog stays open, because the export runs from it.
        if (showing == 0)
            dlg->hide();
    }
    EXPECT_EQ(shown[0][1], "井斜");
    EXPECT_EQ(shown[0][2], "90.00");
    EXPECT_EQ(shown[0][5], "测斜数据");
    EXPECT_EQ(shown[2][2], "125.00");

    const fs::path book = m_dir / "decoded.xlsx";
    // The export first asks for a file and then reports the result, so the two answers are queued
    // in that order.
    m_prompts->ExpectFile(book.string());
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    dlg->ExportExcel();
    ASSERT_FALSE(m_prompts->Boxes().empty());
    EXPECT_EQ(m_prompts->Boxes().back().request.text, "保存成功");
    dlg->hide();
    CExcel excel;
    ASSERT_TRUE(excel.Open(book.string()));
    // One heading row and four values.
    ASSERT_EQ(excel.GetRowCount("解码记录"), 5);
    for (int r = 0; r < 4; ++r) {
        std::vector<std::string> values;
        // Row 0 holds the headings, so row r of the dialog is row r + 1 of the sheet.
        ASSERT_TRUE(excel.ReadRow("解码记录", values, r + 1));
        // An empty name cell is expected as "0" in the workbook; other names are written as shown.
        EXPECT_EQ(values[1], shown[static_cast<std::size_t>(r)][1].empty() ? "0" : shown[static_cast<std::size_t>(r)][1]) << r;
        EXPECT_EQ(values[2], shown[static_cast<std::size_t>(r)][2]) << r;
    }
    excel.Close();
    frame.close();
}

}  // namespace
