#include "curves/frame/main_frame.h"
#include "curves/frame/tessaly_about_dlg.h"
#include "platform/address_space.h"
#include "platform/application.h"
#include "platform/message_target.h"
#include "platform/window_link_qt.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    platform::ShareMallocArenas();
    platform::SetupProcessSignals();
    int status = 0;
    {
        QApplication app(argc, argv);
        // Boxes without a caption of their own carry the application's title.
        if (!platform::SetupApplication(app, "Tessaly", "Tessalis"))
            return 1;
        QApplication::setWindowIcon(tessaly::ProgramIcon());

        // The command line ("-L-S" from the main program) means nothing here. The frame owns the
        // program's variables, empty until it is built and released with it.
        tessaly::CMainFrame frame;

        // The main program only ever brings this window to the front.
        platform::MessageTarget target;
        platform::WindowLinkServer link(&target, &frame);
        link.Listen(tessaly::CMainFrame::kTitle);

        frame.show();
        QTimer::singleShot(0, &frame, [&frame] { frame.ShowStartupWarnings(); });
        // A stop while a box of the start-up showed ended only that box: the program ends now.
        status = platform::TerminationRequested() ? 0 : app.exec();
    }
    return status;
}
