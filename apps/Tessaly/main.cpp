#include "platform/application.h"
#include "platform/message_target.h"
#include "platform/window_link_qt.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    platform::DeferTerminationSignals();
    QApplication app(argc, argv);
    platform::SetupApplication(app, "Tessaly");

    QMainWindow frame;
    frame.setWindowTitle(QString::fromUtf8("LWD数据处理"));
    frame.resize(1024, 768);

    // Pelorin only ever brings this window to the front.
    platform::MessageTarget target;
    platform::WindowLinkServer link(&target, &frame);
    link.Listen("LWD数据处理");

    frame.show();
    return app.exec();
}
