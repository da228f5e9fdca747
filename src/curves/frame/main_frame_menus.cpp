// The frame's menu bar and accelerators (menu 128 and accelerator table 128), kept as data and
// turned into actions, and the commands that only route to a pane.
#include "curves/frame/main_frame.h"

#include "curves/printing/gamma_log_print_view.h"
#include "curves/frame/tessaly_about_dlg.h"
#include "shared/list_cell.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <map>

namespace tessaly {

// Built once, on the first call, and shared after that. Row order is screen order: CreateMenus
// adds a popup where its text first turns up, so rows of one popup need exactly the same text. An
// id of 0 makes a separator, and its caption is not used.
const std::vector<MenuItemSpec>& CMainFrame::MenuItems()
{
    static const std::vector<MenuItemSpec> kItems = {
        {"文件(&F)", "新建(&N)\tCtrl+N", kIdFileNew},
        {"文件(&F)", "打开(&O)...\tCtrl+O", kIdFileOpen},
        {"文件(&F)", "保存(&S)\tCtrl+S", kIdFileSave},
        {"文件(&F)", "另存为(&A)...", kIdFileSaveAs},
        {"文件(&F)", "", 0},
        {"文件(&F)", "打印(&P)...\tCtrl+P", kIdFilePrint},
        {"文件(&F)", "打印预览(&D)...\tCtrl+D", kIdFilePrintPreview},
        {"文件(&F)", "打印设置(&R)...", kIdFilePrintSetup},
        {"文件(&F)", "", 0},
        {"文件(&F)", "退出(&X)", kIdAppExit},
        {"文件(&F)", "打印信息设置", kIdPrintInfoSettings},
        {"编辑(&E)", "撤消(&U)\tCtrl+Z", kIdEditUndo},
        {"编辑(&E)", "", 0},
        {"编辑(&E)", "剪切(&T)\tCtrl+X", kIdEditCut},
        {"编辑(&E)", "复制(&C)\tCtrl+C", kIdEditCopy},
        {"编辑(&E)", "粘贴(&P)\tCtrl+V", kIdEditPaste},
        {"编辑(&E)", "导出时-深数据", kIdExportTimeDepth},
        {"编辑(&E)", "导出深-时数据", kIdExportDepthTime},
        {"视图(&V)", "GM界面", kIdGmLayout},
        {"视图(&V)", "RES界面", kIdResLayout},
        {"视图(&V)", "工具栏(&T)", kIdViewToolbar},
        {"视图(&V)", "状态栏(&S)", kIdViewStatusBar},
        {"帮助(&H)", "关于 Tessaly(&A)...", kIdAppAbout},
    };
    return kItems;
}

// CreateMenus asks for every item, so an id without keys, such as kIdFileSaveAs, gets an empty
// list and its action no shortcut.
QList<QKeySequence> CMainFrame::Accelerators(int id)
{
    static const std::map<int, QList<QKeySequence>> kTable = {
        {kIdEditCopy, {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)}},
        {kIdEditCut, {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)}},
        {kIdEditPaste, {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)}},
        {kIdEditUndo, {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)}},
        {kIdFileNew, {QKeySequence(Qt::CTRL | Qt::Key_N)}},
        {kIdFileOpen, {QKeySequence(Qt::CTRL | Qt::Key_O)}},
        {kIdFilePrint, {QKeySequence(Qt::CTRL | Qt::Key_P)}},
        {kIdFileSave, {QKeySequence(Qt::CTRL | Qt::Key_S)}},
        {kIdFilePrintPreview, {QKeySequence(Qt::CTRL | Qt::Key_D)}},
        {kIdNextPane, {QKeySequence(Qt::Key_F6)}},
        {kIdPrevPane, {QKeySequence(Qt::SHIFT | Qt::Key_F6)}},
    };
    const auto it = kTable.find(id);
    return it == kTable.end() ? QList<QKeySequence>{} : it->second;
}

// The steps depend on their order: every action has to exist before Command can find it, and the
// enabling and connecting below use that result without a null check. The popup map is local, so a
// second call would add all the menus again.
void CMainFrame::CreateMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menu128"));
    std::map<std::string, QMenu*> popups;
    for (const MenuItemSpec& item : MenuItems()) {
        // A reference into the map: operator[] puts a null pointer there for a new popup text, the
        // first row replaces it, and the later rows find the same menu.
        QMenu*& popup = popups[item.popup];
        if (!popup)
            popup = bar->addMenu(QString::fromUtf8(item.popup));
        if (item.id == 0) {
            popup->addSeparator();
            continue;
        }
        // The text after the tab is what the menu shows as the shortcut.
        QAction* action = popup->addAction(QString::fromUtf8(item.caption));
        // This name is the key Command searches by. The action belongs to the popup, the popup to
        // the bar and the bar to the frame, so a search from the frame reaches it.
        action->setObjectName(QStringLiteral("command%1").arg(item.id));
        action->setData(item.id);
        action->setShortcuts(Accelerators(item.id));
    }
    // The pane keys have no menu item.
    for (int id : {kIdNextPane, kIdPrevPane}) {
        auto* action = new QAction(this);
        action->setObjectName(QStringLiteral("command%1").arg(id));
        action->setData(id);
        action->setShortcuts(Accelerators(id));
        // A shortcut works only once its action is attached to a widget; without a menu, the frame
        // itself has to hold it.
        addAction(action);
        connect(action, &QAction::triggered, this, [this, id] { OnNextPane(id == kIdNextPane); });
    }

    // No document: the framework's document commands would read and write nothing (and a new
    // document would set every pane up again). No undo, no bars.
    for (int id : {kIdFileNew, kIdFileOpen, kIdFileSave, kIdFileSaveAs, kIdPrintInfoSettings, kIdEditUndo,
                   kIdViewToolbar, kIdViewStatusBar})
        Command(id)->setEnabled(false);

    // Printing always goes to the printing view, whichever pane has the focus.
    connect(Command(kIdFilePrint), &QAction::triggered, this, [this] { m_pTopRightView->OnFilePrint(); });
    connect(Command(kIdFilePrintPreview), &QAction::triggered, this,
            [this] { m_pTopRightView->OnFilePrintPreview(); });
    connect(Command(kIdFilePrintSetup), &QAction::triggered, this, [this] { m_pTopRightView->OnFilePrintSetup(); });
    connect(Command(kIdAppExit), &QAction::triggered, this, &QWidget::close);
    connect(Command(kIdGmLayout), &QAction::triggered, this, &CMainFrame::OnGmLayout);
    connect(Command(kIdResLayout), &QAction::triggered, this, &CMainFrame::OnResLayout);
    connect(Command(kIdAppAbout), &QAction::triggered, this, &CMainFrame::OnAppAbout);
    connect(Command(kIdExportTimeDepth), &QAction::triggered, this, &CMainFrame::OnExportTimeDepth);
    connect(Command(kIdExportDepthTime), &QAction::triggered, this, &CMainFrame::OnExportDepthTime);

    // Cut, copy and paste belong to the cell editor, and only while it has the focus.
    const auto editor = [this] { return qobject_cast<CListCell*>(m_editorFocus.data()); };
    // The lambda looks the editor up when the command runs, not when it is connected, so it acts
    // on the cell recorded at that moment and does nothing when there is none.
    connect(Command(kIdEditCut), &QAction::triggered, this, [editor] {
        if (CListCell* cell = editor())
            cell->OnEditCut();
    });
    connect(Command(kIdEditCopy), &QAction::triggered, this, [editor] {
        if (CListCell* cell = editor())
            cell->OnEditCopy();
    });
    connect(Command(kIdEditPaste), &QAction::triggered, this, [editor] {
        if (CListCell* cell = editor())
            cell->OnEditPaste();
    });
    // The signal reports focus changes of the whole application, other windows included, hence the
    // isAncestorOf test. When the application loses the focus, now is null: that passes the menu
    // test, clears m_editorFocus and disables the three commands.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // A menu opening takes the focus only while it is open: the editor keeps its commands.
        if (now && (qobject_cast<QMenu*>(now) || qobject_cast<QMenuBar*>(now)))
            return;
        m_editorFocus = qobject_cast<CListCell*>(now) && isAncestorOf(now) ? now : nullptr;
        UpdateEditCommands();
    });
    // No focus change has been seen yet, so the starting state is set by hand.
    UpdateEditCommands();
}

void CMainFrame::UpdateEditCommands()
{
    // The recorded editor can be hidden without a focus change having come through, so its
    // visibility counts too.
    const bool editing = m_editorFocus && m_editorFocus->isVisible();
    for (int id : {kIdEditCut, kIdEditCopy, kIdEditPaste})
        Command(id)->setEnabled(editing);
}

// Searches all levels of children by object name. An id that CreateMenus gave no action returns
// null, so a new id needs a row in MenuItems, or a place in the pane key loop, before it is used
// here.
QAction* CMainFrame::Command(int id) const
{
    return findChild<QAction*>(QStringLiteral("command%1").arg(id));
}

void CMainFrame::OnAppAbout()
{
    // exec blocks until the box is closed, so a dialog on the stack is enough.
    CAboutDlg about(this);
    about.exec();
}

}  // namespace tessaly
