#pragma once
// Start-up steps every program shares: signals, name, settings store, prompts, fonts, and a clean
// quit on SIGTERM or SIGINT.

#include <string>

class QApplication;
class QCoreApplication;

namespace platform {

// Call first in main(), before the QApplication exists: SIGTERM and SIGINT wait (blocked) until
// QuitOnTermination takes them over, so a stop request during start-up still ends cleanly; and
// SIGXFSZ is ignored, so a write past the file-size limit fails with EFBIG and the file layer cuts
// its append back and reports it, where the signal would end the program in the middle of it.
void SetupProcessSignals();

// Call right after constructing the QApplication; boxCaption is the caption of boxes without one
// of their own (the program's name when null). False when the program must end at once
// (with status 1): its settings file is not a regular file (a FIFO there would block the read
// for ever). Then no window has been made and nothing was read or written there, and the
// refusal has been reported.
[[nodiscard]] bool SetupApplication(QApplication& app, const char* programName, const char* boxCaption = nullptr);

// The settings file's refusal (not a regular file, or too large): on standard error (with the
// application's name) as the file layer gives it, and in a box in Chinese that names the file.
void ReportSettingsRefusal(const std::string& refusal);

// Qt's own texts (standard buttons, file and print dialogs) in Chinese, as the programs' own are;
// false when the translation is not installed (the texts stay English).
bool InstallQtTranslations(QCoreApplication& app);

// Quits the event loop (exit status 0) when SIGTERM or SIGINT arrives.
void QuitOnTermination();
// True once such a stop arrived. One that came while a box showed before the main loop ran ended
// only the box's loop: a program that shows boxes while it is built asks this before it runs
// its main loop.
bool TerminationRequested();

}  // namespace platform
