#include "core/main_frame.h"
#include "platform/application.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    platform::SetupApplication(app, "Pelorin");

    CMainFrame frame;
    frame.resize(1024, 768);
    frame.show();
    return app.exec();
}
