// The depth tracks' data messages, scrolling and context menu 327.
#include "curves/tracks/depth_track.h"

#include "curves/frame/main_frame.h"
#include "curves/frame/menu_bitmaps.h"
#include "curves/tables/tessaly_list_view.h"
#include "shared/message_ids.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

namespace tessaly {

namespace {

// Turns incoming plot snapshots into a track's depth range, scales and content height, and user
// input into scrolling and menu commands. Both data handlers take the same path: they note the
// vector, drop the band index, queue a repaint and let the track logic adjust a copy of the
// ranges, which Apply stores only on success. A new content height sets the scroll range, which is
// worked out again on each resize. Menu commands go on to the frame or its gamma table, and only
// the track whose kind leads moves the others.
const TrackKind kTrack1{"CTessalyView1", {{{&GammaPlotPoint::total, curves::kPlotGreen}, {}}}, 1, 0, 20, true};
// A firstSlot of 4 gives this track slots 4 to 7, between the first track's 0 to 3 and the third's
// 8 to 11.
const TrackKind kTrack2{"TessalyView2",
                        {{{&GammaPlotPoint::up, curves::kPlotBlue}, {&GammaPlotPoint::down, curves::kPlotRed}}},
                        2,
                        4,
                        30,
                        false};
const TrackKind kTrack3{"TessalyView3",
                        {{{&GammaPlotPoint::left, curves::kPlotRed}, {&GammaPlotPoint::right, curves::kPlotBlue}}},
                        2,
                        8,
                        30,
                        false};

}  // namespace

CTessalyView1::CTessalyView1(QWidget* parent) : CDepthTrack(kTrack1, parent) {}
TessalyView2::TessalyView2(QWidget* parent) : CDepthTrack(kTrack2, parent) {}
TessalyView3::TessalyView3(QWidget* parent) : CDepthTrack(kTrack3, parent) {}

// The kind is held by reference and must outlive the track, as the constants above do. CPlotPane
// is built before m_target and may therefore only bind the reference here, not use it.
CDepthTrack::CDepthTrack(const TrackKind& kind, QWidget* parent)
    : QAbstractScrollArea(parent), CPlotPane(m_target), m_kind(kind)
{
    setObjectName(QString::fromLatin1(kind.className));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(0, 0);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Qt no longer erases the viewport before a paint, so OnDraw has to fill the whole exposed
    // part itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    // actionTriggered comes after the slider position has moved but before the value follows;
    // OnVScroll depends on that gap to undo or pass on a move.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, &CDepthTrack::OnVScroll);
    m_target.MapMessage(messages::WM_GM_DATA_READY, [this](const messages::GammaCurveSnapshot& records,
                                                          const platform::Message& m) {
        return OnGmDataReady(records, m);
    });
    m_target.MapMessage(messages::tessaly::WM_RES_DATA_READY,
                        [this](const messages::ResPlotSnapshot& records, const platform::Message& m) {
                            return OnResDataReady(records, m);
                        });
    CreateMenu();
    OnInitialUpdate();
}

CDepthTrack::~CDepthTrack() = default;

void CDepthTrack::OnInitialUpdate()
{
    m_contentHeight = curves::InitialContentHeight(m_minDepth, m_maxDepth);
    SetScrollSizes(m_contentHeight);
}

void CDepthTrack::SetScrollSizes(int32_t height)
{
    m_scrollHeight = height;
    UpdateScrollRange();
}

// The range ends where the last page fills the viewport: height 900 in a 600 pixel viewport gives
// 0 to 300, with steps of 90 and 9. Content shorter than the viewport gives an empty range. The
// lower limit of 1 keeps the steps from becoming 0, as 50 / 100 would.
void CDepthTrack::UpdateScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    const int page = viewport()->height();
    bar->setRange(0, std::max(0, m_scrollHeight - page));
    bar->setPageStep(std::max(1, m_scrollHeight / 10));
    bar->setSingleStep(std::max(1, m_scrollHeight / 100));
}

void CDepthTrack::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    UpdateScrollRange();
}

curves::TrackRanges CDepthTrack::Ranges() const
{
    return {m_minDepth, m_maxDepth, m_gammaScale, m_resScale, m_boldPhase, 0};
}

// `gamma` selects the one scale that is stored; the other keeps its value, since the message did
// not concern it.
void CDepthTrack::Apply(const curves::TrackRanges& r, bool gamma)
{
    m_minDepth = r.minDepth;
    m_maxDepth = r.maxDepth;
    (gamma ? m_gammaScale : m_resScale) = gamma ? r.gammaScale : r.resScale;
    m_boldPhase = r.boldPhase;
    // Ranges() hands out a height of 0, so a 0 here means that no new height was set, and the
    // content and scroll range stay as they are.
    if (r.contentHeight > 0) {
        m_contentHeight = r.contentHeight;
        SetScrollSizes(m_contentHeight);
    }
}

// Returns 1 when the ranges were taken over and 0 when they were left alone. The vector is noted
// and the repaint queued even for a null or refused snapshot.
intptr_t CDepthTrack::OnGmDataReady(const messages::GammaCurveSnapshot& records, const platform::Message& m)
{
    Received(m, records);
    // The kept order and counts describe the previous records and would start the next paint's
    // curves at the wrong place.
    m_bandIndex.Forget();
    viewport()->update();
    CMainFrame* frame = ParentFrame(this);
    // -1 stands for a track without a frame or gamma table to ask.
    const int32_t range = frame && frame->GmTable() ? frame->GmTable()->GammaRange() : -1;
    curves::TrackRanges r = Ranges();
    if (!records || !curves::ApplyGammaData(r, *records, range))
        return 0;
    Apply(r, true);
    return 1;
}

intptr_t CDepthTrack::OnResDataReady(const messages::ResPlotSnapshot& records, const platform::Message& m)
{
    Received(m, records);
    m_bandIndex.Forget();
    viewport()->update();
    curves::TrackRanges r = Ranges();
    if (!records || !curves::ApplyResData(r, *records))
        return 0;
    Apply(r, false);
    return 1;
}

void CDepthTrack::CreateMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("menu%1").arg(kMenuId));
    const auto add = [this](const char* caption, int id, int bitmap, void (CDepthTrack::*handler)()) {
        QAction* action = m_menu->addAction(MenuBitmap(bitmap), QString::fromUtf8(caption));
        // Command() looks the action up by this name, so both must build it alike.
        action->setObjectName(QStringLiteral("command%1").arg(id));
        action->setData(id);
        connect(action, &QAction::triggered, this, handler);
    };
    add("绘图", kIdDrawCurves, 332, &CDepthTrack::OnDrawCurves);
    add("Y-井深", kIdYAxisMd, 333, &CDepthTrack::OnYAxisMd);
    add("Y-垂深", kIdYAxisTvd, 334, &CDepthTrack::OnYAxisTvd);
    add("打印信息设置", kIdPrintInfo, 335, &CDepthTrack::OnPrintInfoSettings);
}

QAction* CDepthTrack::Command(int id) const
{
    return m_menu->findChild<QAction*>(QStringLiteral("command%1").arg(id));
}

// Both captions are reset first, or the tick would pile up with each opening. With m_yAxis 1 the
// second entry is ticked and disabled, and the first can be chosen.
void CDepthTrack::OnRButtonDown(const QPoint& globalPos)
{
    QAction* md = Command(kIdYAxisMd);
    QAction* tvd = Command(kIdYAxisTvd);
    md->setText(QString::fromUtf8("Y-井深"));
    tvd->setText(QString::fromUtf8("Y-垂深"));
    md->setEnabled(true);
    tvd->setEnabled(true);
    QAction* shown = m_yAxis ? tvd : md;
    shown->setText(shown->text() + QString::fromUtf8(" √"));
    shown->setEnabled(false);
    m_menu->popup(globalPos);
}

void CDepthTrack::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton)
        OnRButtonDown(e->globalPosition().toPoint());
    QAbstractScrollArea::mousePressEvent(e);
}

bool CDepthTrack::viewportEvent(QEvent* e)
{
    // The viewport's mouse presses reach mousePressEvent; its context menu event does nothing.
    if (e->type() == QEvent::ContextMenu)
        return true;
    return QAbstractScrollArea::viewportEvent(e);
}

// Goes past QAbstractScrollArea's handler, which would turn arrow and page keys into scroll bar
// actions.
void CDepthTrack::keyPressEvent(QKeyEvent* e)
{
    // Keys do not scroll a track.
    QWidget::keyPressEvent(e);
}

void CDepthTrack::OnDrawCurves()
{
    if (CMainFrame* frame = ParentFrame(this); frame && frame->GmTable())
        frame->GmTable()->OnDrawCurves();
}

// The frame passes the choice to all its tracks; without a frame only this one changes.
void CDepthTrack::ChooseYAxis(int32_t yAxis)
{
    if (CMainFrame* frame = ParentFrame(this))
        frame->SetYAxis(yAxis);
    else
        SetYAxis(yAxis);
}

void CDepthTrack::OnYAxisMd()
{
    ChooseYAxis(0);
}

void CDepthTrack::OnYAxisTvd()
{
    ChooseYAxis(1);
}

void CDepthTrack::OnPrintInfoSettings()
{
    if (CMainFrame* frame = ParentFrame(this); frame && frame->GmTable())
        frame->GmTable()->OnPrintInfoSettings();
}

void CDepthTrack::OnVScroll(int action)
{
    QScrollBar* bar = verticalScrollBar();
    const bool drag = action == QAbstractSlider::SliderMove && bar->isSliderDown();
    const bool ends = action == QAbstractSlider::SliderToMinimum || action == QAbstractSlider::SliderToMaximum;
    if (drag || (m_kind.leads && ends)) {
        // Putting the position back to the old value leaves nothing for the scroll bar to take
        // over.
        bar->setSliderPosition(bar->value());
        return;
    }
    const bool step = action == QAbstractSlider::SliderSingleStepAdd || action == QAbstractSlider::SliderSingleStepSub ||
                      action == QAbstractSlider::SliderPageStepAdd || action == QAbstractSlider::SliderPageStepSub;
    if (!m_kind.leads || !step)
        return;
    CMainFrame* frame = ParentFrame(this);
    if (!frame)
        return;
    // The value is still the old one here; the position already holds the step's target.
    const int position = bar->sliderPosition();
    for (CDepthTrack* track : std::initializer_list<CDepthTrack*>{frame->Track2(), frame->Track3()}) {
        // setValue limits the position to the other bar's own range and triggers no action, so
        // this handler is not entered again.
        track->verticalScrollBar()->setValue(position);
        track->viewport()->repaint();
    }
}

}  // namespace tessaly
