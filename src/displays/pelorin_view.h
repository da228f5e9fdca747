#pragma once
// The dial pane: the directional dashboard (layout 1), the gamma curve panel (layout 2) and the
// resistivity curve panel (layout 3), drawn into an off-screen image and copied to the window in
// one piece. It also prints the gamma log.
//
// Values arrive as WM_DATA_UPDATE copies; the two record views post a snapshot of their point
// vectors (WM_GM_DATA_READY, WM_RES_PLOT_READY) that nobody changes, and the view keeps the last
// one it got and reads it on every paint.

#include "displays/curve_panel_layout.h"
#include "displays/gamma_log.h"
#include "displays/res_log.h"
#include "platform/message_target.h"
#include "shared/res_depth_record.h"

#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <any>
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CMainFrame;
class QPainter;
class QScrollBar;
class CGammaLogPrint;
namespace displays::panel {
struct ReceivedScroll;
}

namespace displays {

// The dashboard's values as the last WM_DATA_UPDATEs left them.
struct DashboardValues {
    std::array<float, 5> toolface{};
    std::array<int, 5> toolfaceGravity{};
    int toolfaceIndex = -1;
    float inclination = -1.0f;
    float azimuth = -1.0f;
    float pumpPressure = -1.0f;
};

// The curve panels' scroll bar: made (1) or not, and the position the panels are drawn from.
struct PanelScroll {
    int scrollBarCreated = 0;
    int scrollPos = 0;
};

// The full scales the last paint of each curve panel chose.
struct PanelFullScales {
    int gammaFullScale = 300;
    int resFullScale = 100;
};

// Where the last paint put the dashboard's dials and the panels' headers and plots.
struct ViewRects {
    QRectF toolfaceRect, azimuthRect, inclinationRect, pumpRect, infoRect;
    QRectF gammaHeaderRect, gammaPlotRect, resHeaderRect, resPlotRect;
};

// The depths a gamma print job covers.
struct PrintDepthRange {
    int printMinDepth = 0;
    int printMaxDepth = 0;
};

}  // namespace displays

class CPelorinView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kScrollBarId = 59394;

    explicit CPelorinView(CMainFrame& frame, QWidget* parent = nullptr);
    ~CPelorinView() override;

    platform::MessageTarget& Target() { return m_target; }
    CMainFrame& Frame() const { return m_frame; }

    // ---- Dashboard (layout 1)
    // WM_DATA_UPDATE: the value of a dashboard item, or none for a repaint only.
    intptr_t OnDataUpdate(const float* value, intptr_t item);
    void ResetDashboard();
    void OnInitialUpdate();
    void OnDestroy();
    void OnContextMenu(const QPoint& globalPos);
    // The edit menu (119) while it is open.
    QMenu* ContextMenu() const { return m_contextMenu; }
    // The whole view as it would be painted now, at the widget's size.
    QImage Render() const;
    void OnDraw(QPainter& painter, const QRectF& client) const;
    void DrawDashboard(QPainter& painter, const QRectF& client) const;
    void DrawToolfaceDial(QPainter& painter, const QRectF& rect) const;
    void DrawInclinationDial(QPainter& painter, const QRectF& rect) const;
    void DrawAzimuthDial(QPainter& painter, const QRectF& rect) const;
    void DrawPumpGauge(QPainter& painter, const QRectF& rect) const;
    void DrawInfoBox(QPainter& painter, const QRectF& rect) const;

    // ---- Curve panels (layouts 2 and 3)
    intptr_t OnGammaRecords(displays::GammaCurveSnapshot curve);
    intptr_t OnResistivityRecords(displays::ResPlotSnapshot plot);
    // Scroll codes 0 line up .. 7 bottom, as the scroll bar's actions map to them.
    void OnVScroll(int code, int thumbPosition = 0);
    // The scroll bar's QAbstractSlider actions, mapped to OnVScroll's codes.
    void OnScrollBarAction(int action);
    void DrawGammaPanel(QPainter& painter, const QRectF& client) const;
    void DrawResPanel(QPainter& painter, const QRectF& client) const;
    void DrawGammaHeader(QPainter& painter, const QRectF& rect) const;
    void DrawGammaCurves(QPainter& painter, const QRectF& rect) const;
    void DrawResHeader(QPainter& painter, const QRectF& rect) const;
    void DrawResCurves(QPainter& painter, const QRectF& rect) const;
    // Places the scroll bar beside the panel and shows it when the panel's vector has more than
    // 25 points; hides it on the dashboard. Run when the layout, the view's size or a vector
    // changes, never while painting: a child moved or shown from the paint asks for the next one.
    void PlaceScrollBar();
    QScrollBar* ScrollBar() const { return m_scrollBar; }

    // ---- Printing of the gamma log
    void OnFilePrint();
    void OnFilePrintPreview();
    intptr_t OnPrintPreviewRequest(QWidget* owner);
    CGammaLogPrint& Printing();

    // ---- State other windows and the tests read and set, each concern as one value
    // The record views' last snapshots (null before the first).
    const displays::GammaCurveSnapshot& GammaCurve() const { return m_pGammaCurve; }
    void SetGammaCurve(displays::GammaCurveSnapshot curve) { m_pGammaCurve = std::move(curve); }
    const displays::ResPlotSnapshot& ResPlot() const { return m_pResPlot; }
    void SetResPlot(displays::ResPlotSnapshot plot) { m_pResPlot = std::move(plot); }
    // The gamma panel's curve switches (the gamma view's plot commands set them).
    const displays::panel::GammaCurveSwitches& PlotSwitches() const { return m_plotSwitches; }
    void SetPlotSwitches(const displays::panel::GammaCurveSwitches& switches) { m_plotSwitches = switches; }
    // The depth range of the last gamma print job.
    const displays::PrintDepthRange& PrintRange() const { return m_printRange; }
    void SetPrintRange(const displays::PrintDepthRange& range) { m_printRange = range; }
    const displays::PanelScroll& Scroll() const { return m_scroll; }
    void SetScroll(const displays::PanelScroll& scroll) { m_scroll = scroll; }
    const displays::PanelFullScales& FullScales() const { return m_fullScales; }
    void SetFullScales(const displays::PanelFullScales& scales) { m_fullScales = scales; }
    const displays::DashboardValues& Dashboard() const { return m_dashboard; }
    const displays::ViewRects& Rects() const { return m_rects; }
    // The dialog the last preview request came from.
    QWidget* PreviewOwner() const { return m_previewOwner; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Moves the scroll bar to a newly announced vector's end as the plan says; the handlers' result.
    intptr_t FollowReceivedPoints(const displays::panel::ReceivedScroll& plan);

    CMainFrame& m_frame;
    platform::MessageTarget m_target;
    QScrollBar* m_scrollBar = nullptr;
    std::unique_ptr<CGammaLogPrint> m_print;
    QImage m_logo;  // resource 353 at 0.8 times its size
    QPointer<QMenu> m_contextMenu;

    displays::GammaCurveSnapshot m_pGammaCurve;
    displays::ResPlotSnapshot m_pResPlot;
    QWidget* m_previewOwner = nullptr;
    displays::PanelScroll m_scroll;
    displays::DashboardValues m_dashboard;
    displays::PrintDepthRange m_printRange;
    mutable displays::ViewRects m_rects;
    mutable displays::PanelFullScales m_fullScales;
    displays::panel::GammaCurveSwitches m_plotSwitches;
};
