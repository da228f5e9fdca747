/*
 * Sets up the process and Qt, then hands the command line to InitInstance, whose result becomes
 * the exit status; a failed set-up ends with 1.
 */
#include "platform/application.h"
#include "wits/command_line.h"
#include "wits/ravonel_dlg.h"
#include "wits/wits_about_dlg.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Registration switches register nothing and show no window: end before Qt starts.
    for (int i = 1; i < argc; ++i)
        if (IsRegistrationSwitch(argv[i]))
            return 0;

    platform::SetupProcessSignals();
    QApplication app(argc, argv);
    if (!platform::SetupApplication(app, "Wits"))
        return 1;
    QApplication::setWindowIcon(wits::ProgramIcon(wits::kIdIconMain));

    // Skips argv[0], the program's own name: "Wits a b" gives {"a", "b"}.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    CRavonelApp ravonel;
    return ravonel.InitInstance(arguments);
}
