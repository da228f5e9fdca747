#include "platform/application.h"
#include "platform/message_target.h"
#include "platform/window_link_qt.h"
#include "shared/message_ids.h"
#include "wits/command_line.h"

#include <QApplication>
#include <QDialog>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (IsRegistrationSwitch(argv[i]))
            return 0;

    QApplication app(argc, argv);
    platform::SetupApplication(app, "Wits");

    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Wits"));

    // Pelorin's survey values and records arrive here; a second instance stays unlinked.
    platform::MessageTarget target;
    platform::WindowLinkServer link(&target, &dialog);
    link.AcceptMessage(messages::WM_WITS_SURVEY_VALUE);
    link.Listen("Wits");

    dialog.show();
    return app.exec();
}
