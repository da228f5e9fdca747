// A Wits window for the tests: listens under "Wits" with the real listener and appends every
// frame, raw as it arrived, to the file named by its first argument. It never answers. Once it
// listens it creates "<file>.ready". SIGTERM ends it cleanly (its socket is removed); SIGSTOP
// and SIGCONT from the test make it a stalled receiver.

#include "platform/message_target.h"
#include "platform/window_link_qt.h"
#include "shared/message_ids.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <cstdio>
#include <string>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_quitPipe[2] = {-1, -1};

extern "C" void OnTerm(int)
{
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_quitPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: fake_wits_receiver <frames file>\n");
        return 2;
    }
    const std::string framesPath = argv[1];
    QApplication app(argc, argv);

    const int out = ::open(framesPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (out < 0) {
        std::perror(framesPath.c_str());
        return 2;
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("Wits"));
    platform::MessageTarget target;  // no handlers: what Wits does with them is not tested here
    platform::WindowLinkServer server(&target, &window);
    server.AcceptMessage(messages::WM_WITS_SURVEY_VALUE);
    server.SetFrameObserver([out](std::span<const uint8_t> frame) {
        if (::write(out, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
            std::fprintf(stderr, "fake_wits_receiver: short write\n");
    });
    std::string error;
    if (!server.Listen("Wits", &error)) {
        std::fprintf(stderr, "fake_wits_receiver: %s\n", error.c_str());
        return 3;
    }

    if (::pipe2(g_quitPipe, O_CLOEXEC) != 0)
        return 2;
    struct sigaction action {};
    action.sa_handler = OnTerm;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    QSocketNotifier quit(g_quitPipe[0], QSocketNotifier::Read);
    QObject::connect(&quit, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });

    const std::string ready = framesPath + ".ready";
    const int readyFd = ::open(ready.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (readyFd >= 0)
        ::close(readyFd);

    const int rc = app.exec();
    ::close(out);
    return rc;
}
