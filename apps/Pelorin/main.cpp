#include "core/main_frame.h"
#include "platform/application.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    platform::SetupApplication(app, "Pelorin");
    app.setProperty("applicationId", QStringLiteral("TarvelMWD.AppID.NoVersion"));

    // The panes of the displays come with their own windows; until then the frame shows empty
    // panes and offers none of their commands.
    CMainFrame frame;
    frame.resize(1024, 768);
    frame.show();
    const int status = app.exec();
    // A termination signal ends the loop without closing the window: the job is still saved.
    frame.Shutdown();
    return status;
}
