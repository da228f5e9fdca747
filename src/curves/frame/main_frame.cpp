/*
 * Builds the editor's window from nested splitters, divides the space among the panes, and passes
 * plot snapshots and keyboard focus to them. The layout value is the central state: it is loaded
 * before the panes exist, changed by the two layout commands, and both applied and stored by
 * RecalcPaneLayout. Whether the Save folder exists is found at the start; without it the layout is
 * not stored and a warning is shown later.
 */
#include "curves/frame/main_frame.h"
#include "curves/tables/res_curve_list_view.h"

#include "curves/printing/gamma_log_print_view.h"
#include "curves/tracks/depth_track.h"
#include "curves/tracks/title_view.h"
#include "curves/tables/tessaly_list_view.h"
#include "platform/file_io.h"
#include "platform/prompts.h"
#include "shared/message_ids.h"
#include "shared/qor_splitter_wnd.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScreen>

namespace tessaly {

namespace {

// Truncates, so the parts can add up to less than the whole. For a width of 1003, three parts of
// 0.2 give 200 each and one of 0.4 gives 401, which leaves 2 pixels over.
int Part(double fraction, int whole)
{
    return static_cast<int>(fraction * whole);
}

}  // namespace

// The order matters: PreCreateWindow sets the size and loads the layout, CreateMenus fills the
// menu bar that OnCreateClient measures, and RecalcPaneLayout needs the finished panes.
CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("CMainFrame"));
    PreCreateWindow();
    CreateMenus();
    OnCreateClient();
    RecalcPaneLayout();
}

CMainFrame::~CMainFrame()
{
    // The panes' focus leaves while they are destroyed: nothing of the frame may run then.
    disconnect(m_focusWatch);
}

// The result is a reference, so there is no null to return: a window outside the frame ends the
// program with its class name in the message.
ProgramVariables& FrameVariables(const QWidget* window)
{
    CMainFrame* frame = ParentFrame(window);
    if (frame == nullptr)
        qFatal("FrameVariables: %s is not inside the main frame",
               window ? window->metaObject()->className() : "no window");
    return frame->Variables();
}

bool CMainFrame::PreCreateWindow()
{
    // Caption, system menu, sizing border and maximise box; no minimise box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromUtf8(kTitle));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->geometry();
        resize(Part(0.8, desktop.width()), Part(0.8, desktop.height()));
    }

    // Without the folder nothing can be kept: the window opens with the defaults and says so
    // once it shows. Nothing is created.
    m_saveMissing = !platform::FileExists("Save");
    // A folder without the file gets one holding the default layout. If an existing file cannot be
    // read, the default stays in m_displayType.
    if (!m_saveMissing) {
        if (platform::FileExists(curves::kDisplayTypePath))
            curves::ReadDisplayType(curves::kDisplayTypePath, m_displayType);
        else
            curves::StoreDisplayType(curves::kDisplayTypePath, m_displayType);
    }
    LoadCurveOptions();
    return true;
}

bool CMainFrame::OnCreateClient()
{
    // Creation sizes: they stay for a layout other than 1 or 2. The client area is what the
    // menu bar leaves of the frame.
    const QSize client = size() - QSize(0, menuBar()->sizeHint().height());
    const int w = client.width();
    const int h = client.height();

    m_outerSplitter = new CQorSplitterWnd(Qt::Vertical, this);
    m_outerSplitter->setObjectName(QStringLiteral("outerSplitter"));
    m_topSplitter = new CQorSplitterWnd(Qt::Horizontal, m_outerSplitter);
    m_topSplitter->setObjectName(QStringLiteral("topSplitter"));
    m_bottomSplitter = new CQorSplitterWnd(Qt::Horizontal, m_outerSplitter);
    m_bottomSplitter->setObjectName(QStringLiteral("bottomSplitter"));
    m_outerSplitter->addWidget(m_topSplitter);
    m_outerSplitter->addWidget(m_bottomSplitter);

    m_pTitleView = new TitleView;
    m_pTopRightView = new CTessalisView;
    CTessalisView::SetStartValues(m_variables.GammaPrintSettings);
    m_topSplitter->addWidget(m_pTitleView);
    m_topSplitter->addWidget(m_pTopRightView);
    m_topSplitter->SetIdealSize(0, w);
    m_topSplitter->SetIdealSize(1, w);

    m_pTrack1 = new CTessalyView1;
    m_pTrack2 = new TessalyView2;
    m_pTrack3 = new TessalyView3;
    m_pGmTable = new CTessalyListView;
    m_pResTable = new CResCurveListView;
    // The positions here are the indexes RecalcPaneLayout uses: 0 to 2 for the tracks, 3 for the
    // gamma table, 4 for the resistivity table.
    QWidget* const bottom[] = {m_pTrack1, m_pTrack2, m_pTrack3, m_pGmTable, m_pResTable};
    const double widths[] = {0.1, 0.1, 0.1, 0.3, 0.4};
    for (int i = 0; i < 5; ++i) {
        m_bottomSplitter->addWidget(bottom[i]);
        m_bottomSplitter->SetIdealSize(i, Part(widths[i], w));
    }
    m_outerSplitter->SetIdealSize(0, Part(0.3, h));
    m_outerSplitter->SetIdealSize(1, Part(0.7, h));
    for (CQorSplitterWnd* splitter : {m_outerSplitter, m_bottomSplitter, m_topSplitter})
        splitter->RecalcLayout();

    setCentralWidget(m_outerSplitter);
    // Set last: until then RecalcPaneLayout skips the splitters and the central widget, which may
    // not exist yet.
    m_panesReady = true;
    return true;
}

void CMainFrame::RecalcPaneLayout()
{
    if (m_panesReady) {
        const QSize client = centralWidget()->size();
        const int w = client.width();
        const int h = client.height();
        m_outerSplitter->SetIdealSize(0, Part(0.07, h));
        m_outerSplitter->SetIdealSize(1, Part(0.93, h));
        m_topSplitter->SetIdealSize(0, Part(0.6, w));
        m_topSplitter->SetIdealSize(1, Part(0.4, w));
        for (int i = 0; i < 3; ++i)
            m_bottomSplitter->SetIdealSize(i, Part(0.2, w));
        // The table not in use gets width 0. At a width of 1000 the gamma layout gives 200, 200,
        // 200, 400 and 0. Any other layout value leaves both tables' ideal sizes as they were.
        if (m_displayType == curves::DisplayTypeGamma) {
            m_bottomSplitter->SetIdealSize(3, Part(0.4, w));
            m_bottomSplitter->SetIdealSize(4, 0);
        } else if (m_displayType == curves::DisplayTypeResistivity) {
            m_bottomSplitter->SetIdealSize(3, 0);
            m_bottomSplitter->SetIdealSize(4, Part(0.4, w));
        }
        for (CQorSplitterWnd* splitter : {m_outerSplitter, m_bottomSplitter, m_topSplitter}) {
            splitter->HideBars();
            splitter->RecalcLayout();
        }
    }
    if (!m_saveMissing)
        curves::StoreDisplayType(curves::kDisplayTypePath, m_displayType);
}

void CMainFrame::LoadCurveOptions()
{
    // The options are replaced as a whole, and only when the read gives a result, so a failed
    // reload keeps the ones in use.
    if (auto options = curves::ReadCurveOptions(curves::kCurveOptionPath))
        m_curveOptions = std::move(*options);
}

void CMainFrame::OnGmLayout()
{
    m_displayType = curves::DisplayTypeGamma;
    RecalcPaneLayout();
    // The top row is divided alike in both layouts, so a switch does not resize this pane and its
    // repaint has to be requested.
    m_pTopRightView->update();
}

void CMainFrame::OnResLayout()
{
    m_displayType = curves::DisplayTypeResistivity;
    RecalcPaneLayout();
    m_pTopRightView->update();
}

void CMainFrame::SetYAxis(int32_t yAxis)
{
    // All three tracks get the new axis before the table is told to draw, so none of them draws
    // with the old one.
    for (CDepthTrack* track : std::initializer_list<CDepthTrack*>{m_pTrack1, m_pTrack2, m_pTrack3})
        track->SetYAxis(yAxis);
    if (m_pGmTable)
        m_pGmTable->OnDrawCurves();
}

void CMainFrame::ShowStartupWarnings()
{
    if (!m_saveMissing)
        return;
    platform::MessageBoxRequest box;
    box.text = "未找到Save文件夹，设置和数据将无法读写。";
    box.caption = "Tessalis";
    box.icon = platform::BoxIcon::Warning;
    platform::MessageBox(box);
}

template <class Snapshot>
void CMainFrame::SendPlotData(platform::MessageId<Snapshot> message, const Snapshot& records)
{
    for (CPlotPane* pane : std::initializer_list<CPlotPane*>{m_pTrack1, m_pTrack2, m_pTrack3, m_pTitleView})
        pane->Target().SendMessage(message, 0, 0, records);
}
// The template's body is in this file, so each snapshot type sent from another file needs an
// instantiation here, or the program does not link.
template void CMainFrame::SendPlotData(platform::MessageId<messages::GammaCurveSnapshot>,
                                       const messages::GammaCurveSnapshot&);
template void CMainFrame::SendPlotData(platform::MessageId<messages::ResPlotSnapshot>, const messages::ResPlotSnapshot&);

void CMainFrame::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    RecalcPaneLayout();
}

// OnNextPane moves in this order. A new pane also needs the count 7 raised here and in both loops
// there.
QWidget* CMainFrame::Pane(int index) const
{
    QWidget* const panes[] = {m_pTitleView, m_pTopRightView, m_pTrack1, m_pTrack2,
                              m_pTrack3,    m_pGmTable,      m_pResTable};
    return index >= 0 && index < 7 ? panes[index] : nullptr;
}

void CMainFrame::OnNextPane(bool forward)
{
    // Panes in the splitters' order, row by row; hidden (zero-width) ones are skipped.
    int current = -1;
    // The focus is often on a child of a pane, such as a cell editor, so ancestors count too.
    // current stays -1 when no pane holds it.
    for (int i = 0; i < 7 && current < 0; ++i)
        if (QWidget* focus = QApplication::focusWidget(); focus && (focus == Pane(i) || Pane(i)->isAncestorOf(focus)))
            current = i;
    for (int step = 1; step <= 7; ++step) {
        // Going back adds 7 - step, which keeps the dividend from going negative. From pane 6
        // forward, (6 + 1) % 7 is 0; from pane 0 back, (0 + 6) % 7 is 6. Without a focused pane,
        // forward starts at 0 and back at 6. Seven steps try each pane once, ending with the
        // current one.
        const int next = ((current < 0 ? (forward ? -1 : 0) : current) + (forward ? step : 7 - step)) % 7;
        QWidget* pane = Pane(next);
        if (pane->width() > 0 && pane->height() > 0) {
            pane->setFocus(Qt::ShortcutFocusReason);
            return;
        }
    }
}

}  // namespace tessaly
