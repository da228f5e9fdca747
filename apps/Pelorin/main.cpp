#include "platform/application.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    platform::SetupApplication(app, "Pelorin");

    QMainWindow frame;
    frame.setObjectName(QStringLiteral("CMainFrame"));
    frame.setWindowTitle(QStringLiteral("TarvelMWD"));
    frame.resize(1024, 768);
    frame.show();
    return app.exec();
}
