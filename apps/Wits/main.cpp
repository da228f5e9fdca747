#include "platform/application.h"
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
    dialog.show();
    return app.exec();
}
