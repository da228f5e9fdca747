// The Wits dialog driven as a user would: its controls after start-up, typing and converting,
// the gamma boxes, the About box, closing and the screenshots.

#include "wits/ravonel_dlg.h"

#include "ravonel_dlg_fixture.h"

using namespace ravoneldlgtest;

namespace {

// ---- start-up ----

TEST_F(RavonelDlgTest, EveryControlStartsInItsInitialState)
{
    // The kind picks the checks a row gets further down; fields that do not apply to it hold "",
    // false or 0.
    struct Row {
        int id;
        const char* kind;      // "label", "box", "list", "button", "check", "edit", "control"
        const char* caption;   // caption, or the selected item of a list
        bool enabled;
        bool checked;
        int items;             // lists: item count
    };
    // Buttons 1016, 1007 and 1029 start disabled, as closing and sending need an open connection.
    // Control 1014 is there but not visible.
    const std::vector<Row> rows = {
        {1024, "label", "接收", true, false, 0},
        {1025, "label", "转换", true, false, 0},
        {1026, "label", "发送", true, false, 0},
        {1010, "box", "", true, false, 0},
        {1011, "box", "", true, false, 0},
        {1012, "box", "", true, false, 0},
        {1014, "control", "", true, false, 0},
        {1013, "list", "COM1", true, false, 10},
        {1019, "list", "9600", true, false, 8},
        {1020, "list", "8", true, false, 4},
        {1021, "list", "n", true, false, 3},
        {1022, "list", "1", true, false, 3},
        {1006, "button", "打开串口", true, false, 0},
        {1016, "button", "关闭串口", false, false, 0},
        {1007, "button", "发送", false, false, 0},
        {1015, "button", "转换", true, false, 0},
        {1008, "button", "接收清除", true, false, 0},
        {1009, "button", "发送清除", true, false, 0},
        {1031, "check", "接收数据", true, true, 0},
        {1023, "check", "ASCII", true, true, 0},
        {1018, "check", "自动发送", true, false, 0},
        {1028, "check", "自然伽马", true, false, 0},
        {1017, "check", "方位伽马", true, false, 0},
        {1033, "edit", "", true, false, 0},
        {1032, "edit", "", true, false, 0},
        {1030, "button", "连接Socket", true, false, 0},
        {1029, "button", "Socket发送", false, false, 0},
        {1027, "check", "自动发送", true, false, 0},
        {1034, "check", "自动发送停泵", true, false, 0},
        {2, "button", "关闭", true, false, 0},
    };
    EXPECT_EQ(m_dlg->windowTitle(), QStringLiteral("Wits"));
    const std::string kind;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Held as a std::string so that the comparisons below look at the characters and not at
        // pointers.
        const std::string k = row.kind;
        QWidget* w = Control<QWidget>(row.id);
        // Stops here if the control is missing, because the next lines use it.
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->isEnabled(), row.enabled);
        EXPECT_EQ(w->isVisible(), k != "control");
        if (k == "label") {
            auto* l = qobject_cast<QLabel*>(w);
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(l->text().toStdString(), row.caption);
            EXPECT_TRUE(l->font().families().contains(QStringLiteral("Arial")));
            EXPECT_EQ(l->font().pointSize(), 10);
        } else if (k == "box") {
            auto* e = qobject_cast<CCrlfEdit*>(w);
            ASSERT_NE(e, nullptr);
            EXPECT_TRUE(e->toPlainText().isEmpty());
            // The same colour is looked for in the pixels of the screenshot test.
            EXPECT_EQ(e->palette().color(QPalette::Base), QColor(250, 249, 222));
        } else if (k == "list") {
            auto* c = qobject_cast<QComboBox*>(w);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->currentText().toStdString(), row.caption);
            EXPECT_EQ(c->count(), row.items);
            EXPECT_FALSE(c->isEditable());
        } else if (k == "button") {
            auto* b = qobject_cast<QPushButton*>(w);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->text().toStdString(), row.caption);
            // Qt makes push buttons in a dialog auto-default unless told otherwise, and Enter in a
            // one-line field would then press one of them.
            EXPECT_FALSE(b->isDefault());
            EXPECT_FALSE(b->autoDefault());
        } else if (k == "check") {
            auto* c = qobject_cast<QCheckBox*>(w);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->text().toStdString(), row.caption);
            EXPECT_EQ(c->isChecked(), row.checked);
        } else if (k == "edit") {
            auto* e = qobject_cast<QLineEdit*>(w);
            ASSERT_NE(e, nullptr);
            EXPECT_TRUE(e->text().isEmpty());
        } else {
            // This control carries the state of the serial port as a property, and the port starts
            // closed.
            EXPECT_FALSE(w->property("portOpen").toBool());
        }
    }
    // The lists' items in the template's order, unsorted.
    auto* baud = Control<QComboBox>(1019);
    // The order matters beyond looks: a port number is worked out from the position in its list,
    // so index 9 has to be COM10.
    QStringList items;
    for (int i = 0; i < baud->count(); ++i)
        items << baud->itemText(i);
    EXPECT_EQ(items.join(','), QStringLiteral("4800,9600,14400,19200,38400,56000,57600,115200"));
    EXPECT_EQ(Control<QComboBox>(1013)->itemText(9), QStringLiteral("COM10"));
    EXPECT_EQ(Control<QComboBox>(1022)->itemText(1), QStringLiteral("1.5"));

    EXPECT_TRUE(m_dlg->font().families().contains(QStringLiteral("MS Shell Dlg")));
    EXPECT_EQ(m_dlg->font().pointSize(), 9);
    EXPECT_FALSE(m_dlg->SurveyMark());
    EXPECT_FALSE(m_dlg->windowIcon().isNull());
}

TEST_F(RavonelDlgTest, SizeComesFromTheTemplateAndTheWindowIsCentred)
{
    // The dialog manager's base units of "MS Shell Dlg" 9, worked out here on their own.
    const QFontMetrics fm(m_dlg->font());
    const int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Averages the width of the 52 letters, rounded to whole pixels: 364 pixels give 364 / 26 = 14
    // and (14 + 1) / 2 = 7.
    const int baseX = (letters / 26 + 1) / 2;
    const int baseY = fm.height();
    // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the
    // base height. With a base width of 7, 474 units are 829.5 pixels, which lround takes to 830.
    EXPECT_EQ(m_dlg->width(), static_cast<int>(std::lround(474.0 * baseX / 4)));
    EXPECT_EQ(m_dlg->height(), static_cast<int>(std::lround(261.0 * baseY / 8)));

    const QRect desktop = m_dlg->screen()->geometry();
    const QRect frame = m_dlg->frameGeometry();
    // Both halves are cut to whole pixels before the subtraction: a desktop of 1920 and a frame of
    // 831 give 960 - 415 = 545, where halving the difference would give 544.
    EXPECT_EQ(frame.left(), desktop.width() / 2 - frame.width() / 2);
    EXPECT_EQ(frame.top(), desktop.height() / 2 - frame.height() / 2);

    // Everything inside the window, the status line under the other controls.
    const QRect client = m_dlg->rect();
    auto* status = m_dlg->findChild<QLabel*>(QStringLiteral("statusLine"));
    ASSERT_NE(status, nullptr);
    // Direct children only, because geometry() is relative to the parent and deeper widgets would
    // be measured from another origin.
    for (QWidget* child : m_dlg->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible())
            continue;
        EXPECT_TRUE(client.contains(child->geometry())) << child->objectName().toStdString();
        // The close button, control 2, is exempt and may start lower than the status line.
        if (child != status && child != Control<QWidget>(2) && child->geometry().top() > status->geometry().top())
            ADD_FAILURE() << child->objectName().toStdString() << " lies below the status line";
    }
}

TEST(RavonelStrings, ChineseOrEnglishTable)
{
    struct Row {
        bool chinese;
        int id;
        const char* text;
    };
    // Id 102 has no string, which must come back as an empty text.
    const Row rows[] = {
        {true, 100, "OLE 初始化失败。  请确保 OLE 库是正确的版本。"},
        {true, 101, "关于 Ravonel(&A)..."},
        {true, 103, "Windows 套接字初始化失败。"},
        {false, 100, "OLE Failed to initialize. Make sure OLE lib vertion is correct."},
        {false, 101, "About Ravonel(&A)..."},
        {false, 103, "Failed to initialize sockets."},
        {false, 102, ""},
    };
    for (const Row& row : rows) {
        wits::SetChineseStrings(row.chinese);
        EXPECT_EQ(wits::LoadString(row.id), row.text) << row.id;
    }
    // Ends the forced choice of language, so that it does not carry over into later tests.
    wits::SetChineseStrings(std::nullopt);
}

// ---- typing and converting ----

TEST_F(RavonelDlgTest, TypedLinesConvertAndAsciiOffShowsHex)
{
    CCrlfEdit* receive = Box(1010);
    receive->setFocus();
    Type(receive, QString::fromUtf8("井斜:2.35"));
    // Return ends the first line only; the second is left without a break on purpose.
    QTest::keyClick(receive, Qt::Key_Return);
    Type(receive, QString::fromUtf8("方位:120.5"));
    Click(1015);

    // Typed lines bring no date or time, so the record holds just the two values, under codes 0713
    // and 0715.
    const std::string record = "&&\r\n07132.35\r\n0715120.5\r\n!!\r\n";
    EXPECT_EQ(BoxText(1011), record);
    EXPECT_EQ(BoxText(1012), record);
    // The last line had no break: one was added and shown.
    EXPECT_EQ(BoxText(1010), "井斜:2.35\r\n方位:120.5\r\n");
    // A conversion started by the button is not a survey hand-off; no auto-send is on.
    EXPECT_TRUE(m_outputs.empty());

    // Switches ASCII off, after which the send box shows the record as hex.
    Click(1023);
    ASSERT_FALSE(Control<QCheckBox>(1023)->isChecked());
    Click(1015);
    EXPECT_EQ(BoxText(1010), "井斜:2.35\r\n方位:120.5\r\n") << "already ends in CR LF: nothing added";
    const std::u16string hex = Box(1012)->GetWindowText();
    EXPECT_EQ(hex, wits::TextToHex(u"&&\r\n07132.35\r\n0715120.5\r\n!!\r\n"));
    // A character takes two hex digits and a blank, so the first 12 positions cover "&&", CR and
    // LF.
    EXPECT_EQ(Utf8(hex).substr(0, 12), "26 26 0D 0A ");
}

TEST_F(RavonelDlgTest, EnterInAOneLineFieldRunsNoCommand)
{
    // Would count a signal if Enter accepted or closed the dialog.
    QSignalSpy finished(m_dlg.get(), &QDialog::finished);
    auto* ip = Control<QLineEdit>(1033);
    ip->setFocus();
    Type(ip, QStringLiteral("10.0.0.1"));
    QTest::keyClick(ip, Qt::Key_Return);
    // And in the converted box, which takes no return key.
    QTest::keyClick(Box(1011), Qt::Key_Return);
    // Lets events that are still queued take effect before the signals are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(m_dlg->isVisible());
    EXPECT_TRUE(Box(1011)->toPlainText().isEmpty());
    EXPECT_TRUE(m_outputs.empty());
}

// ---- gamma boxes ----

TEST_F(RavonelDlgTest, GammaBoxesAreNeverBothChecked)
{
    // Covers single clicks, repeated clicks on one box and changes between the two in both
    // directions.
    const std::vector<std::vector<int>> sequences = {
        {1028}, {1017}, {1028, 1017}, {1017, 1028}, {1028, 1028}, {1028, 1017, 1028, 1017},
        {1017, 1017, 1028}, {1028, 1017, 1017},
    };
    for (const auto& clicks : sequences) {
        // Clears both boxes directly, so that a sequence does not depend on how the one before it
        // ended.
        Control<QCheckBox>(1028)->setChecked(false);
        Control<QCheckBox>(1017)->setChecked(false);
        bool natural = false;
        bool azimuth = false;
        for (int id : clicks) {
            Click(id);
            // What a user expects: the clicked box toggles, checking one unchecks the other.
            bool& mine = id == 1028 ? natural : azimuth;
            bool& other = id == 1028 ? azimuth : natural;
            mine = !mine;
            if (mine)
                other = false;
            // Checked after each click, because the final state alone would not show both boxes
            // checked in between.
            EXPECT_FALSE(Control<QCheckBox>(1028)->isChecked() && Control<QCheckBox>(1017)->isChecked());
        }
        EXPECT_EQ(Control<QCheckBox>(1028)->isChecked(), natural);
        EXPECT_EQ(Control<QCheckBox>(1017)->isChecked(), azimuth);
    }
}

// ---- About, closing ----

TEST_F(RavonelDlgTest, ContextMenuOpensTheAboutBox)
{
    // Runs in both languages, since the menu text comes from the string table.
    for (bool chinese : {true, false}) {
        wits::SetChineseStrings(chinese);
        QString menuItem;
        QString aboutTitle;
        bool aboutHasIcon = false;
        // Scheduled before the right click, because the menu and the About box run inside the
        // sendEvent call below; its results are compared as soon as that call returns.
        QTimer::singleShot(50, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || menu->actions().isEmpty())
                return;
            QAction* item = menu->actions().first();
            menuItem = item->text();
            // Has to be scheduled before the menu item is clicked, as the modal About box holds up
            // the code after the click.
            QTimer::singleShot(50, [&] {
                auto* about = qobject_cast<wits::CAboutDlg*>(QApplication::activeModalWidget());
                if (about == nullptr)
                    return;
                aboutTitle = about->windowTitle();
                auto* icon = about->findChild<QLabel*>(QStringLiteral("id128"));
                aboutHasIcon = icon != nullptr && !icon->pixmap().isNull();
                testenv::SaveScreenshot(*about, "wits_about");
                // Closes the About box, which lets the blocked calls return.
                QTest::mouseClick(about->findChild<QPushButton*>(QStringLiteral("id1")), Qt::LeftButton);
            });
            // Clicks the middle of the first item as a user would, rather than triggering the
            // action directly.
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        });
        // A right click on a free area of the dialog.
        const QPoint free = m_dlg->MapDialogRect(300, 200, 0, 0).topLeft();
        QContextMenuEvent event(QContextMenuEvent::Mouse, free, m_dlg->mapToGlobal(free));
        QApplication::sendEvent(m_dlg.get(), &event);
        EXPECT_EQ(menuItem.toStdString(), wits::LoadString(101));
        // The title is the same in both passes; only the menu item changes with the language.
        EXPECT_EQ(aboutTitle, QString::fromUtf8("关于 Ravonel"));
        EXPECT_TRUE(aboutHasIcon);
        EXPECT_TRUE(m_dlg->isVisible());
    }
}

// Uses plain TEST and a dialog of its own for each row, because the fixture's dialog is already
// shown without a modal loop.
TEST(RavonelDlgClosing, CloseButtonEscAndCloseBoxEndTheDialog)
{
    struct Row {
        const char* how;
        std::function<void(CRavonelDlg&)> act;
    };
    const std::vector<Row> rows = {
        {"关闭", [](CRavonelDlg& d) { QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("id2")), Qt::LeftButton); }},
        {"Esc", [](CRavonelDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"Esc in the receive box", [](CRavonelDlg& d) {
             auto* box = d.findChild<CCrlfEdit*>(QStringLiteral("id1010"));
             box->setFocus();
             QTest::keyClick(box, Qt::Key_Escape);
         }},
        {"close box", [](CRavonelDlg& d) { d.close(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.how);
        CRavonelDlg dlg;
        bool acted = false;
        // Fires once DoModal is running its event loop, so the action meets a dialog that is
        // really open.
        QTimer::singleShot(0, [&] {
            acted = true;
            row.act(dlg);
        });
        QTimer guard;
        guard.setSingleShot(true);
        // Keeps a dialog that ignores the action from hanging the run: after 10 seconds it ends
        // with 99, which fails the comparison with Rejected.
        QObject::connect(&guard, &QTimer::timeout, &dlg, [&] { dlg.done(99); });
        guard.start(10000);
        const int result = dlg.DoModal();
        // Makes sure the dialog did not end before the action was tried.
        EXPECT_TRUE(acted);
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_FALSE(dlg.isVisible());
    }
}

// ---- screenshots ----

TEST_F(RavonelDlgTest, ScreenshotsAfterStartAndAfterAGammaHandOff)
{
    // Samples one pixel of each text box, to see that the background is really painted and not
    // just set in the palette.
    auto checkColours = [this](const QImage& image) {
        for (int id : {1010, 1011, 1012}) {
            SCOPED_TRACE(id);
            // Near the bottom of each box, clear of text and scroll bar.
            const QRect box = Box(id)->geometry();
            // A third of the way across and 8 pixels above the bottom edge: a box from 30 to 329
            // is 300 wide and is probed at 130.
            const QPoint probe(box.left() + box.width() / 3, box.bottom() - 8);
            EXPECT_EQ(QColor(image.pixel(probe)), QColor(250, 249, 222));
        }
    };
    const auto started = testenv::SaveScreenshot(*m_dlg, "wits_dialog_started");
    EXPECT_FALSE(started.empty());
    const QImage first = m_dlg->grab().toImage();
    // The image is measured in device pixels, so a display ratio of 2 doubles both sides of the
    // dialog's size.
    EXPECT_EQ(first.size(), m_dlg->size() * first.devicePixelRatio());
    checkColours(first);

    // Fills the three boxes, so the second check shows that the background stays the same behind
    // text.
    m_dlg->OnCopyData(50, GammaBlock(123.4f, 56.78f));
    const auto handed = testenv::SaveScreenshot(*m_dlg, "wits_dialog_code50");
    EXPECT_FALSE(handed.empty());
    checkColours(m_dlg->grab().toImage());
}

}  // namespace
