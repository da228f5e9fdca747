/*
 * Lets a test run the real frame from job to listed values and compare the outcome exactly. SetUp
 * prepares the folder, job, rig and fake Wits; a test then builds its frame and view and passes
 * them to Acquire, which issues the user's commands in order and returns the rows seen before the
 * stop. ExpectedRecords and Golden then give the records and bytes to expect, and DatabaseRows
 * reads back what was stored. File paths are mostly relative, so they depend on the current folder
 * that SetUp sets.
 */
#pragma once
// The road of the decoded-value list tests: the working folder with its database and job, the
// simulated rig on a pseudo-terminal playing a survey and a gamma/resistivity sequence, a fake
// Wits in its own process, stand-in record views, and the acquisition a user runs from the frame.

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
#include "depth/tracking/depth_settings.h"
#include "depth/tracking/depth_sys_dlg.h"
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
#include "decode_fixtures.h"
#include "fake_wits.h"
#include "qt_wait.h"
#include "schema_database.h"
#include "screenshot.h"
#include "scripted_prompts.h"
#include "shared/excel.h"
#include "shared/message_ids.h"
#include "sim/rig_sim.h"
#include "standin_depth_dialog.h"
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

namespace listroad {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testenv::WaitFor;

inline constexpr uint32_t kSurveyValueMsg = messages::WM_WITS_SURVEY_VALUE.number;

using testenv::FakeWits;

// A stand-in record view: every message with its payload copy, whatever it carries.
struct Endpoint {
    // The handler captures this, so an Endpoint has to stay where it was built while its target
    // can still deliver messages; a relocated one would leave the handler writing to the old
    // object.
    template <class P>
    explicit Endpoint(platform::MessageId<P> id)
    {
        target.MapMessage(id.number, [this](const platform::Message& m) {
            received.push_back(m);
            return intptr_t{0};
        });
    }
    platform::MessageTarget target;
    std::vector<platform::Message> received;
};

// Adding the length of the channel name makes the answer depend on the channel as well as the raw
// value: 0x3A on "RS_RT" gives 58 * 0.5 + 5 = 34.
inline double StandInLwd(int raw, const char* channel)
{
    // The test library's answer.
    return raw * 0.5 + static_cast<double>(std::strlen(channel));
}

// The byte image to compare a received payload with. Write gets a bare pointer, so the buffer must
// already have its full size.
inline std::vector<uint8_t> Golden(const GammaDepthRecord& record)
{
    std::vector<uint8_t> out(GammaDepthRecord::kSize);
    record.Write(out.data());
    return out;
}
inline std::vector<uint8_t> Golden(const ResDepthRecord& record)
{
    std::vector<uint8_t> out(ResDepthRecord::kSize);
    record.Write(out.data());
    return out;
}

// "%Y-%m-%d %H:%M:%S"
inline bool IsListTime(const std::string& text)
{
    // Checks the shape only: 9999-99-99 99:99:99 would pass as well.
    const std::string pattern = "dddd-dd-dd dd:dd:dd";
    if (text.size() != pattern.size())
        return false;
    // A 'd' accepts any digit, other characters must match literally. isdigit is undefined for
    // negative values, which bytes of UTF-8 text can be where char is signed, hence the cast.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (pattern[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != pattern[i])
            return false;
    return true;
}

inline float NextDepth(float depth)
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
        // The test's name keeps the folders of different tests apart.
        m_dir = testenv::FreshDir(std::string("list_road_") + info->name());
        fs::create_directory(m_dir / "Save");
        fs::create_directory(m_dir / "Data");
        m_cwd = std::make_unique<testenv::ScopedCurrentDir>(m_dir);
        std::string why;
        ASSERT_TRUE(testenv::CreateDatabaseFromSchema("Data/GammaDecodeData.db", DATABASE_SCHEMA_SQL, &why)) << why;
        const fs::path jobPath = m_dir / "job.ini";
        // The job file and the rig below get the same m_table, so that the decoder and the
        // simulated probe agree on the sequences.
        ASSERT_TRUE(WriteJobFile(jobPath, m_table, CorrectionSettings{}));
        ASSERT_TRUE(WritePathDat(jobPath.string()));

        sim::RigOptions options;
        options.speed = 8.0;
        std::string error;
        // ExpectedRecords relies on these values: 125 returns as the gamma and raw 3,10 as 0x3A.
        // Change them together.
        ASSERT_TRUE(sim::ParseScenario("base 10\npause 10\nseq 3 90 90\npause 10\nseq 2 125 raw:3,10\npause 600\n",
                                       options.scenario, &error))
            << error;
        m_rig = std::make_unique<sim::PtyRig>(options);
        m_rig->With([&](sim::RigSim& s) {
            s.SetProbeTable(m_table);
            return 0;
        });
        m_rig->Start();
        // Points COM1 at the pseudo-terminal, whose path exists once the rig has been built.
        // TearDown removes the entry, so that it does not outlive the rig.
        platform::Settings().SetValue("SerialPorts/COM1", m_rig->SlavePath());
        ASSERT_TRUE(m_wits.Start());
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, when the rig may not have
        // been built yet.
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
        // ASSERT macros return without a value, which a function returning a vector cannot do, so
        // they sit in a void lambda. A failure ends the lambda alone and Acquire still returns
        // rows, possibly empty; callers should check HasFatalFailure.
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
            // Collected for the failure message, to tell which values did arrive before the
            // timeout.
            std::string codes;
            for (const auto& r : view.History())
                codes += " " + std::to_string(r.code);
            ASSERT_TRUE(decoded) << "decoded codes:" << codes;
            // Runs the event loop a little longer, so that work still queued for the fourth value
            // is done before the rows are read.
            QTest::qWait(300);
            rows = view.DecodedModel().Rows();
            if (beforeStop)
                beforeStop();
            // The same command starts and stops the acquisition. The history must come through the
            // stop with its four values, and the rebuilt list with as many rows as before.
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
            // sqlite3_open usually hands back a handle even when it fails, and that handle must be
            // closed too; closing a null one does nothing.
            sqlite3_close(db);
            return out;
        }
        sqlite3_exec(
            db, sql,
            [](void* p, int n, char** values, char**) {
                // SQLite calls this once per result row. A null column becomes the text "NULL",
                // and returning 0 lets the query go on.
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
    // Reads history[2] and history[3], so the history must hold at least four values, in the order
    // the scenario plays them.
    static Expected ExpectedRecords(const std::vector<_uPulseCode>& history, DrillState state)
    {
        // The gamma value lies two steps past the start of the depth test, and the resistivity
        // value one step further.
        const float gammaDepth = NextDepth(NextDepth(displays::kDepthTestStart));
        Expected e;
        e.gamma.gamma = 125.0f;
        e.gamma.depth = gammaDepth;
        e.gamma.drillState = state;
        e.gamma.time = history[2].time;
        // Both records start with all channels at -1, the spare field included; then each gets its
        // one value.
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

    // Members are destroyed in reverse order, so the fake Wits and the rig go before m_cwd, and
    // m_cwd before the folder's path.
    const PulseModeRecord m_table = testenv::SurveyAndGammaTable();
    fs::path m_dir;
    std::unique_ptr<testenv::ScopedCurrentDir> m_cwd;
    testenv::ScopedScriptedPrompts m_prompts;
    std::unique_ptr<sim::PtyRig> m_rig;
    FakeWits m_wits{FAKE_WITS_RECEIVER_PATH};
};

}  // namespace listroad
