// The decoded-value list in the whole program road: the simulated rig on a pseudo-terminal
// transmits a survey and a gamma/resistivity sequence, the frame decodes them, and the list
// shows, records and hands them on to a fake Wits, the database and the record views (stand-ins
// first, then the program's own panes with their logs and the decode record dialog).

#include "displays/data_list_view.h"

#include "core/frame/command_table.h"
#include "core/frame/frame_shell.h"
#include "core/frame/job_session.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "core/survey/job_file.h"
#include "core/survey/pulse_mode_record.h"
#include "core/windows/wave_set_dlg.h"
#include "depth/depth_services.h"
#include "depth/depth_settings.h"
#include "depth/depth_sys_dlg.h"
#include "decode_fixtures.h"
#include "depth_log_bytes.h"
#include "displays/code_log_dlg.h"
#include "displays/display_panes.h"
#include "displays/gamma_view.h"
#include "displays/pelorin_view.h"
#include "displays/res_view.h"
#include "platform/byte_io.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "platform/window_link.h"
#include "fake_wits.h"
#include "qt_wait.h"
#include "schema_database.h"
#include "standin_depth_dialog.h"
#include "screenshot.h"
#include "scripted_prompts.h"
#include "shared/excel.h"
#include "shared/message_ids.h"
#include "sim/rig_sim.h"
#include "test_environment.h"

#include <QCoreApplication>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <bit>
#include <chrono>
#include <cctype>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testenv::WaitFor;

constexpr uint32_t kSurveyValueMsg = messages::WM_WITS_SURVEY_VALUE;

// A stand-in record view: every message with its payload copy.
struct Endpoint {
    explicit Endpoint(uint32_t id)
    {
        target.MapMessage(id, [this](const platform::Message& m) {
            received.push_back(m);
            return intptr_t{0};
        });
    }
    platform::MessageTarget target;
    std::vector<platform::Message> received;
};

double StandInLwd(int raw, const char* channel)
{
    // The test library's answer.
    return raw * 0.5 + static_cast<double>(std::strlen(channel));
}

std::vector<uint8_t> Golden(const GammaDepthRecord& record)
{
    std::vector<uint8_t> out(GammaDepthRecord::kSize);
    record.Write(out.data());
    return out;
}
std::vector<uint8_t> Golden(const ResDepthRecord& record)
{
    std::vector<uint8_t> out(ResDepthRecord::kSize);
    record.Write(out.data());
    return out;
}

// "%Y-%m-%d %H:%M:%S"
bool IsListTime(const std::string& text)
{
    const std::string pattern = "dddd-dd-dd dd:dd:dd";
    if (text.size() != pattern.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (pattern[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != pattern[i])
            return false;
    return true;
}

float NextDepth(float depth)
{
    return static_cast<float>(static_cast<double>(depth) + 0.1);
}

// The working folder with Save/, Data/ and the database from the repository's schema, the
// job, the simulated rig on a pseudo-terminal playing a survey and a gamma/resistivity sequence,
// and the fake Wits.
class ListRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = testenv::FreshDir(std::string("list_road_") + info->name());
        fs::create_directory(m_dir / "Save");
        fs::create_directory(m_dir / "Data");
        m_cwd = std::make_unique<testenv::ScopedCurrentDir>(m_dir);
        std::string why;
        ASSERT_TRUE(testenv::CreateDatabaseFromSchema("Data/GammaDecodeData.db", DATABASE_SCHEMA_SQL, &why)) << why;
        const fs::path jobPath = m_dir / "job.ini";
        ASSERT_TRUE(WriteJobFile(jobPath, m_table, CorrectionSettings{}));
        ASSERT_TRUE(WritePathDat(jobPath.string()));

        sim::RigOptions options;
        options.speed = 8.0;
        std::string error;
        ASSERT_TRUE(sim::ParseScenario("base 10\npause 10\nseq 3 90 90\npause 10\nseq 2 125 raw:3,10\npause 600\n",
                                       options.scenario, &error))
            << error;
        m_rig = std::make_unique<sim::PtyRig>(options);
        m_rig->With([&](sim::RigSim& s) {
            s.SetProbeTable(m_table);
            return 0;
        });
        m_rig->Start();
        platform::Settings().SetValue("SerialPorts/COM1", m_rig->SlavePath());
        ASSERT_TRUE(m_wits.Start());
    }
    void TearDown() override
    {
        if (m_rig)
            m_rig->Stop();
        platform::Settings().Remove("SerialPorts/COM1");
    }

    // Starts the shown frame on the job, connects, turns on the depth test and the database,
    // applies the wave settings and acquires until the list holds four values; returns the rows
    // as listed (stopping the acquisition rebuilds them from the history and resets the
    // dashboard: beforeStop looks first).
    std::vector<displays::ListRowTexts> Acquire(CMainFrame& frame, CDataListView& view,
                                                const std::function<void()>& beforeStop = {}, bool depthTest = true)
    {
        std::vector<displays::ListRowTexts> rows;
        [&] {
            ASSERT_TRUE(WaitFor([&] { return frame.Job().StartupDone(); }, 10000));
            ASSERT_EQ(frame.Line().Port().GetPortNumber(), 1);
            auto run = [&](int id) {
                frame.Shell().UpdateCommandStates();
                return frame.Shell().RunCommand(id);
            };
            ASSERT_TRUE(run(cmd::kConnect));
            ASSERT_TRUE(WaitFor([&] { return frame.Line().LinkFlags() == 7; }, 10000));
            if (depthTest) {
                ASSERT_TRUE(run(cmd::kDepthTest));
            }
            ASSERT_TRUE(run(cmd::kDatabase));
            ASSERT_EQ(frame.Shell().DepthTestEnabled(), depthTest ? 1 : 0);
            ASSERT_EQ(frame.Shell().DatabaseEnabled(), 1);
            ASSERT_TRUE(run(cmd::kWaveSettings));
            ASSERT_NE(frame.WaveSetDialog(), nullptr);
            ASSERT_TRUE(frame.WaveSetDialog()->OnOK());
            ASSERT_EQ(view.TabStrip()->currentIndex(), 0);

            ASSERT_TRUE(run(cmd::kPulseAcquisition));
            const bool decoded = WaitFor([&] { return view.History().size() >= 4; }, 60000);
            std::string codes;
            for (const auto& r : view.History())
                codes += " " + std::to_string(r.code);
            ASSERT_TRUE(decoded) << "decoded codes:" << codes;
            QTest::qWait(300);
            rows = view.DecodedModel().Rows();
            if (beforeStop)
                beforeStop();
            ASSERT_TRUE(run(cmd::kPulseAcquisition));
            QTest::qWait(300);
            ASSERT_EQ(view.History().size(), 4u);
            EXPECT_EQ(view.DecodedModel().Rows().size(), rows.size());
        }();
        return rows;
    }

    std::vector<std::vector<std::string>> DatabaseRows(const char* sql)
    {
        std::vector<std::vector<std::string>> out;
        sqlite3* db = nullptr;
        if (sqlite3_open("Data/GammaDecodeData.db", &db) != SQLITE_OK) {
            ADD_FAILURE() << "database not opened";
            sqlite3_close(db);
            return out;
        }
        sqlite3_exec(
            db, sql,
            [](void* p, int n, char** values, char**) {
                auto* rows = static_cast<std::vector<std::vector<std::string>>*>(p);
                rows->emplace_back();
                for (int i = 0; i < n; ++i)
                    rows->back().push_back(values[i] ? values[i] : "NULL");
                return 0;
            },
            &out, nullptr);
        sqlite3_close(db);
        return out;
    }

    // The records the list builds for the gamma value (code 50) and the resistivity value
    // (code 213), as the history stamped them.
    struct Expected {
        GammaDepthRecord gamma;
        ResDepthRecord res50;
        ResDepthRecord res213;
    };
    static Expected ExpectedRecords(const std::vector<_uPulseCode>& history, DrillState state)
    {
        const float gammaDepth = NextDepth(NextDepth(displays::kDepthTestStart));
        Expected e;
        e.gamma.gamma = 125.0f;
        e.gamma.depth = gammaDepth;
        e.gamma.drillState = state;
        e.gamma.time = history[2].time;
        for (ResDepthRecord* r : {&e.res50, &e.res213}) {
            r->channels.fill(-1.0f);
            platform::StoreF32(r->spare224.data(), -1.0f);
            r->drillState = state;
        }
        e.res50.channels[50] = 125.0f;
        e.res50.depth = gammaDepth;
        e.res50.time = history[2].time;
        e.res213.channels[0] = static_cast<float>(StandInLwd(0x3A, "RS_RT"));
        e.res213.depth = NextDepth(gammaDepth);
        e.res213.time = history[3].time;
        return e;
    }

    const PulseModeRecord m_table = testenv::SurveyAndGammaTable();
    fs::path m_dir;
    std::unique_ptr<testenv::ScopedCurrentDir> m_cwd;
    testenv::ScopedScriptedPrompts m_prompts;
    std::unique_ptr<sim::PtyRig> m_rig;
    testenv::FakeWits m_wits{FAKE_WITS_RECEIVER_PATH};
};

TEST_F(ListRoad, ValuesFromTheRigAreListedRecordedAndHandedOn)
{
    Endpoint gamma(messages::WM_GAMMA_RECORD);
    Endpoint res(messages::WM_RES_RECORD);
    m_prompts->ExpectBox(platform::BoxResult::Yes);  // resume the job
    CMainFrame frame;
    auto* view = new CDataListView(frame);
    view->SetLwdConverter(StandInLwd);
    FrameShell::DisplayPanes panes;
    panes.dataListView = view;
    panes.dataListTarget = &view->Target();
    panes.gammaTarget = &gamma.target;
    panes.resTarget = &res.target;
    panes.setDisplayMode = [view](int mode) { view->SetDisplayMode(mode); };
    panes.showHistory = [view] { view->OnTabChange(); };
    frame.Shell().SetDisplayPanes(panes);
    frame.resize(1024, 768);
    frame.show();
    const std::vector<displays::ListRowTexts> rows = Acquire(frame, *view);
    ASSERT_FALSE(HasFatalFailure());

    // ---- The rows
    ASSERT_EQ(rows.size(), 4u);
    const std::string rs = platform::FormatC("%.2f", StandInLwd(0x3A, "RS_RT"));
    const std::vector<std::array<std::string, 3>> want = {
        {"井斜", "90.00", "5780.00m"}, {"方位", "90.0", "±0.00"}, {"Gamma", "125.0", "±0.12"}, {"RS_RT", rs, "0x3A"}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].name, want[i][0]);
        EXPECT_EQ(rows[i].value, want[i][1]);
        EXPECT_EQ(rows[i].precision, want[i][2]);
        EXPECT_TRUE(IsListTime(rows[i].time)) << rows[i].time;
    }

    // ---- Save/decode.log
    const Bytes log = testenv::ReadFileBytes("Save/decode.log");
    ASSERT_EQ(log.size(), 176u);
    EXPECT_EQ(log[8], 0x10);
    EXPECT_EQ(Bytes(log.begin(), log.begin() + 4), (Bytes{0x00, 0x00, 0xB4, 0x42}));
    EXPECT_EQ(Bytes(log.begin() + 4, log.begin() + 8), (Bytes{0x00, 0xA0, 0xB4, 0x45}));
    EXPECT_EQ(_uPulseCode::Read(log.data()).flags, 0x01);
    EXPECT_EQ(log[88 + 8], 0x32);
    EXPECT_EQ(Bytes(log.begin() + 88, log.begin() + 92), (Bytes{0x00, 0x00, 0xFA, 0x42}));
    const _uPulseCode rsRecord = _uPulseCode::Read(log.data() + 132);
    EXPECT_EQ(rsRecord.raw[0], 3);
    EXPECT_EQ(rsRecord.raw[1], 10);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(_uPulseCode::Read(log.data() + 44 * i), view->History()[i]) << i;

    // ---- Golden records
    const float d0 = displays::kDepthTestStart;
    const float gammaDepth = NextDepth(NextDepth(d0));
    const Expected expected = ExpectedRecords(view->History(), DrillStateNone);
    const GammaDepthRecord& g = expected.gamma;
    const ResDepthRecord& r50 = expected.res50;
    const ResDepthRecord& r213 = expected.res213;

    ASSERT_EQ(gamma.received.size(), 1u);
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
    QTest::qWait(200);
    const auto frames = m_wits.Frames();
    ASSERT_EQ(frames.size(), 6u);
    const std::pair<float, int32_t> posts[] = {{d0, 15}, {90.0f, 16}, {NextDepth(d0), 15}, {90.0f, 17}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].kind, platform::link_wire::kKindPost);
        EXPECT_EQ(frames[i].msg, kSurveyValueMsg);
        EXPECT_EQ(std::bit_cast<float>(frames[i].wParam), posts[i].first);
        EXPECT_EQ(frames[i].lParam, posts[i].second);
    }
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
    EXPECT_NEAR(std::stod(gammaRows[0][1]), gammaDepth, 1e-3);
    EXPECT_EQ(std::stod(gammaRows[0][2]), 125.0);
    EXPECT_EQ(gammaRows[0][3], "0");
    const auto tarvelRows = DatabaseRows("SELECT Time, MD, GR FROM TarvelData");
    ASSERT_EQ(tarvelRows.size(), 1u);
    EXPECT_EQ(tarvelRows[0][0], stamp);
    EXPECT_NEAR(std::stod(tarvelRows[0][1]), gammaDepth, 1e-3);
    EXPECT_EQ(std::stod(tarvelRows[0][2]), 125.0);
    frame.close();
}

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
    ASSERT_TRUE(WaitFor([&] { return frame.Job().StartupDone(); }, 10000));
    // The depth dialog comes with the first gamma layout.
    frame.Shell().OnShowGamma();
    frame.Shell().OnShowDial();
    ASSERT_EQ(frame.Shell().GetDrillState(), DrillStateDrilling);
    float inclination = -1.0f, azimuth = -1.0f;
    Acquire(frame, *panes.list, [&] {
        inclination = panes.dial->m_inclination;
        azimuth = panes.dial->m_azimuth;
        testenv::SaveScreenshot(frame, "pelorin_acquiring");
    });
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<_uPulseCode> history = panes.list->History();
    const Expected expected = ExpectedRecords(history, DrillStateDrilling);

    // ---- The gamma view kept the code-50 record: the logs hold exactly what was posted.
    const Bytes header = testenv::HeaderBytes(0, expected.gamma.depth);
    EXPECT_EQ(testenv::ReadFileBytes("Save/gmdepth.log"), testenv::DepthLogBytes(header, std::vector{expected.gamma}));
    EXPECT_EQ(testenv::ReadFileBytes("Save/gmdepth_cz.log").size(), 8u + GammaDepthRecord::kSize);
    EXPECT_EQ(panes.gamma->RowCount(), 1);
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
    EXPECT_EQ(panes.dial->m_inclination, -1.0f);

    // ---- The decode record dialog lists the values in arrival order, at every showing, and
    // exports them.
    CCodeLogDlg* dlg = FindCodeLogDialog(frame);
    ASSERT_NE(dlg, nullptr);
    dlg->SetConverter(StandInLwd);
    std::vector<std::vector<std::string>> shown;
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
        if (showing == 0)
            dlg->hide();
    }
    EXPECT_EQ(shown[0][1], "井斜");
    EXPECT_EQ(shown[0][2], "90.00");
    EXPECT_EQ(shown[0][5], "测斜数据");
    EXPECT_EQ(shown[2][2], "125.00");

    const fs::path book = m_dir / "decoded.xlsx";
    m_prompts->ExpectFile(book.string());
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    dlg->ExportExcel();
    ASSERT_FALSE(m_prompts->Boxes().empty());
    EXPECT_EQ(m_prompts->Boxes().back().request.text, "保存成功");
    dlg->hide();
    CExcel excel;
    ASSERT_TRUE(excel.Open(book.string()));
    ASSERT_EQ(excel.GetRowCount("解码记录"), 5);
    for (int r = 0; r < 4; ++r) {
        std::vector<std::string> values;
        ASSERT_TRUE(excel.ReadRow("解码记录", values, r + 1));
        EXPECT_EQ(values[1], shown[static_cast<std::size_t>(r)][1].empty() ? "0" : shown[static_cast<std::size_t>(r)][1]) << r;
        EXPECT_EQ(values[2], shown[static_cast<std::size_t>(r)][2]) << r;
    }
    excel.Close();
    frame.close();
}

// The real depth dialog stamps the records: with the depth unit reading (10000, 5000) on the
// sequence settings the bit stands on bottom at 1000 m, drilling.
TEST_F(ListRoad, GammaRecordsTakeTheDepthDialogsBitDepthAndState)
{
    depth::DepthSettings settings;
    settings.hookScale = 0.05f;
    settings.hookOffset = -50.0f;
    settings.referenceDepth = 1000.0f;
    testenv::WriteFileBytes("Save/depth.ini", settings.Write());
    m_rig->With([](sim::RigSim& s) {
        s.SetDepthReading(10000, 5000);
        return 0;
    });
    m_prompts->ExpectBox(platform::BoxResult::Yes);  // resume the job
    CMainFrame frame;
    const PelorinDisplays panes = InstallDisplays(frame);
    InstallDepthServices(frame);
    panes.list->SetLwdConverter(StandInLwd);
    frame.resize(1024, 768);
    frame.show();
    ASSERT_TRUE(WaitFor([&] { return frame.Job().StartupDone(); }, 10000));
    frame.Shell().OnShowGamma();
    auto* depth = dynamic_cast<CDepthSysDlg*>(frame.Shell().GetDepthDialog());
    ASSERT_NE(depth, nullptr);
    frame.Line().PollDepthUnit();
    ASSERT_TRUE(WaitFor([&] { return frame.Shell().GetDrillState() == DrillStateDrilling; }, 10000));
    EXPECT_EQ(frame.Shell().BitDepth(), 1000.0f);

    Acquire(frame, *panes.list, {}, /*depthTest=*/false);
    ASSERT_FALSE(HasFatalFailure());
    const Bytes log = testenv::ReadFileBytes("Save/gmdepth.log");
    ASSERT_GE(log.size(), 8u + GammaDepthRecord::kSize);
    const GammaDepthRecord record = GammaDepthRecord::Read(log.data() + 8);
    EXPECT_EQ(record.depth, 1000.0f);
    EXPECT_EQ(record.drillState, DrillStateDrilling);
    // The block maxima of the acquisition reached the dialog's pump pressure.
    EXPECT_FALSE(depth->ControlText(depth::control::kPumpPressure).isEmpty());
}

}  // namespace
