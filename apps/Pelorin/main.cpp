#include "core/frame/main_frame.h"
#include "depth/depth_services.h"
#include "displays/display_panes.h"
#include "platform/application.h"

#include <QApplication>

int main(int argc, char** argv)
{
    platform::SetupProcessSignals();
    QApplication app(argc, argv);
    if (!platform::SetupApplication(app, "Pelorin"))
        return 1;
    app.setProperty("applicationId", QStringLiteral("TarvelMWD.AppID.NoVersion"));

    CMainFrame frame;
    InstallDisplays(frame);
    InstallDepthServices(frame);
    frame.resize(1024, 768);
    frame.show();
    // A stop while a box of the start-up showed ended only that box: the program ends now.
    const int status = platform::TerminationRequested() ? 0 : app.exec();
    // A termination signal ends the loop without closing the window: the job is still saved.
    frame.Shutdown();
    return status;
}
