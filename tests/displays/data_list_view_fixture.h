/*
 * Builds a frame with the list pane in it and replaces what surrounds the pane with things a test
 * can control: the depth source, the clock, the LWD converter and the endpoints of the other
 * views. A test makes a record with Value, passes it through Deliver and then looks at the rows,
 * the log file or what the recorders took. The depth dialog reads its bit depth and drilling state
 * through pointers into the fixture, so changing those members takes effect with the next value.
 * Posted messages arrive only when the event loop runs, which Deliver does once per value.
 */
#pragma once
// The decoded-value list pane in a frame of its own, in a private working folder: a stand-in depth
// dialog, a recorder of what the pane posts to the record views, and values fed as the decoder
// hands them on.

#include "displays/data_list_view.h"

#include "core/devices/lwd_bridge.h"
#include "core/frame/frame_shell.h"
#include "core/frame/job_session.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "core/windows/tarvel_dlg.h"
#include "displays/decode_log.h"
#include "platform/byte_io.h"
#include "platform/prompts.h"
#include "platform/settings.h"
#include "qt_wait.h"
#include "screenshot.h"
#include "scripted_prompts.h"
#include "shared/message_ids.h"
#include "test_environment.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace datalistviewtest {

namespace fs = std::filesystem;
using displays::ListRowTexts;
using platform::BoxResult;

const platform::OleDateTime kNow = platform::MakeDateTime({2024, 6, 30, 12, 0, 5});
// The same instant as kNow in the form the list prints; change the two together.
constexpr char kNowText[] = "2024-06-30 12:00:05";

// The depth dialog as the list reads it: a bit depth and a drilling state.
class DepthStub : public FrameShell::DepthDialog {
public:
    // Holds pointers rather than copies, so the values may change after the shell has created the
    // dialog. Both targets must outlive it.
    explicit DepthStub(float* bitDepth, DrillState* state) : m_bitDepth(bitDepth), m_state(state) {}
    QWidget* Window() override { return nullptr; }
    platform::MessageTarget* Target() override { return nullptr; }
    void LoadDepthSettings() override {}
    float BitDepth() const override { return *m_bitDepth; }
    DrillState GetDrillState() const override { return *m_state; }

private:
    float* m_bitDepth;
    DrillState* m_state;
};

// Every message a stand-in view endpoint received, with its payload copy.
struct Recorder {
    Recorder()
    {
        // One recorder maps all three messages, so a record posted to the wrong view is caught
        // there instead of being lost.
        for (uint32_t id : {messages::WM_DATA_UPDATE.number, messages::WM_GAMMA_RECORD.number, messages::WM_RES_RECORD.number})
            target.MapMessage(id, [this](const platform::Message& m) {
                received.push_back(m);
                return intptr_t{0};
            });
    }
    // Picks the messages with this id whose payload really is a T, in order of arrival, and pairs
    // each with its lParam, the code of the value. A message with another payload type is left
    // out, so tests check the size of the result first.
    template <class T, class P>
    std::vector<std::pair<T, intptr_t>> Of(platform::MessageId<P> id) const
    {
        std::vector<std::pair<T, intptr_t>> out;
        for (const auto& m : received)
            if (m.id == id.number && std::any_cast<T>(&m.payload))
                out.emplace_back(*std::any_cast<T>(&m.payload), m.lParam);
        return out;
    }
    platform::MessageTarget target;
    std::vector<platform::Message> received;
};

// The length of the channel name enters the result, so a wrong name can change the value as well
// as a wrong raw number. 0x3A on "RS_RT" gives 58 * 0.5 + 5 = 34.
inline double StandInLwd(int raw, const char* channel)
{
    return raw * 0.5 + static_cast<double>(std::strlen(channel));
}

inline _uPulseCode Value(uint8_t code, float value, float resolution = 0.5f, uint8_t flags = 0,
                  std::vector<uint8_t> raw = {})
{
    _uPulseCode r;
    r.code = code;
    r.value = value;
    r.resolution = resolution;
    r.flags = flags;
    // Raw bytes beyond the record's array are dropped, and those not given keep their default.
    for (std::size_t i = 0; i < raw.size() && i < r.raw.size(); ++i)
        r.raw[i] = raw[i];
    return r;
}

class DataListViewTest : public ::testing::Test {
protected:
    // The order matters: the Save folder comes before anything can be logged, the depth dialog
    // factory before the gamma layout that calls it, and clock and converter before the first
    // value.
    DataListViewTest()
    {
        fs::create_directory(m_dir / "Save");
        m_frame = std::make_unique<CMainFrame>();
        m_frame->Shell().SetDepthDialogFactory(
            [this](CMainFrame&) { return std::make_unique<DepthStub>(&m_bitDepth, &m_drillState); });
        m_frame->Shell().OnShowGamma();  // the gamma layout creates the depth dialog
        m_view = new CDataListView(*m_frame);
        m_view->SetClock([] { return kNow; });
        m_view->SetLwdConverter(StandInLwd);
        FrameShell::DisplayPanes panes;
        panes.dataListView = m_view;
        panes.dataListTarget = &m_view->Target();
        panes.dialTarget = &m_dial.target;
        panes.gammaTarget = &m_gamma.target;
        panes.resTarget = &m_res.target;
        panes.setDisplayMode = [this](int mode) { m_view->SetDisplayMode(mode); };
        panes.showHistory = [this] { m_view->OnTabChange(); };
        // The panes are handed over when complete; from here on the shell reaches the view through
        // its target and the two callbacks.
        m_frame->Shell().SetDisplayPanes(panes);
        m_frame->resize(1000, 700);
    }
    ~DataListViewTest() override
    {
        // The frame goes first, while the recorders and depth values it refers to still exist. The
        // library setting is removed so that a path stored by one test does not reach the next.
        m_frame.reset();
        platform::Settings().Remove(kLwdLibrarySetting);
    }

    // A value handled as the frame delivers it, then the posts taken.
    _uPulseCode Deliver(_uPulseCode record)
    {
        // The pane stamps and corrects the record in place, so the copy returned is the one that
        // was logged and not the one passed in.
        m_view->OnDecodedValue(record);
        QCoreApplication::processEvents();
        return record;
    }
    void SelectTab(int tab) { m_view->TabStrip()->setCurrentIndex(tab); }
    std::vector<ListRowTexts> Rows() const { return m_view->DecodedModel().Rows(); }
    // What the table view shows, cell by cell.
    std::string Shown(int row, int column) const
    {
        const QAbstractItemModel* model = m_view->DecodedList()->model();
        return model->data(model->index(row, column)).toString().toStdString();
    }
    std::vector<uint8_t> DecodeLog() const { return testenv::ReadFileBytes(m_dir / "Save/decode.log"); }
    // Copies the coefficients, changes the one field the member pointer names and stores the whole
    // set again, leaving the others as they were.
    void SetCoefficient(float GammaCoefficients::*field, float value)
    {
        GammaCoefficients coefficients = m_frame->Job().Coefficients();
        coefficients.*field = value;
        m_frame->Job().SetCoefficients(coefficients);
    }

    // Declaration order is construction order: the folder must exist before m_cwd enters it. The
    // depth values and recorders stand before m_frame, so they are destroyed after it.
    fs::path m_dir = testenv::FreshDir("data_list_view");
    testenv::ScopedCurrentDir m_cwd{m_dir};
    testenv::ScopedScriptedPrompts m_prompts;
    float m_bitDepth = 0.0f;
    DrillState m_drillState = DrillStateNone;
    Recorder m_dial, m_gamma, m_res;
    std::unique_ptr<CMainFrame> m_frame;
    CDataListView* m_view = nullptr;
};

}  // namespace datalistviewtest
