#pragma once
// The seven panes of the curve editor's frame. Each is its own class so that the tracks, the
// title strip, the two tables and the printing view can grow in place; they reach each other
// only through the frame's pane pointers (ParentFrame).

#include "curves/tracks/track_logic.h"
#include "curves/printing/gamma_log_print.h"
#include "platform/message_target.h"
#include "shared/message_ids.h"
#include "shared/res_depth_record.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QPrinter>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>
#include <memory>

class QMenu;

namespace tessaly {
class CMainFrame;

// The frame a pane lives in, nullptr outside one.
CMainFrame* ParentFrame(const QWidget* pane);

// What every pane has: a message target for the frame's direct messages, the focus for F6, and
// the editor's background.
class CCurvePane : public QWidget {
    Q_OBJECT
public:
    explicit CCurvePane(const char* className, QWidget* parent = nullptr);
    platform::MessageTarget& Target() { return m_target; }

protected:
    void paintEvent(QPaintEvent* e) override;
    platform::MessageTarget m_target;
};

// The plots' text font: "Arial" at `points`, which the start-up font mapping turns into the
// installed face, the generic sans serif as its fallback.
QFont CreateArialFont(qreal points);

// What the tracks and the title strip have in common: the message target through which the
// tables send a snapshot of their plot vectors, read during the call for the ranges and scales.
// They keep no copy of a vector: the tracks read the table's again through the frame's pane
// pointers whenever they paint.
class CPlotPane {
public:
    explicit CPlotPane(platform::MessageTarget& target) : m_plotTarget(target) {}
    virtual ~CPlotPane() = default;
    CPlotPane(const CPlotPane&) = delete;
    CPlotPane& operator=(const CPlotPane&) = delete;

    platform::MessageTarget& Target() { return m_plotTarget; }
    // The last plot vector received while its sender still holds it (null then), and from
    // which message.
    std::shared_ptr<const void> PlotVector() const { return m_plotVector.lock(); }
    uint32_t PlotMessage() const { return m_plotMessage; }
    int PlotMessageCount() const { return m_plotCount; }

protected:
    // Notes a data message's vector and kind.
    void Received(const platform::Message& m, std::shared_ptr<const void> vector);

private:
    platform::MessageTarget& m_plotTarget;
    std::weak_ptr<const void> m_plotVector;
    uint32_t m_plotMessage = 0;
    int m_plotCount = 0;
};

// The title strip above the tracks: names, colours and ranges of their curves and the depth
// axis in use.
class TitleView : public CCurvePane, public CPlotPane {
    Q_OBJECT
public:
    explicit TitleView(QWidget* parent = nullptr);
    using CCurvePane::Target;

    intptr_t OnGmDataReady(const messages::GammaCurveSnapshot& records, const platform::Message& m);
    intptr_t OnResDataReady(const messages::ResPlotSnapshot& records, const platform::Message& m);
    void OnDraw(QPainter& painter);
    void DrawGmTitle(QPainter& painter, const QRect& client);
    void DrawResTitle(QPainter& painter, const QRect& client);

    int32_t m_gammaScale = 100;
    int32_t m_resScale = 100;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// What tells the three depth tracks apart.
struct TrackKind {
    struct GammaCurve {
        float GammaPlotPoint::*value;
        QRgb colour;
    };
    const char* className;
    std::array<GammaCurve, 2> gamma;
    int gammaCurves;
    int firstSlot;        // its four CurveOptions slots
    int lastLabelOffset;  // left of x0, the last depth label of the gamma drawing
    bool leads;           // its line and page scrolling moves the other two tracks
};

// A depth track: curves against depth at 30 pixels per metre, scrolled vertically. Each paint
// draws only the exposed part of the content, at its content coordinates.
class CDepthTrack : public QAbstractScrollArea, public CPlotPane {
    Q_OBJECT
public:
    // Menu 327.
    static constexpr int kMenuId = 327;
    static constexpr int kIdDrawCurves = 32781;    // "绘图"
    static constexpr int kIdYAxisMd = 32782;       // "Y-井深"
    static constexpr int kIdYAxisTvd = 32783;      // "Y-垂深"
    static constexpr int kIdPrintInfo = 32784;     // "打印信息设置"

    CDepthTrack(const TrackKind& kind, QWidget* parent);
    ~CDepthTrack() override;

    void OnInitialUpdate();
    intptr_t OnGmDataReady(const messages::GammaCurveSnapshot& records, const platform::Message& m);
    intptr_t OnResDataReady(const messages::ResPlotSnapshot& records, const platform::Message& m);
    // Draws the part `exposed` of the content (content coordinates) by the frame's layout.
    void OnDraw(QPainter& painter, const QRect& exposed);
    void OnRButtonDown(const QPoint& globalPos);
    void OnDrawCurves();
    void OnYAxisMd();
    void OnYAxisTvd();
    void OnPrintInfoSettings();
    // A scroll bar action: thumb drags are undone; a leading track's line and page steps move
    // the other two tracks with it.
    void OnVScroll(int action);

    QMenu* ContextMenu() const { return m_menu; }
    QAction* Command(int id) const;
    const TrackKind& Kind() const { return m_kind; }
    curves::TrackRanges Ranges() const;
    // The content height the scroll range was last set from.
    int32_t ScrollHeight() const { return m_scrollHeight; }

    int32_t m_contentWidth = 0;
    int32_t m_contentHeight = 0;
    int32_t m_boldPhase = 0;
    int32_t m_minDepth = 0;
    int32_t m_maxDepth = 30;
    int32_t m_gammaScale = 100;
    int32_t m_resScale = 100;
    // 0: the gamma curves against measured depth, 1: against true vertical depth.
    int32_t m_yAxis = 0;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool viewportEvent(QEvent* e) override;

private:
    void SetScrollSizes(int32_t height);
    void UpdateScrollRange();
    void Apply(const curves::TrackRanges& r, bool scale);
    void DrawFrameAndGrid(QPainter& painter, const QRect& exposed, const curves::TrackGeometry& g, bool gamma);
    void DrawGammaCurves(QPainter& painter, const QRect& exposed, const curves::TrackGeometry& g);
    void DrawResCurves(QPainter& painter, const QRect& exposed, const curves::TrackGeometry& g);
    void CreateMenu();
    void SetYAxis(int32_t yAxis);

    const TrackKind& m_kind;
    platform::MessageTarget m_target;
    // The plot vector's order and curve counts, kept between paints.
    curves::BandIndex m_bandIndex;
    QMenu* m_menu = nullptr;
    int32_t m_scrollHeight = 0;
};

class CTessalyView1 : public CDepthTrack {
    Q_OBJECT
public:
    explicit CTessalyView1(QWidget* parent = nullptr);
};

class TessalyView2 : public CDepthTrack {
    Q_OBJECT
public:
    explicit TessalyView2(QWidget* parent = nullptr);
};

class TessalyView3 : public CDepthTrack {
    Q_OBJECT
public:
    explicit TessalyView3(QWidget* parent = nullptr);
};

// The top-right view, which prints the gamma log; the File menu's print commands always reach it.
class CTessalisView : public CCurvePane {
    Q_OBJECT
public:
    static constexpr const char* kHeaderPicture = ":/curves/header_picture.png";

    // Gives the gamma print settings' numbers their start values.
    explicit CTessalisView(QWidget* parent = nullptr);
    ~CTessalisView() override;

    // File 57607 / Ctrl+P, 57609 / Ctrl+D and 57606 "打印设置(&R)...".
    void OnFilePrint();
    void OnFilePrintPreview();
    void OnFilePrintSetup();

    // ---- The job's steps, print and preview alike
    // Printing asks with the print dialog (false: cancelled); a preview asks nothing.
    bool OnPreparePrinting(bool preview);
    // The depth range of g_gammaPrintRecords at the printer's measures; the last page (0 for a
    // refused job, which leaves the depths alone).
    int OnBeginPrinting(const QPrinter& printer);
    // The refusal box of a job that cannot be printed (a bad depth, too many pages): true then.
    bool JobRefused();
    // Page (from 1: the well header) on painter, in device pixels from the printable area's corner.
    void OnPrint(QPainter& painter, const QPrinter& printer, int page);
    void OnEndPrinting() {}
    // The one page loop of print and preview; false when the printer cannot start.
    bool PrintDocument(QPrinter& printer);

    static gamma_print::PrintMeasures Measures(const QPrinter& printer);
    static void PaintPage(QPainter& painter, const curves::LogPage& page);

    int PrintRequests() const { return m_printRequests; }
    int PreviewRequests() const { return m_previewRequests; }
    int MinDepth() const { return m_minDepth; }
    int MaxDepth() const { return m_maxDepth; }
    int LastPage() const { return m_job.lastPage; }
    // The printer of every job; the set-up's and the print dialog's choices stay with it.
    QPrinter& Printer() { return *m_printer; }

protected:
    // On screen: the name of the current layout.
    void paintEvent(QPaintEvent* e) override;

private:
    std::unique_ptr<QPrinter> m_printer;
    curves::GammaPrintJob m_job;
    int m_minDepth = 0;
    int m_maxDepth = 0;
    int m_printRequests = 0;
    int m_previewRequests = 0;
};

}  // namespace tessaly
