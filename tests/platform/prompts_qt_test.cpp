/*
 * Drives real modal Qt windows through QtPromptHandler and checks both what the window shows and
 * what the caller gets back. ShowMessageBox and ShowFileDialog do not return until their window
 * closes, so a test arms WhenModal first and makes the blocking call second. The armed callback
 * then runs inside the window's own event loop, where it inspects the window and closes it by
 * click, key or slot. A QApplication has to exist before these tests run, and its translators and
 * the installed prompt handler are shared by the whole process, so tests that change them undo it.
 */
#include "platform/application.h"
#include "platform/prompts_qt.h"
#include "test_environment.h"

#include <QApplication>
#include <QTranslator>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <functional>

using namespace platform;

namespace {

// Acts on the next modal window of type T once it is shown (polled; a window that never
// comes is a failure after a generous bound). Every modal window left open at the bound is
// closed, so a test never hangs.
template <class T>
void WhenModal(std::function<void(T*)> act)
{
    // The timer lives on the heap because this function returns before the window exists;
    // whichever branch ends the polling also disposes of it.
    auto* timer = new QTimer;
    // The count sits behind a shared pointer because a non-mutable lambda cannot change its own
    // captured copies.
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, ticks, act] {
        if (auto* window = qobject_cast<T*>(QApplication::activeModalWidget()); window && window->isVisible()) {
            // Stopping comes before act because act may open a nested event loop, as the overwrite
            // confirmation does; a timer still running would fire there and call act again.
            timer->stop();
            // The timer is still emitting its signal here, so it must not be deleted directly;
            // deleteLater postpones that to the event loop.
            timer->deleteLater();
            act(window);
            return;
        }
        // At 10 ms a tick, the 1001st miss gives up after roughly ten seconds. A modal window of
        // another type counts as a miss too.
        if (++*ticks > 1000) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "the expected modal window never came";
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        }
    });
    timer->start(10);
}

// Counts and dismisses every message box that shows up while it lives.
class BoxWatch {
public:
    // The polling runs in whatever event loop is active, including the nested one of a
    // confirmation opened by a file dialog. A rejected box is no longer visible at the next tick,
    // so one box counts once. The callback holds this object's address, and destroying the member
    // timer ends the connection.
    BoxWatch()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
                ++m_count;
                box->reject();
            }
        });
        m_timer.start(10);
    }
    int Count() const { return m_count; }

private:
    QTimer m_timer;
    int m_count = 0;
};

// The temporary stream is destroyed at the end of the statement, so the one-byte file is flushed
// and closed before the caller goes on.
void Touch(const std::filesystem::path& path)
{
    std::ofstream(path) << "x";
}

}  // namespace

TEST(QtPrompts, MessageBoxShowsTextCaptionIconAndDefaultButton)
{
    QtPromptHandler handler;
    MessageBoxRequest request;
    request.text = "是否覆盖?";
    request.caption = "TarvelMWD";
    request.buttons = BoxButtons::YesNoCancel;
    request.icon = BoxIcon::Warning;
    request.defaultButton = BoxResult::No;

    WhenModal<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(box->text().toStdString(), "是否覆盖?");
        EXPECT_EQ(box->windowTitle().toStdString(), "TarvelMWD");
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        // Yes is clicked although No is the default, so the result below can only match if the
        // click, not the default, is reported.
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(handler.ShowMessageBox(request), BoxResult::Yes);
}

TEST(QtPrompts, TheStartQuestionsButtonsSpeakChinese)
{
    ASSERT_TRUE(platform::InstallQtTranslations(*qApp));
    QtPromptHandler handler;
    MessageBoxRequest request;
    request.text = "是否要继续以前的工作？";
    request.buttons = BoxButtons::YesNo;
    WhenModal<QMessageBox>([](QMessageBox* box) {
        // Only the start of the text is compared, which leaves room for a mnemonic such as "(&Y)"
        // behind the word.
        EXPECT_TRUE(box->button(QMessageBox::Yes)->text().startsWith(QString::fromUtf8("是")))
            << box->button(QMessageBox::Yes)->text().toStdString();
        EXPECT_TRUE(box->button(QMessageBox::No)->text().startsWith(QString::fromUtf8("否")))
            << box->button(QMessageBox::No)->text().toStdString();
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(handler.ShowMessageBox(request), BoxResult::No);
    // The other tests of this program see Qt's English texts again.
    for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
        // findChildren returned a separate list, so deleting children inside the loop does not
        // disturb it. Only translators parented to the application object are found this way.
        qApp->removeTranslator(translator);
        delete translator;
    }
}

// Escape must give the mildest answer the box offers: Cancel where there is one, No for a Yes/No
// box, and Ok when that is the only button. The other rows click a button and expect that same
// button back.
TEST(QtPrompts, MessageBoxIconsButtonsAndEscape)
{
    QtPromptHandler handler;
    const struct {
        BoxButtons buttons;
        BoxIcon icon;
        QMessageBox::Icon qtIcon;
        QMessageBox::StandardButton click;  // NoButton: press Escape
        BoxResult expected;
    } cases[] = {
        {BoxButtons::Ok, BoxIcon::Information, QMessageBox::Information, QMessageBox::Ok, BoxResult::Ok},
        {BoxButtons::OkCancel, BoxIcon::Error, QMessageBox::Critical, QMessageBox::NoButton, BoxResult::Cancel},
        {BoxButtons::YesNo, BoxIcon::Question, QMessageBox::Question, QMessageBox::NoButton, BoxResult::No},
        {BoxButtons::YesNo, BoxIcon::None, QMessageBox::NoIcon, QMessageBox::No, BoxResult::No},
        {BoxButtons::RetryCancel, BoxIcon::Warning, QMessageBox::Warning, QMessageBox::Retry, BoxResult::Retry},
        {BoxButtons::Ok, BoxIcon::None, QMessageBox::NoIcon, QMessageBox::NoButton, BoxResult::Ok},
    };
    for (const auto& c : cases) {
        MessageBoxRequest request;
        request.text = "t";
        request.buttons = c.buttons;
        request.icon = c.icon;
        // Capturing the row by reference works because the blocking call below ends within the
        // same loop pass.
        WhenModal<QMessageBox>([&c](QMessageBox* box) {
            EXPECT_EQ(box->icon(), c.qtIcon);
            if (c.click == QMessageBox::NoButton)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->button(c.click)->click();
        });
        EXPECT_EQ(handler.ShowMessageBox(request), c.expected) << static_cast<int>(c.buttons);
    }
}

TEST(QtPrompts, SaveDialogGetsQtFilterAndAddsDefaultExtension)
{
    const auto dir = testenv::FreshDir("save-dialog");
    const auto elsewhere = testenv::FreshDir("cwd");
    // The working directory is set apart from the dialog's folder, so the last check can tell if
    // browsing to another folder changed it.
    testenv::ScopedCurrentDir cwd(elsewhere);
    QtPromptHandler handler;
    FileDialogRequest request;
    request.save = true;
    request.filter = "波形文件 (*.wfm)|*.wfm||";
    request.defaultExtension = "wfm";
    request.fileName = (dir / "run1").string();
    request.caption = "保存波形";

    // The selected name differs from the suggested run1 and has no extension: run2 must come back
    // as run2.wfm.
    const auto target = (dir / "run2").string();
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("波形文件 (*.wfm)")});
        EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("wfm"));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        // The request leaves overwritePrompt untouched, so this also pins down that asking is the
        // default.
        EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(dialog->windowTitle().toStdString(), "保存波形");
        dialog->selectFile(QString::fromStdString(target));
        // accept is a protected slot of QFileDialog, so it is reached by name; the direct
        // connection makes it run before this call returns.
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    EXPECT_EQ(handler.ShowFileDialog(request), std::optional<std::string>(target + ".wfm"));
    EXPECT_EQ(std::filesystem::current_path(), elsewhere);
}

// With prompt true, accept opens a confirmation, the watch rejects it, the file dialog stays
// visible and is then rejected: one box, no file. With prompt false, accept closes the dialog at
// once: no box, and the existing path comes back without a second ".wfm".
TEST(QtPrompts, OverwritePromptIsAskedOnlyWhenWanted)
{
    const auto dir = testenv::FreshDir("overwrite");
    const auto existing = (dir / "old.wfm").string();
    Touch(existing);
    QtPromptHandler handler;
    FileDialogRequest request;
    request.save = true;
    request.filter = "波形文件 (*.wfm)|*.wfm||";
    request.defaultExtension = "wfm";

    for (const bool prompt : {true, false}) {
        request.overwritePrompt = prompt;
        BoxWatch watch;  // answers the confirmation with "no" (reject), so the dialog stays open
        WhenModal<QFileDialog>([&](QFileDialog* dialog) {
            EXPECT_EQ(dialog->testOption(QFileDialog::DontConfirmOverwrite), !prompt);
            dialog->selectFile(QString::fromStdString(existing));
            QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
            if (dialog->isVisible())
                dialog->reject();  // the confirmation was refused
        });
        const auto chosen = handler.ShowFileDialog(request);
        EXPECT_EQ(watch.Count(), prompt ? 1 : 0);
        EXPECT_EQ(chosen, prompt ? std::nullopt : std::optional<std::string>(existing));
    }
}

// The same request is shown twice. Cancelling must give no value even though the request already
// carries a file name, and accepting must return the chosen path unchanged.
TEST(QtPrompts, OpenDialogCancelledOrChosen)
{
    const auto dir = testenv::FreshDir("open-dialog");
    const auto file = (dir / "table.ini").string();
    Touch(file);
    QtPromptHandler handler;
    FileDialogRequest request;
    request.filter = "mwd配置文件(*.ini)|*.ini||";
    request.defaultExtension = "ini";
    request.fileName = file;

    WhenModal<QFileDialog>([](QFileDialog* dialog) {
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("mwd配置文件(*.ini)")});
        dialog->reject();
    });
    EXPECT_EQ(handler.ShowFileDialog(request), std::nullopt);

    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        dialog->selectFile(QString::fromStdString(file));
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    EXPECT_EQ(handler.ShowFileDialog(request), std::optional<std::string>(file));
}

// Only a dot in the last path component counts as an extension, so "/a.b/run" still gets ".wfm"
// while "/a/run.dat" is kept. A leading dot in the extension is not doubled, and an empty
// extension or empty path adds nothing.
TEST(QtPrompts, DefaultExtensionOnlyWhenTheNameHasNone)
{
    const struct {
        const char* path;
        const char* extension;
        const char* expected;
    } cases[] = {
        {"/a/run", "wfm", "/a/run.wfm"},      {"/a/run.dat", "wfm", "/a/run.dat"},
        {"/a.b/run", "wfm", "/a.b/run.wfm"},  {"/a/run", ".wfm", "/a/run.wfm"},
        {"/a/run", "", "/a/run"},             {"", "wfm", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithDefaultExtension(c.path, c.extension), c.expected) << c.path;
}

TEST(QtPrompts, InstallQtPromptsReplacesTheHandler)
{
    InstallQtPrompts();
    EXPECT_NE(dynamic_cast<QtPromptHandler*>(&Prompts()), nullptr);
    // Passing null takes the Qt handler out again, yet Prompts() still returns a usable object,
    // which the cast then shows to be of another type.
    InstallPromptHandler(nullptr);
    EXPECT_EQ(dynamic_cast<QtPromptHandler*>(&Prompts()), nullptr);
}
