#pragma once
// The three depth tracks: one class, CDepthTrack, told apart by a TrackKind; CTessalyView1,
// TessalyView2 and TessalyView3 are its three kinds, left to right.

#include "curves/tracks/curve_pane.h"
#include "curves/tracks/track_logic.h"
#include "shared/res_depth_record.h"

#include <QAbstractScrollArea>
#include <QPainter>

#include <array>
#include <cstdint>

class QMenu;

namespace tessaly {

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
    // The depth range, scales and bold phase the last data message left (contentHeight 0).
    curves::TrackRanges Ranges() const;
    // The content's size in pixels as the last paint laid it out.
    QSize ContentSize() const { return {m_contentWidth, m_contentHeight}; }
    // The content height the scroll range was last set from.
    int32_t ScrollHeight() const { return m_scrollHeight; }
    // 0: the gamma curves against measured depth, 1: against true vertical depth. The frame sets
    // all three tracks alike.
    int32_t YAxis() const { return m_yAxis; }
    void SetYAxis(int32_t yAxis) { m_yAxis = yAxis; }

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
    // A menu's choice of depth axis: through the frame to all three tracks.
    void ChooseYAxis(int32_t yAxis);

    const TrackKind& m_kind;
    platform::MessageTarget m_target;
    // The plot vector's order and curve counts, kept between paints.
    curves::BandIndex m_bandIndex;
    QMenu* m_menu = nullptr;
    int32_t m_scrollHeight = 0;
    int32_t m_contentWidth = 0;
    int32_t m_contentHeight = 0;
    int32_t m_boldPhase = 0;
    int32_t m_minDepth = 0;
    int32_t m_maxDepth = 30;
    int32_t m_gammaScale = 100;
    int32_t m_resScale = 100;
    int32_t m_yAxis = 0;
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

}  // namespace tessaly
