// The dial pane's curve panels with a gamma and a resistivity view of the test's own, for the panel tests.
#pragma once


#include "core/frame/command_table.h"
#include "core/frame/frame_shell.h"
#include "core/frame/job_session.h"
#include "core/frame/main_frame.h"
#include "core/survey/correction_settings.h"
#include "core/survey/job_file.h"
#include "core/survey/pulse_mode_record.h"
#include "displays/display_panes.h"
#include "displays/curve_panel_layout.h"
#include "displays/gamma_log.h"
#include "displays/gamma_view.h"
#include "displays/pelorin_view.h"
#include "paint_counter.h"
#include "panel_test_points.h"
#include "payload_mismatches.h"
#include "qt_wait.h"
#include "screenshot.h"
#include "scripted_prompts.h"
#include "shared/message_ids.h"
#include "test_environment.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

namespace curve_panels_test {


namespace fs = std::filesystem;
using panel_test::Gamma;
using panel_test::kEmpty;
using panel_test::Res;
using testenv::WaitFor;

const QColor kGreen(15, 127, 18);
const QColor kRed(252, 13, 27);
const QColor kBlue(13, 27, 234);
const QColor kBlack(0, 0, 0);
const QColor kGrey(134, 133, 133);
const QColor kOutside(200, 200, 255);  // image area the panel does not own

inline bool Same(QRgb pixel, const QColor& c)
{
    return qRed(pixel) == c.red() && qGreen(pixel) == c.green() && qBlue(pixel) == c.blue();
}

// Whether the 5 x 5 patch around a point holds the colour.
inline bool PatchHas(const QImage& image, double x, double y, const QColor& c)
{
    const int cx = static_cast<int>(std::lround(x));
    const int cy = static_cast<int>(std::lround(y));
    for (int py = cy - 2; py <= cy + 2; ++py)
        for (int px = cx - 2; px <= cx + 2; ++px)
            if (image.valid(px, py) && Same(image.pixel(px, py), c))
                return true;
    return false;
}

inline int CountColour(const QImage& image, const QRect& area, const QColor& c)
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += Same(image.pixel(x, y), c) ? 1 : 0;
    return n;
}

// Pixels clearly darker than the white ground: text and lines.
inline int CountDark(const QImage& image, const QRect& area)
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    return n;
}

// A 24 x 12 box centred on a label position.
inline QRect LabelBox(double x, double y)
{
    return QRect(static_cast<int>(x) - 12, static_cast<int>(y) - 6, 24, 12);
}

using DrawFn = void (CPelorinView::*)(QPainter&, const QRectF&) const;

// Points as a record view posts them to the dial pane.
template <class Point>
inline std::shared_ptr<const std::vector<Point>> Snapshot(std::vector<Point> points)
{
    return std::make_shared<const std::vector<Point>>(std::move(points));
}

class CurvePanelsTest : public ::testing::Test {
protected:
    CurvePanelsTest()
    {
        fs::create_directory(m_dir / "Save");
        fs::create_directory(m_dir / "Data");
        m_frame = std::make_unique<CMainFrame>();
        m_gamma = new CGammaView(*m_frame);
        m_view = std::make_unique<CPelorinView>(*m_frame);
        m_view->resize(1000, 600);
        // The dial pane stays a window of the test's own; the frame reaches it by its target.
        FrameShell::DisplayPanes panes;
        panes.gammaView = m_gamma;
        panes.dialTarget = &m_view->Target();
        panes.gammaTarget = &m_gamma->Target();
        panes.layoutChanged = [this] { m_view->PlaceScrollBar(); };
        m_frame->Shell().SetDisplayPanes(panes);
        // Whatever the views post at start-up is delivered before a test sets its vectors.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        m_view->SetGammaCurve(nullptr);
        m_view->SetResPlot(nullptr);
    }

    ~CurvePanelsTest() override
    {
        m_view.reset();
        m_frame.reset();
    }

    // One panel routine on an off-screen image at 96 dpi, outside the client in a colour of its own.
    QImage Paint(DrawFn draw, const QRectF& client = QRectF(0, 0, 1000, 600)) const
    {
        QImage image(1000, 600, QImage::Format_RGB32);
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        image.fill(kOutside);
        QPainter painter(&image);
        (m_view.get()->*draw)(painter, client);
        return image;
    }

    void ShowGamma(std::vector<GammaPlotPoint> points, int32_t range)
    {
        m_gamma->SetGammaRange(range);
        m_view->SetGammaCurve(Snapshot(std::move(points)));
    }

    void ShowRes(std::vector<ResDepthRecord> points) { m_view->SetResPlot(Snapshot(std::move(points))); }

    fs::path m_dir = testenv::FreshDir("curve_panels");
    testenv::ScopedCurrentDir m_cwd{m_dir};
    testenv::ScopedScriptedPrompts m_prompts;
    std::unique_ptr<CMainFrame> m_frame;
    CGammaView* m_gamma = nullptr;  // owned by the frame's splitter
    std::unique_ptr<CPelorinView> m_view;
};

// Plot area of the 1000 x 600 client: (0, 60, 1000, 540); track from 150, 830 pixels wide.
constexpr double kTrackLeft = 150;
constexpr double kTrack = 830;
inline double RowY(double metres) { return 60 + 540.0 / 25 * metres; }

}  // namespace curve_panels_test
