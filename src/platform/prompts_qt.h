#pragma once
// The window side of the prompt hook: QMessageBox and QFileDialog.

#include "platform/prompts.h"

#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace platform {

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
