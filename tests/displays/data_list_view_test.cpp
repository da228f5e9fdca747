// The decoded-value list pane as the frame drives it: rows and texts, posts to the record views
// (each a copy of its own value), the decode record file, the survey list, the tab rebuild and the
// handling of values that arrive while a box of the current one is open.

#include "displays/data_list_view.h"

#include "data_list_view_fixture.h"

using namespace datalistviewtest;

namespace {

// ---- The pane

TEST_F(DataListViewTest, PaneHoldsTheTabStripAndBothListsWithTheirColumnsAndFont)
{
    // The controls are found by their object names, which are numbers written as text.
    auto* tabs = m_view->findChild<QTabBar*>(QStringLiteral("7779"));
    auto* list = m_view->findChild<QTableView*>(QStringLiteral("7780"));
    auto* survey = m_view->findChild<QTableView*>(QStringLiteral("7781"));
    ASSERT_TRUE(tabs && list && survey);
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("解码数据"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("测斜数据"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Gamma"));
    EXPECT_EQ(tabs->tabText(3), QStringLiteral("近钻头"));
    EXPECT_EQ(tabs->currentIndex(), 0);

    const QStringList headings{"参数", "解码值", "解码精度", "时间"};
    const int widths[] = {90, 90, 80, 150};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(list->model()->headerData(c, Qt::Horizontal).toString(), headings[c]);
        EXPECT_EQ(list->columnWidth(c), widths[c]);
    }
    EXPECT_EQ(survey->model()->rowCount(), 21);
    EXPECT_EQ(survey->model()->data(survey->model()->index(0, 1)).toString(), QStringLiteral("井斜"));
    EXPECT_EQ(survey->model()->data(survey->model()->index(20, 1)).toString(), QStringLiteral("方位伽马工具面"));
    // The survey list's first column is squeezed to one pixel, so the names in column 1 appear to
    // come first.
    EXPECT_EQ(survey->columnWidth(0), 1);
    EXPECT_EQ(list->font().pointSize(), 14);
    EXPECT_EQ(tabs->font().pointSize(), 14);
    EXPECT_TRUE(list->font().families().contains(QStringLiteral("Arial")));
    // A cell cannot be edited.
    EXPECT_FALSE(list->model()->flags(list->model()->index(0, 0)) & Qt::ItemIsEditable);

    m_frame->show();
    // Geometry is final only after the window has been shown and laid out, so the sizes below are
    // read after this wait.
    ASSERT_TRUE(testenv::WaitFor([&] { return m_view->isVisible() && m_view->height() > 30; }));
    EXPECT_FALSE(survey->isVisible());
    // The tab strip takes the top 24 pixels and the list the rest. In mode 1 the survey list fills
    // the whole pane, as no tabs are shown with it.
    EXPECT_EQ(list->geometry(), QRect(0, 24, m_view->width(), m_view->height() - 24));
    m_view->SetDisplayMode(1);
    EXPECT_TRUE(survey->isVisible());
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(tabs->isVisible());
    EXPECT_EQ(survey->geometry(), m_view->rect());
    m_view->SetDisplayMode(7);  // other modes change nothing
    EXPECT_EQ(m_view->DisplayMode(), 1);
    EXPECT_TRUE(survey->isVisible());
}

// ---- Live rows, posts and the decode record file

TEST_F(DataListViewTest, SurveyValuesGiveRowsDialPostsAndTheCorrectedRecord)
{
    // A declination of 3 with its switch on moves the azimuth past north: 359 + 3 = 362, shown as
    // 2.0.
    CorrectionSettings settings;
    settings.emv = 3.0f;
    settings.azimuthDeclination = 1;
    m_frame->Job().SetJobSettings(settings);
    // With the depth test on, depths come from a running counter instead of the depth dialog.
    m_frame->Shell().SetDepthTestEnabled(1);

    const _uPulseCode inc = Deliver(Value(16, 90.0f, 0.1f, 0x01));
    const _uPulseCode azi = Deliver(Value(17, 359.0f, 0.2f, 0x01));
    Deliver(Value(18, 10.0f, 1.0f));

    ASSERT_EQ(Rows().size(), 3u);
    // The inclination shows its depth in the precision column; the other two show half their
    // resolution, 0.2 / 2 = 0.10 and 1.0 / 2 = 0.50.
    EXPECT_EQ(Rows()[0], (ListRowTexts{"井斜", "90.00", "5780.00m", kNowText}));
    EXPECT_EQ(Rows()[1], (ListRowTexts{"方位", "2.0", "±0.10", kNowText}));
    EXPECT_EQ(Rows()[2], (ListRowTexts{"工具面", "10.0", "±0.50", kNowText}));
    EXPECT_EQ(Shown(1, 1), "2.0");
    EXPECT_EQ(Shown(0, 3), kNowText);

    // The frame's record carries the stamp and the corrections.
    EXPECT_EQ(inc.time, kNow);
    EXPECT_FLOAT_EQ(inc.resolution, 5780.0f);
    EXPECT_FLOAT_EQ(azi.value, 2.0f);
    // Three survey values advance the counter by 0.1 each, from 5780.0 to 5780.3.
    EXPECT_FLOAT_EQ(m_view->ConversionState().depthTestCounter, 5780.3f);

    const auto dial = m_dial.Of<float>(messages::WM_DATA_UPDATE);
    // The dial gets the corrected azimuth, with the code as lParam to tell the three values apart.
    ASSERT_EQ(dial.size(), 3u);
    EXPECT_EQ(dial[0], (std::pair<float, intptr_t>{90.0f, 16}));
    EXPECT_EQ(dial[1], (std::pair<float, intptr_t>{2.0f, 17}));
    EXPECT_EQ(dial[2], (std::pair<float, intptr_t>{10.0f, 18}));

    // The file and the history hold the records as corrected, in order.
    const auto bytes = DecodeLog();
    ASSERT_EQ(bytes.size(), 3 * 44u);
    EXPECT_EQ(_uPulseCode::Read(bytes.data()), inc);
    EXPECT_EQ(_uPulseCode::Read(bytes.data() + 44), azi);
    // The value is the first field of a record, so the corrected 2.0 can be read straight from the
    // start of the second one.
    EXPECT_FLOAT_EQ(platform::LoadF32(bytes.data() + 44), 2.0f);
    ASSERT_EQ(m_view->History().size(), 3u);
    EXPECT_EQ(m_view->History()[1], azi);
}

TEST_F(DataListViewTest, DepthsFollowTheDepthDialogAndTheZeroLengths)
{
    // The sensor sits 5 behind a bit depth of 3, which would give 3 - 5 = -2; the gamma record
    // carries 0 instead.
    SetCoefficient(&GammaCoefficients::gammaZeroLength, 5.0f);
    m_bitDepth = 3.0f;
    m_drillState = DrillStateDrilling;
    Deliver(Value(50, 125.0f));
    m_bitDepth = -2.0f;
    Deliver(Value(16, 4.0f, 0.8f));  // survey depth 0: ± half, resolution kept
    // The resistivity depth uses its own zero length: 11 - 1 = 10. Clearing the gamma length makes
    // sure it plays no part in the next two depths.
    SetCoefficient(&GammaCoefficients::lwdResZeroLength, 1.0f);
    m_bitDepth = 11.0f;
    SetCoefficient(&GammaCoefficients::gammaZeroLength, 0.0f);
    Deliver(Value(213, 0, 0, 0, {3, 10}));
    Deliver(Value(232, 0, 0, 0, {3, 10}));

    const auto gamma = m_gamma.Of<GammaDepthRecord>(messages::WM_GAMMA_RECORD);
    ASSERT_EQ(gamma.size(), 1u);
    EXPECT_FLOAT_EQ(gamma[0].first.depth, 0.0f);
    EXPECT_EQ(gamma[0].first.drillState, DrillStateDrilling);
    EXPECT_EQ(Rows()[1].precision, "±0.40");
    // With a survey depth of 0 the resolution field keeps the received 0.8, unlike the depth test,
    // where the depth replaces it.
    EXPECT_FLOAT_EQ(m_view->History()[1].resolution, 0.8f);

    // Code 50 goes to the resistivity view too (its LWD resistivity depth is 3.0).
    const auto res = m_res.Of<ResDepthRecord>(messages::WM_RES_RECORD);
    ASSERT_EQ(res.size(), 3u);
    EXPECT_EQ(res[0].second, 50);
    // The resistivity copy of code 50 carries the gamma depth of 0, so the two views agree on
    // where that value belongs.
    EXPECT_FLOAT_EQ(res[0].first.depth, 0.0f);
    EXPECT_EQ(res[1].second, 213);
    EXPECT_EQ(res[2].second, 232);
    EXPECT_FLOAT_EQ(res[1].first.depth, 10.0f);
    // Code 232 lies 2.18 deeper than 213. The sum is formed in double and then narrowed, as a
    // float sum could round differently.
    EXPECT_FLOAT_EQ(res[2].first.depth, static_cast<float>(10.0 + 2.18));
    EXPECT_FLOAT_EQ(res[1].first.channels[0], 34.0f);  // 0x3A / 2 + strlen("RS_RT")
}

// Which tabs give a row, and what reaches the record views whatever the tab.
TEST_F(DataListViewTest, RowsFollowTheSelectedTabWhileRecordsAlwaysGoOut)
{
    // A value whose depth is not above 0 could behave differently, so the depth is set well clear
    // of the zero lengths.
    m_bitDepth = 20.0f;  // every sensor depth above 0
    struct Case {
        _uPulseCode value;
        std::array<std::size_t, 4> rows;  // by tab
        std::size_t gammaPosts;
        std::size_t resPosts;
    };
    // Tab 0 lists everything. Tab 1 takes codes 16 and 50 when flag 0x01 is set, tab 2 the gamma
    // codes 50, 51, 208 and 209. Code 228 is the exception: its channels show on every tab, seven
    // rows on tab 0 and six on the others. The post counts do not depend on the tab.
    const std::vector<Case> cases = {
        {Value(16, 3.0f, 0.1f, 0x01), {1, 1, 0, 0}, 0, 0},
        {Value(16, 3.0f, 0.1f, 0x00), {1, 0, 0, 0}, 0, 0},
        {Value(17, 30.0f, 0.1f), {1, 0, 0, 0}, 0, 0},
        {Value(50, 100.0f, 1.0f, 0x01), {1, 1, 1, 0}, 1, 1},
        {Value(51, 100.0f), {1, 0, 1, 0}, 1, 1},
        {Value(208, 0, 0, 0, {1, 2}), {1, 0, 1, 0}, 1, 1},
        {Value(209, 0, 0, 0, {1, 2}), {1, 0, 1, 0}, 1, 1},
        {Value(213, 0, 0, 0, {1, 2}), {1, 0, 0, 0}, 0, 1},
        {Value(228, 0, 0, 0, {3, 10, 0, 15}), {7, 6, 6, 6}, 0, 1},
        {Value(231, 0, 0, 0, {1, 2, 3}), {1, 0, 0, 0}, 0, 0},
        {Value(99, 1.0f), {1, 0, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        for (int tab = 0; tab < 4; ++tab) {
            SCOPED_TRACE("code " + std::to_string(c.value.code) + " tab " + std::to_string(tab));
            SelectTab(tab);
            // Counted after the tab change, because selecting a tab rebuilds the list from the
            // history; the difference is then due to this one value.
            const std::size_t before = Rows().size();
            const std::size_t gammaBefore = m_gamma.received.size();
            const std::size_t resBefore = m_res.received.size();
            Deliver(c.value);
            EXPECT_EQ(Rows().size() - before, c.rows[static_cast<std::size_t>(tab)]);
            EXPECT_EQ(m_gamma.received.size() - gammaBefore, c.gammaPosts);
            EXPECT_EQ(m_res.received.size() - resBefore, c.resPosts);
        }
    }
    // Every value was kept and recorded, whatever the tab.
    EXPECT_EQ(m_view->History().size(), cases.size() * 4);
    // 11 cases on 4 tabs are 44 values, so the file holds 44 * 44 = 1936 bytes.
    EXPECT_EQ(DecodeLog().size(), cases.size() * 4 * 44);
}

TEST_F(DataListViewTest, Code209OnTheNearBitTabPostsTheUpGammaAndChannel51)
{
    m_bitDepth = 20.0f;
    SelectTab(3);
    Deliver(Value(209, 0, 0, 0, {1, 2}));  // BCD 0x12 = 12: 6.0 + strlen("AGR_GR1")
    // The value is posted although the selected tab shows no row for it.
    EXPECT_TRUE(Rows().empty());
    const auto gamma = m_gamma.Of<GammaDepthRecord>(messages::WM_GAMMA_RECORD);
    const auto res = m_res.Of<ResDepthRecord>(messages::WM_RES_RECORD);
    ASSERT_EQ(gamma.size(), 1u);
    ASSERT_EQ(res.size(), 1u);
    EXPECT_EQ(gamma[0].second, 209);
    EXPECT_FLOAT_EQ(gamma[0].first.upGamma, 13.0f);
    // -1 stands for a channel without a value. The same 13.0 travels as the up gamma in one record
    // and in channel 51 of the other.
    EXPECT_FLOAT_EQ(gamma[0].first.gamma, -1.0f);
    EXPECT_EQ(res[0].second, 209);
    EXPECT_FLOAT_EQ(res[0].first.channels[51], 13.0f);
}

TEST_F(DataListViewTest, Code228GivesSevenTimedRowsAndOneResistivityRecord)
{
    m_frame->Line().SetRunMode(4);  // the channel rows are timed even during a replay
    // The 14 nibbles make seven channel values. The first pair gives 0x3A and 58 / 2 + 5 = 34.00,
    // the second 0x0F and 15 / 2 + 5 = 12.50.
    Deliver(Value(228, 0, 0, 0, {3, 10, 0, 15, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}));
    ASSERT_EQ(Rows().size(), 7u);
    EXPECT_EQ(Rows()[0], (ListRowTexts{"R1_RT", "34.00", "0x3A", kNowText}));
    EXPECT_EQ(Rows()[1], (ListRowTexts{"R2_RT", "12.50", "0x0F", kNowText}));
    EXPECT_EQ(Rows()[6].name, "R7_RT");
    // A replayed record is not offered to the resistivity log; a live one is.
    EXPECT_TRUE(m_res.Of<ResDepthRecord>(messages::WM_RES_RECORD).empty());
    // The same value in run mode 3 must yield a record, which shows that the replay mode held the
    // first one back.
    m_frame->Line().SetRunMode(3);
    Deliver(Value(228, 0, 0, 0, {3, 10, 0, 15, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}));
    const auto res = m_res.Of<ResDepthRecord>(messages::WM_RES_RECORD);
    ASSERT_EQ(res.size(), 1u);
    // Only channels 20 to 26 are filled, one for each of the seven rows; the rest stay at -1.
    for (std::size_t ch = 0; ch < ResDepthRecord::kChannelCount; ++ch)
        EXPECT_EQ(res[0].first.channels[ch] != -1.0f, ch >= 20 && ch <= 26) << ch;
}

// ---- Copies and nesting

TEST_F(DataListViewTest, TwoGammaValuesBeforeTheEventLoopRunsReachTheViewAsTwoRecords)
{
    // Both values go in without running the event loop, so two posts are pending at once. If they
    // shared one record, the second value would overwrite the first before the view saw it.
    _uPulseCode a = Value(50, 100.0f);
    _uPulseCode b = Value(51, 80.0f);
    m_view->OnDecodedValue(a);
    m_view->OnDecodedValue(b);
    // Nothing has arrived yet: records are posted, not sent, and wait for the event loop.
    EXPECT_TRUE(m_gamma.received.empty());
    QCoreApplication::processEvents();
    const auto gamma = m_gamma.Of<GammaDepthRecord>(messages::WM_GAMMA_RECORD);
    ASSERT_EQ(gamma.size(), 2u);
    EXPECT_EQ(gamma[0].second, 50);
    EXPECT_FLOAT_EQ(gamma[0].first.gamma, 100.0f);
    // Each record has just its own value set. An up gamma of 80 here would mean the second value
    // had leaked into the first record.
    EXPECT_FLOAT_EQ(gamma[0].first.upGamma, -1.0f);
    EXPECT_EQ(gamma[1].second, 51);
    EXPECT_FLOAT_EQ(gamma[1].first.gamma, -1.0f);
    EXPECT_FLOAT_EQ(gamma[1].first.upGamma, 80.0f);
}

TEST_F(DataListViewTest, AValueArrivingWhileTheDatabaseBoxIsOpenWaitsForTheFirstToEnd)
{
    // A database without table TarvelData: the writer adds the Gamma row, then asks.
    fs::create_directory("Data");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open("Data/GammaDecodeData.db", &db), SQLITE_OK);
    // With the Gamma table present and TarvelData absent, the first insert succeeds and the second
    // fails, which opens the box in the middle of handling a value.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE Gamma(Time TEXT, Depth REAL, API REAL, Validate INTEGER DEFAULT 1);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    m_frame->Shell().SetDatabaseEnabled(1);

    // 99 cannot be a real count here, so it shows if the handler never ran; the expected number is
    // 0.
    std::size_t historyDuringBox = 99;
    std::size_t queuedDuringBox = 0;
    m_prompts->ExpectBox([&](const platform::MessageBoxRequest& box) {
        EXPECT_NE(box.text.find("TarvelData"), std::string::npos) << box.text;
        // The next value arrives as the frame posts it while the box is open.
        m_view->Target().PostMessage(messages::WM_DECODED_RECORD, 0, 0, Value(51, 80.0f));
        // Runs the event loop inside the box, as a modal box would, so the posted value reaches
        // the pane while the first is unfinished.
        QCoreApplication::processEvents();
        historyDuringBox = m_view->History().size();
        queuedDuringBox = m_view->QueuedValues();
        return BoxResult::Ok;
    });
    m_prompts->ExpectBox(BoxResult::Ok);  // the second value's own failure
    Deliver(Value(50, 100.0f));

    // The database is written before the value joins the history, so the history is still empty
    // during the box and the second value waits in the queue.
    EXPECT_EQ(historyDuringBox, 0u);
    EXPECT_EQ(queuedDuringBox, 1u);
    EXPECT_EQ(m_view->QueuedValues(), 0u);
    // The queue is drained in order of arrival once the first value is done, within the same
    // Deliver call.
    ASSERT_EQ(m_view->History().size(), 2u);
    EXPECT_EQ(m_view->History()[0].code, 50);
    EXPECT_EQ(m_view->History()[1].code, 51);
    ASSERT_EQ(Rows().size(), 2u);
    EXPECT_EQ(Rows()[0].name, "Gamma");
    EXPECT_EQ(Rows()[1].name, "上Gamma");
    // The gamma records stay separate too, each with -1 in the field the other one uses.
    const auto gamma = m_gamma.Of<GammaDepthRecord>(messages::WM_GAMMA_RECORD);
    ASSERT_EQ(gamma.size(), 2u);
    EXPECT_FLOAT_EQ(gamma[0].first.gamma, 100.0f);
    EXPECT_FLOAT_EQ(gamma[0].first.upGamma, -1.0f);
    EXPECT_FLOAT_EQ(gamma[1].first.gamma, -1.0f);
    EXPECT_FLOAT_EQ(gamma[1].first.upGamma, 80.0f);
    EXPECT_EQ(DecodeLog().size(), 88u);
}

// ---- Survey list

ProbeRealtimeRecord Realtime(float inclination, uint16_t toolfaceCount = 0)
{
    // The two toolfaces get different values, and the total field and battery are not zero, so the
    // record does not count as empty.
    ProbeRealtimeRecord r;
    r.survey.inclination = inclination;
    r.survey.azimuth = 10.0f;
    r.survey.gravityToolface = 30.0f;
    r.survey.magneticToolface = 40.0f;
    r.survey.gt = 1.0f;
    r.batteryVoltage = 24.0f;
    r.averageGamma = 100;
    r.toolfaceCount = toolfaceCount;
    return r;
}

TEST_F(DataListViewTest, SurveyListShowsTheRealtimeRecordAndChoosesTheToolface)
{
    PulseModeRecord table = m_frame->Job().JobRecord();
    // Threshold 5 and band 2 put the switching point at 5 - 2 = 3: an inclination of 2.9 sends
    // toolface 20, and 3.0 or more sends 19.
    table.toolfaceThreshold = 5;
    table.toolfaceBand = 2;
    m_frame->Job().SetJobRecord(table);
    m_view->SetDisplayMode(1);
    // The survey list keeps its numbers in the precision text, which is column 2 on screen.
    auto survey = [&](std::size_t row) { return m_view->SurveyModel().Rows()[row].precision; };

    // All zero: nothing shown or sent.
    m_view->Target().SendMessage(messages::WM_REALTIME_DATA_UPDATE, 0, 0, ProbeRealtimeRecord{});
    EXPECT_EQ(survey(0), "");
    EXPECT_TRUE(m_dial.received.empty());

    struct Case {
        float inclination;
        intptr_t toolface;
    };
    // The cases rise through the band and beyond it, so 3.0, at its lower edge, already has to
    // choose 19.
    for (const Case c : {Case{2.9f, 20}, Case{3.0f, 19}, Case{6.0f, 19}, Case{8.0f, 19}}) {
        SCOPED_TRACE(c.inclination);
        // Cleared for every case, so the three messages counted below belong to this record:
        // inclination, azimuth and one toolface.
        m_dial.received.clear();
        m_view->Target().PostMessage(messages::WM_REALTIME_DATA_UPDATE, 0, 0, Realtime(c.inclination));
        QCoreApplication::processEvents();
        ASSERT_EQ(m_dial.received.size(), 3u);
        EXPECT_EQ(m_dial.received[0].lParam, 16);
        EXPECT_EQ(m_dial.received[1].lParam, 17);
        EXPECT_EQ(m_dial.received[2].lParam, c.toolface);
    }
    // Now the band is wider than the threshold: 1 - 3 = -2. The difference must be taken as
    // signed, or it would wrap to a huge number and 0.5 would send 20 instead of 19.
    table.toolfaceThreshold = 1;
    table.toolfaceBand = 3;
    m_frame->Job().SetJobRecord(table);
    m_dial.received.clear();
    m_view->OnSurveyData(Realtime(0.5f, 65535));
    ASSERT_EQ(m_dial.received.size(), 3u);
    EXPECT_EQ(m_dial.received[2].lParam, 19);
    EXPECT_EQ(survey(0), "  0.50");
    EXPECT_EQ(survey(16), " 100.0");
    // The 16-bit count covers one full turn: its largest value, 65535, prints as 360.0 and 32768
    // as 180.0.
    EXPECT_EQ(survey(20), " 360.0");
    m_view->OnSurveyData(Realtime(0.5f, 32768));
    EXPECT_EQ(survey(20), " 180.0");
    EXPECT_EQ(m_view->SurveyList()->model()->data(m_view->SurveyList()->model()->index(20, 2)).toString(),
              QStringLiteral(" 180.0"));
    // The decoded-value list is left as it was.
    EXPECT_TRUE(Rows().empty());
}

// ---- Tab rebuild and display mode

TEST_F(DataListViewTest, TabsRebuildFromTheHistoryAndDisplayModeZeroEmptiesOnlyTheList)
{
    // The four values give 1 + 1 + 7 + 1 = 10 live rows. The first two carry flag 0x01, so the
    // survey tab can list them later.
    Deliver(Value(16, 2.0f, 0.8f, 0x01));
    Deliver(Value(50, 125.5f, 1.0f, 0x01));
    Deliver(Value(228, 0, 0, 0, {3, 10, 0, 15}));
    Deliver(Value(213, 0, 0, 0, {3, 10}));
    const std::vector<ListRowTexts> live = Rows();
    ASSERT_EQ(live.size(), 10u);
    m_frame->show();
    ASSERT_TRUE(testenv::WaitFor([&] { return m_view->isVisible(); }));
    EXPECT_FALSE(testenv::SaveScreenshot(*m_view, "data_list_live_rows").empty());

    SelectTab(2);
    // A rebuild is stricter than live display: code 228 adds six rows to this tab when it arrives,
    // but none when the tab is refilled from the history.
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0].name, "Gamma");
    EXPECT_EQ(Rows()[0].value, "125.5");
    SelectTab(1);
    ASSERT_EQ(Rows().size(), 2u);
    EXPECT_EQ(Rows()[0], (ListRowTexts{"井斜", "2.00", "±0.40", kNowText}));
    SelectTab(3);
    EXPECT_TRUE(Rows().empty());
    SelectTab(0);
    const std::vector<ListRowTexts> rebuilt = Rows();
    ASSERT_EQ(rebuilt.size(), 10u);
    // Rebuilt channel rows write the raw value as plain hex, 3A and F, where live rows show 0x3A
    // and 0x0F. That is why the rebuilt list is not compared with the live one.
    EXPECT_EQ(rebuilt[2], (ListRowTexts{"R1_RT", "34.00", "3A", kNowText}));
    EXPECT_EQ(rebuilt[3], (ListRowTexts{"R2_RT", "12.50", "F", kNowText}));
    // Going away and back must give the same rows again, neither doubled nor reordered.
    SelectTab(1);
    SelectTab(0);
    EXPECT_EQ(Rows(), rebuilt);

    // The frame's command: the list empties, the history and the tab stay.
    m_view->SetDisplayMode(1);
    // Returning to mode 0 empties the list without touching the history, so selecting a tab can
    // fill it again.
    m_view->SetDisplayMode(0);
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(m_view->TabStrip()->currentIndex(), 0);
    EXPECT_EQ(m_view->History().size(), 4u);
    SelectTab(2);
    EXPECT_EQ(Rows().size(), 1u);
    // The rebuild posts and writes nothing.
    EXPECT_EQ(DecodeLog().size(), 4 * 44u);
}

TEST_F(DataListViewTest, StoppingAcquisitionShowsTheSurveyTabsRowsAtOnce)
{
    // Both links are marked as up before the acquisition command is given.
    m_frame->Line().SetLinkFlags(RigLine::kProbeLinked | RigLine::kDisplayLinked);
    SelectTab(1);
    // The same command starts and stops acquisition, so the second call below ends it.
    ASSERT_TRUE(m_frame->Shell().RunCommand(cmd::kPulseAcquisition));  // starts: the list empties
    Deliver(Value(16, 2.0f, 0.8f, 0x01));
    // This gamma value has no flag 0x01, so it must not show on the survey tab.
    Deliver(Value(50, 255.0f));
    ASSERT_TRUE(m_frame->Shell().RunCommand(cmd::kPulseAcquisition));  // stops
    // Stopping refills the list from the history for the tab already selected, without a tab
    // change by the user; the one row is the flagged inclination.
    EXPECT_EQ(m_view->TabStrip()->currentIndex(), 1);
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_EQ(Rows()[0].name, "井斜");
}

}  // namespace
