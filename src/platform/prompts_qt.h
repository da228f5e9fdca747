#pragma once
// The window side of the prompt hook: QMessageBox, QFileDialog and the print dialogs.

#include "platform/prompts.h"

#include <memory>
#include <optional>
#include <string>

class QPrinter;
class QWidget;

namespace platform {

// The printer a print prompt works on.
class PrintDevice {
public:
    explicit PrintDevice(QPrinter& printer) : m_printer(printer) {}
    QPrinter& Printer() const { return m_printer; }

private:
    QPrinter& m_printer;
};

// A handler whose boxes the program can end itself, as a box that closes on its own timer
// needs (the window system's search by title has no equal here). Boxes are indexed outermost
// first: the next box opened gets index OpenBoxCount().
class BoxEnder {
public:
    virtual ~BoxEnder() = default;
    virtual int OpenBoxCount() const = 0;
    // Ends the open box at index with result; false when there is no such box.
    virtual bool EndOpenBox(int index, BoxResult result) = 0;
};

// Through the installed handler: 0 / false when it cannot end boxes.
int OpenMessageBoxCount();
bool EndOpenMessageBox(int index, BoxResult result);

class QMessageBoxList;

class QtPromptHandler : public PromptHandler, public BoxEnder {
public:
    QtPromptHandler();
    ~QtPromptHandler() override;
    BoxResult ShowMessageBox(const MessageBoxRequest& request) override;
    std::optional<std::string> ShowFileDialog(const FileDialogRequest& request) override;
    // QPrintDialog (QPageSetupDialog for the set-up) and QPrintPreviewDialog.
    bool ShowPrintDialog(const PrintDialogRequest& request, PrintDevice& printer) override;
    void ShowPrintPreview(const PrintDialogRequest& request, PrintDevice& printer, const PrintPaint& paint) override;
    int OpenBoxCount() const override;
    bool EndOpenBox(int index, BoxResult result) override;

private:
    std::unique_ptr<QMessageBoxList> m_open;
};

// Installs QtPromptHandler as the process-wide prompt handler.
void InstallQtPrompts();

// "name" + "wfm" -> "name.wfm"; a name that already has an extension (or an empty
// extension) is left as it is.
std::string WithDefaultExtension(const std::string& path, const std::string& extension);

}  // namespace platform
