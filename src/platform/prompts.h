#pragma once
// Message boxes and file dialogs behind one hook. Logic code asks through Prompts(); the window
// side installs the Qt implementation (prompts_qt.h); tests install a scripted responder that
// records every prompt and never blocks.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace platform {

enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class BoxIcon { None, Information, Warning, Error, Question };
enum class BoxResult { Ok, Cancel, Yes, No, Retry };

struct MessageBoxRequest {
    std::string text;                 // UTF-8
    std::string caption;              // empty: the program's name
    BoxButtons buttons = BoxButtons::Ok;
    BoxIcon icon = BoxIcon::None;
    std::optional<BoxResult> defaultButton;
    // A box with only an OK button may carry a key: while one with that key is open, a further
    // request with the same key is counted and answered Ok at once, never stacked.
    std::string singleKey;
};

struct FileDialogRequest {
    bool save = false;                // save dialog, else open dialog
    std::string filter;               // MFC form: "波形文件 (*.wfm)|*.wfm||"
    std::string defaultExtension;     // without the dot: "wfm"
    std::string fileName;             // initial name
    std::string caption;
    bool overwritePrompt = true;      // save dialogs: ask before replacing a file
};

// A save dialog (asking before it replaces a file) or an open dialog for one kind of file.
inline FileDialogRequest FileDialogFor(bool save, std::string filter, std::string defaultExtension)
{
    FileDialogRequest request;
    request.save = save;
    request.filter = std::move(filter);
    request.defaultExtension = std::move(defaultExtension);
    return request;
}

// The print dialogs. The printer belongs to the window side (prompts_qt.h defines PrintDevice
// around it) and passes through here opaquely, so asking needs no window header.
class PrintDevice;

enum class PrintDialogKind { Print, Setup };

struct PrintDialogRequest {
    PrintDialogKind kind = PrintDialogKind::Print;
    std::string caption;
    int minPage = 1;  // pages the job can print
    int maxPage = 1;
};

// Renders the whole document on the device the preview gives it.
using PrintPaint = std::function<void(PrintDevice&)>;

class PromptHandler {
public:
    virtual ~PromptHandler() = default;
    virtual BoxResult ShowMessageBox(const MessageBoxRequest& request) = 0;
    // The chosen path (UTF-8, with the default extension added when the name has none),
    // or empty when cancelled. The current directory is left unchanged.
    virtual std::optional<std::string> ShowFileDialog(const FileDialogRequest& request) = 0;
    // The print (or printer set-up) dialog on printer: true when accepted, the printer then
    // holding the choices. A handler that cannot print cancels.
    virtual bool ShowPrintDialog(const PrintDialogRequest& request, PrintDevice& printer);
    // A print preview of printer's pages: paint runs whenever the preview needs the pages.
    // Returns when the preview has been closed. A handler that cannot preview shows nothing.
    virtual void ShowPrintPreview(const PrintDialogRequest& request, PrintDevice& printer, const PrintPaint& paint);
};

// The installed handler. Until one is installed, boxes answer their default (or Ok / Cancel)
// and file dialogs are cancelled, so nothing blocks.
PromptHandler& Prompts();
std::unique_ptr<PromptHandler> InstallPromptHandler(std::unique_ptr<PromptHandler> handler);

// The program's name, used as the caption of a box whose caption is empty.
void SetProgramName(const std::string& name);
const std::string& ProgramName();

// Convenience: a box through the installed handler, honouring singleKey: while a box with
// the key is open, further requests are counted (SuppressedCount) and return Ok at once.
BoxResult MessageBox(const MessageBoxRequest& request);
BoxResult MessageBox(const std::string& text, const std::string& caption = {},
                     BoxButtons buttons = BoxButtons::Ok, BoxIcon icon = BoxIcon::None);
std::optional<std::string> FileDialog(const FileDialogRequest& request);
int SuppressedCount(const std::string& singleKey);
bool PrintDialog(const PrintDialogRequest& request, PrintDevice& printer);
void PrintPreview(const PrintDialogRequest& request, PrintDevice& printer, const PrintPaint& paint);

// "波形文件 (*.wfm)|*.wfm||" -> "波形文件 (*.wfm)"; several pairs are joined with ";;".
std::string QtFilterFromMfc(const std::string& mfcFilter);

}  // namespace platform
