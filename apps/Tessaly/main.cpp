#include "platform/application.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    platform::SetupApplication(app, "Tessaly");

    QMainWindow frame;
    frame.setWindowTitle(QString::fromUtf8("LWD数据处理"));
    frame.resize(1024, 768);
    frame.show();
    return app.exec();
}
