#include "platform/application.h"

#include "platform/file_io.h"
#include "platform/fonts.h"
#include "platform/prompts.h"
#include "platform/prompts_qt.h"
#include "platform/settings_qt.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <string>
#include <pthread.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

int g_signalPipe[2] = {-1, -1};
bool g_terminationRequested = false;  // UI thread only

extern "C" void OnTerminationSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here; the event loop does the rest.
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}


void BlockTerminationSignals(bool block)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    ::pthread_sigmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

void SetupProcessSignals()
{
    // Threads started from now on inherit the mask, so the signal can only reach this thread.
    BlockTerminationSignals(true);
    ::signal(SIGXFSZ, SIG_IGN);
}

void QuitOnTermination()
{
    if (g_signalPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0) {
        BlockTerminationSignals(false);  // no clean way then: the default action ends the program
        return;
    }
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char buffer[16];
        while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        g_terminationRequested = true;
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    // A signal that arrived while start-up deferred it is delivered now, to the handler.
    BlockTerminationSignals(false);
}

bool TerminationRequested()
{
    return g_terminationRequested;
}

bool SetupApplication(QApplication& app, const char* programName, const char* boxCaption)
{
    app.setApplicationName(QString::fromUtf8(programName));
    SetProgramName(boxCaption != nullptr ? boxCaption : programName);
    const std::string settingsRefusal = InstallQtSettings();
    InstallQtPrompts();
    InstallQtTranslations(app);
    InstallFontSubstitutions();
    SetApplicationFont();
    // Before the box below, so that a stop ends it as it ends the program's own loop.
    QuitOnTermination();
    if (settingsRefusal.empty())
        return true;
    // The settings name the rig's serial devices and the outside library: with the defaults
    // instead, a program could open and talk to a device nobody chose for it. It says which
    // file to mend and ends.
    ReportSettingsRefusal(settingsRefusal);
    return false;
}

// Standard error keeps the file layer's text; the box gives it in Chinese.
void ReportSettingsRefusal(const std::string& refusal)
{
    std::fprintf(stderr, "%s; the settings cannot be read and %s ends\n", refusal.c_str(),
                 QCoreApplication::applicationName().toLocal8Bit().constData());
    std::fflush(stderr);
    MessageBox("无法读取设置文件：" + refusal + "\n删除或换掉它后再启动程序。", {}, BoxButtons::Ok, BoxIcon::Error);
}

bool InstallQtTranslations(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return app.installTranslator(translator);
}

}  // namespace platform
