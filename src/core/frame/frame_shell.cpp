/*
 * Builds the main window's menus, toolbar, status bar and nested splitters, then keeps them in
 * step with the rig line, the pressure pipeline and the menu switches. An action's trigger goes to
 * RunCommand, which finds the handler, checks the command's rule against a fresh context, runs it
 * and refreshes all states. The timer, an opening menu and RegisterCommand start the same refresh.
 * A layout change sets the splitter sizes first and then stores the layout number, which also
 * notifies the dial view. Actions and labels are created before the timer starts, because the
 * refresh uses them.
 */
#include "core/frame/frame_shell.h"

#include "platform/qt_text.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "core/windows/wave_view.h"
#include "shared/qor_splitter_wnd.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <utility>

namespace {

// The toolbar's pictures, drawn here: a rounded tile in the colour of the command's group with
// the first character of its tooltip.
QIcon CommandIcon(const CommandInfo& command)
{
    QColor colour(70, 110, 160);
    const std::string_view menu = command.menu;
    if (menu == "文件(&F)")
        colour = QColor(110, 110, 110);
    else if (menu == "通信")
        colour = QColor(40, 130, 70);
    else if (menu == "设置")
        colour = QColor(150, 100, 30);
    else if (menu == "定向探管" || menu == "司显")
        colour = QColor(40, 90, 170);
    else if (menu == "数据记录")
        colour = QColor(160, 50, 50);
    else if (menu == "伽马(GAMMA)")
        colour = QColor(120, 60, 150);
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(1.5, 1.5, 21, 21), 4, 4);
    painter.fillPath(tile, colour);
    painter.setPen(QPen(colour.darker(140), 1));
    painter.drawPath(tile);
    QString glyph = platform::QtText(command.tooltip).left(1);
    if (glyph.isEmpty())
        glyph = platform::QtText(CaptionText(command)).left(1);
    QFont font = painter.font();
    font.setPixelSize(14);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, glyph);
    painter.end();
    return QIcon(pixmap);
}

// Left-to-right order of the panes, as CreateStatusBar adds them. Lookups go by id, so a pane can
// be moved here alone.
constexpr int kPaneOrder[] = {pane::kLink, pane::kSync,  pane::kSequence, pane::kCount, pane::kSymbol,
                              pane::kPump, pane::kCaps, pane::kNum,      pane::kScroll};

}  // namespace

FrameShell::FrameShell(CMainFrame& frame) : m_frame(frame)
{
    CreateMenusAndToolBar();
    CreateStatusBar();
    CreateClient();

    // The frame owns the timer while the callback captures the shell, so the timer has to be
    // stopped before the shell goes; the destructor does this through StopUpdates.
    m_updateTimer = new QTimer(&m_frame);
    m_updateTimer->setInterval(kCommandUpdateMs);
    QObject::connect(m_updateTimer, &QTimer::timeout, &m_frame, [this] { UpdateCommandStates(); });
    m_updateTimer->start();

    // The flag is taken as auto& because the switches have two integer types, and captured by
    // reference so that the handler flips the member itself. Writing to m_handlers directly avoids
    // the refresh that RegisterCommand would run for each entry.
    const auto toggle = [this](int id, auto& flag) {
        m_handlers[id] = [&flag] { flag = flag ? 0 : 1; };
    };
    toggle(cmd::kDatabase, m_databaseEnabled);
    toggle(cmd::kRssEnable, m_rssEnabled);
    toggle(cmd::kNearBitEnable, m_nearBitEnabled);
    toggle(cmd::kDepthTest, m_depthTestEnabled);
    m_handlers[cmd::kShowDial] = [this] { OnShowDial(); };
    m_handlers[cmd::kShowGamma] = [this] { OnShowGamma(); };
    m_handlers[cmd::kShowResistivity] = [this] { OnShowResistivity(); };
}

FrameShell::~FrameShell()
{
    StopUpdates();
    m_depthDlg.reset();
}

void FrameShell::StopUpdates()
{
    m_updateTimer->stop();
}

void FrameShell::AddFrameCommand(int commandId, std::function<void()> handler)
{
    m_handlers[commandId] = std::move(handler);
}

void FrameShell::ResetSwitches()
{
    m_rssEnabled = 0;
    m_nearBitEnabled = 0;
    m_databaseEnabled = 0;
    m_depthTestEnabled = 0;
}

void FrameShell::SetDecoderStatusTexts(const DecoderStatusTexts& texts)
{
    m_decoderStatusTexts = texts;
    UpdatePanes();
}

void FrameShell::SetPumpStatusText(std::string text)
{
    m_pumpStatusText = std::move(text);
    UpdatePanes();
}

void FrameShell::CloseModelessWindows()
{
    // A window already destroyed elsewhere has turned its QPointer null and is passed over, so
    // none is deleted twice.
    for (QPointer<QWidget>& window : m_modeless)
        if (window)
            delete window.data();
    m_modeless.clear();
    if (m_depthDlg) {
        // Cleared before the dialog is destroyed, so that Windows() does not keep pointing at it,
        // even while its destructor runs.
        m_frame.Windows().depthDialog = nullptr;
        m_depthDlg.reset();
    }
}

void FrameShell::Relayout()
{
    // Goes through the OnShow methods, which work out the sizes from the frame's present size; in
    // layouts 2 and 3 this also shows the depth dialog again. Any number other than 2 or 3 counts
    // as the dial layout.
    switch (m_layout) {
    case 2:
        OnShowGamma();
        break;
    case 3:
        OnShowResistivity();
        break;
    default:
        OnShowDial();
        break;
    }
}

void FrameShell::CreateMenusAndToolBar()
{
    QFont menuFont = m_frame.font();
    menuFont.setPixelSize(kMenuFontPixels);
    menuFont.setWeight(QFont::Normal);
    menuFont.setStyleStrategy(QFont::PreferAntialias);
    QMenuBar* bar = m_frame.menuBar();
    bar->setFont(menuFont);

    // Keyed by menu and submenu caption together, so equal submenu captions under two menus give
    // two submenus. It is needed only while building; m_menus keeps just the top-level menus for
    // lookup.
    std::map<std::string, QMenu*> submenus;
    for (const CommandInfo& command : CommandTable()) {
        auto* action = new QAction(platform::QtText(CaptionText(command)), &m_frame);
        action->setObjectName(QStringLiteral("command%1").arg(command.id));
        action->setData(command.id);
        if (*command.shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(command.shortcut)));
        action->setStatusTip(platform::QtText(command.prompt));
        action->setToolTip(platform::QtText(*command.tooltip ? command.tooltip : std::string(CaptionText(command)).c_str()));
        action->setIcon(CommandIcon(command));
        action->setIconVisibleInMenu(false);
        const int id = command.id;
        QObject::connect(action, &QAction::triggered, &m_frame, [this, id] { RunCommand(id); });
        m_actions[id] = action;

        // A command without a menu is attached to the frame itself, since a shortcut works only
        // when its action belongs to a widget.
        if (!*command.menu) {
            m_frame.addAction(action);  // keys only
            continue;
        }
        // A new caption gets a null entry, which the reference then fills. Menus therefore appear
        // in the order in which the table first names them.
        QMenu*& menu = m_menus[command.menu];
        if (!menu) {
            menu = bar->addMenu(platform::QtText(command.menu));
            menu->setFont(menuFont);
            QObject::connect(menu, &QMenu::aboutToShow, &m_frame, [this] { UpdateCommandStates(); });
        }
        QMenu* target = menu;
        if (*command.submenu) {
            QMenu*& sub = submenus[std::string(command.menu) + "/" + command.submenu];
            if (!sub) {
                sub = menu->addMenu(platform::QtText(command.submenu));
                sub->setFont(menuFont);
                QObject::connect(sub, &QMenu::aboutToShow, &m_frame, [this] { UpdateCommandStates(); });
            }
            target = sub;
        }
        if (command.separatorBefore)
            target->addSeparator();
        target->addAction(action);
    }

    m_toolBar = m_frame.addToolBar(QStringLiteral("标准"));
    m_toolBar->setObjectName(QStringLiteral("toolBarStandard"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(QSize(24, 24));
    m_toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    for (int id : ToolbarLayout()) {
        if (id == 0)
            m_toolBar->addSeparator();
        else if (QAction* action = Action(id))
            m_toolBar->addAction(action);
    }
}

void FrameShell::CreateStatusBar()
{
    QStatusBar* bar = m_frame.statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    for (int id : kPaneOrder) {
        auto* label = new QLabel(platform::QtText(InitialPaneText(id)), bar);
        label->setObjectName(QStringLiteral("pane%1").arg(id));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        // The width of the initial text becomes the minimum, so a pane does not shrink when its
        // text gets shorter. It is measured before the three lock panes are cleared below, which
        // keeps their width too.
        label->setMinimumWidth(label->sizeHint().width());
        bar->addPermanentWidget(label);
        m_paneLabels[id] = label;
    }
    // Caps, Num and Scroll Lock are not tracked: those panes stay empty.
    for (int id : {pane::kCaps, pane::kNum, pane::kScroll})
        m_paneLabels[id]->clear();
}

void FrameShell::CreateClient()
{
    const QSize client = ClientSize();
    m_outer = new CQorSplitterWnd(Qt::Vertical, &m_frame);
    m_outer->setObjectName(QStringLiteral("splitterOuter"));
    m_inner = new CQorSplitterWnd(Qt::Horizontal, m_outer);
    m_inner->setObjectName(QStringLiteral("splitterInner"));
    m_outer->addWidget(m_inner);
    // This order fixes the column indices 0 to 3 on which SetDisplayPanes and ApplyLayoutSizes
    // rely.
    const char* names[] = {"paneDialView", "paneGammaView", "paneResView", "paneDataListView"};
    for (const char* name : names) {
        auto* empty = new QWidget(m_inner);
        empty->setObjectName(QString::fromLatin1(name));
        m_inner->addWidget(empty);
    }
    m_waveView = new CWaveView(m_outer);
    m_outer->addWidget(m_waveView);
    m_frame.Windows().waveView = &m_waveView->Target();
    m_frame.setCentralWidget(m_outer);
    m_outer->resize(client);
    OnShowDial();
}

QAction* FrameShell::Action(int commandId) const
{
    const auto it = m_actions.find(commandId);
    return it == m_actions.end() ? nullptr : it->second;
}

QMenu* FrameShell::Menu(const std::string& caption) const
{
    const auto it = m_menus.find(caption);
    return it == m_menus.end() ? nullptr : it->second;
}

QLabel* FrameShell::Pane(int paneId) const
{
    const auto it = m_paneLabels.find(paneId);
    return it == m_paneLabels.end() ? nullptr : it->second;
}

QString FrameShell::PaneText(int paneId) const
{
    QLabel* label = Pane(paneId);
    return label ? label->text() : QString();
}

QSize FrameShell::ClientSize() const
{
    // Only the menu bar is taken off: a frame of 1000 x 800 with a 30-pixel menu bar gives 1000 x
    // 770. The floor of 0 covers a frame lower than its menu bar.
    const int top = m_frame.menuBar() ? m_frame.menuBar()->height() : 0;
    return QSize(m_frame.width(), std::max(0, m_frame.height() - top));
}

CommandContext FrameShell::CommandStateContext() const
{
    CommandContext context;
    context.runMode = m_frame.Line().RunMode();
    context.linkFlags = m_frame.Line().LinkFlags();
    context.recording = m_frame.Pipeline().Recording();
    context.rssEnabled = m_rssEnabled;
    context.nearBitEnabled = m_nearBitEnabled;
    context.databaseEnabled = m_databaseEnabled;
    context.depthTestEnabled = m_depthTestEnabled;
    return context;
}

void FrameShell::UpdateCommandStates()
{
    const CommandContext context = CommandStateContext();
    for (const CommandInfo& command : CommandTable()) {
        QAction* action = Action(command.id);
        if (!action)
            continue;
        // Commands owned by the frame stay visible even without a handler; others appear once one
        // is registered.
        const bool offered = command.owner == CommandOwner::Frame || HasCommandHandler(command.id);
        action->setVisible(offered);
        const CommandState state = EvaluateCommand(command, context);
        action->setEnabled(state.enabled);
        // Checkable is set before checked, since a mark shows only on a checkable action. Qt flips
        // the mark itself when such an action is clicked, and this puts it back to what the rule
        // says.
        action->setCheckable(state.checkable);
        action->setChecked(state.checked);
        const QString text = platform::QtText(state.text);
        if (action->text() != text)
            action->setText(text);
    }
    UpdatePanes();
}

void FrameShell::SetPane(int paneId, const PaneState& state)
{
    QLabel* label = Pane(paneId);
    if (!label)
        return;
    const QString text = state.enabled ? platform::QtText(state.text) : QString();
    if (label->text() != text)
        label->setText(text);
}

void FrameShell::UpdatePanes()
{
    const PressurePipeline& pipeline = m_frame.Pipeline();
    const DecoderStatus& status = pipeline.Status();
    SetPane(pane::kLink, LinkPaneState(m_frame.Line().LinkFlags()));
    SetPane(pane::kSync, DecoderPaneState(pane::kSync, status, m_decoderStatusTexts.sync.view()));
    SetPane(pane::kCount, DecoderPaneState(pane::kCount, status, m_decoderStatusTexts.count.view()));
    SetPane(pane::kSequence, DecoderPaneState(pane::kSequence, status, m_decoderStatusTexts.sequence.view()));
    SetPane(pane::kSymbol, DecoderPaneState(pane::kSymbol, status, m_decoderStatusTexts.lastSymbol.view()));
    SetPane(pane::kPump, PumpPaneState(pipeline.PumpOn(), m_pumpStatusText));
}

bool FrameShell::RunCommand(int commandId)
{
    const auto handler = m_handlers.find(commandId);
    const CommandInfo* command = FindCommand(commandId);
    if (handler == m_handlers.end() || !handler->second)
        return false;
    // A command without a table entry has no rule and runs whenever it has a handler. The context
    // is read anew, because the enabled state on screen may be older than the last change.
    if (command && !EvaluateCommand(*command, CommandStateContext()).enabled)
        return false;
    // A copy: the handler may register or replace handlers.
    const std::function<void()> run = handler->second;
    run();
    UpdateCommandStates();
    return true;
}

void FrameShell::RegisterCommand(int commandId, std::function<void()> handler)
{
    // An empty function unregisters the command, and the refresh below then hides it unless the
    // frame owns it.
    if (handler)
        m_handlers[commandId] = std::move(handler);
    else
        m_handlers.erase(commandId);
    UpdateCommandStates();
}

bool FrameShell::HasCommandHandler(int commandId) const
{
    const auto it = m_handlers.find(commandId);
    return it != m_handlers.end() && it->second;
}

void FrameShell::RegisterModelessWindow(QWidget* window)
{
    if (window)
        m_modeless.emplace_back(window);
}

void FrameShell::SetDisplayPanes(const DisplayPanes& panes)
{
    m_panes = panes;
    QWidget* widgets[] = {panes.dialView, panes.gammaView, panes.resView, panes.dataListView};
    for (int i = 0; i < 4; ++i) {
        // A null widget keeps what is in the column, and a view already in place is not replaced
        // by itself, so the call can be repeated with the same panes.
        if (!widgets[i] || m_inner->widget(i) == widgets[i])
            continue;
        // Whatever stood in the column is given up, an earlier handed-over view as well as the
        // empty pane. Deletion waits for the event loop.
        QWidget* old = m_inner->replaceWidget(i, widgets[i]);
        if (old)
            old->deleteLater();
    }
    m_frame.Windows().dialView = panes.dialTarget;
    m_frame.Windows().dataListView = panes.dataListTarget;
    // Only the sizes are applied here, not OnShowGamma or OnShowResistivity, because those would
    // also open the depth dialog.
    switch (m_layout) {
    case 2:
        ApplyLayoutSizes(2);
        break;
    case 3:
        ApplyLayoutSizes(3);
        break;
    default:
        ApplyLayoutSizes(1);
        break;
    }
    SetLayout(m_layout);  // the dial view joins the layout in force
}

float FrameShell::BitDepth() const
{
    return m_depthDlg ? m_depthDlg->BitDepth() : 0.f;
}

DrillState FrameShell::GetDrillState() const
{
    return m_depthDlg ? m_depthDlg->GetDrillState() : DrillStateNone;
}

// ---- Layouts

void FrameShell::ApplyLayoutSizes(int layout)
{
    const QSize client = ClientSize();
    const double w = client.width();
    const double h = client.height();
    // Rows take 70 and 30 percent of the height, columns their share of the width in the order
    // dial, gamma, resistivity, data list. With a client of 1000 x 800, layout 2 gives rows of 560
    // and 240 and columns of 400, 350, 0 and 250. The casts cut fractions, so a sum can fall a
    // pixel short: a width of 1001 in layout 1 gives 650 and 350.
    m_outer->SetIdealSize(0, static_cast<int>(0.7 * h));
    m_outer->SetIdealSize(1, static_cast<int>(0.3 * h));
    double columns[4] = {0.65, 0.0, 0.0, 0.35};
    if (layout == 2) {
        columns[0] = 0.4;
        columns[1] = 0.35;
        columns[3] = 0.25;
    } else if (layout == 3) {
        columns[0] = 0.4;
        columns[2] = 0.35;
        columns[3] = 0.25;
    }
    for (int i = 0; i < 4; ++i)
        m_inner->SetIdealSize(i, static_cast<int>(columns[i] * w));
    m_inner->HideBars();
    m_outer->RecalcLayout();
    m_inner->RecalcLayout();
}

void FrameShell::SetLayout(int32_t layout)
{
    // Stored before the call, so a callback that asks Layout() gets the new number. Nothing is
    // resized here; callers that want the sizes at once apply them themselves.
    m_layout = layout;
    if (m_panes.layoutChanged)
        m_panes.layoutChanged();
}

void FrameShell::OnShowDial()
{
    ApplyLayoutSizes(1);
    SetLayout(1);
}

// The dial layout's sizes come first, as for the dial layout itself; the layout changes once, so
// the dial view never sees a passing dial layout (which would hide its scroll bar).
void FrameShell::OnShowGamma()
{
    ApplyLayoutSizes(1);
    ApplyLayoutSizes(2);
    SetLayout(2);
    ShowDepthDialog();
}

void FrameShell::OnShowResistivity()
{
    ApplyLayoutSizes(1);
    ApplyLayoutSizes(3);
    SetLayout(3);
    ShowDepthDialog();
}

void FrameShell::ShowDepthDialog()
{
    if (!m_depthDlg) {
        // Without a factory, or when it returns null, the layout still changes, and creation is
        // tried again the next time such a layout is shown.
        if (!m_depthFactory)
            return;
        m_depthDlg = m_depthFactory(m_frame);
        if (!m_depthDlg)
            return;
        m_frame.Windows().depthDialog = m_depthDlg->Target();
        // Moved only on creation, so later layouts and resizes leave the dialog where the user put
        // it.
        if (QWidget* window = m_depthDlg->Window())
            window->move(kDepthDialogX, kDepthDialogY);
    }
    if (QWidget* window = m_depthDlg->Window())
        window->show();
}
