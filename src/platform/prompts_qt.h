#pragma once
// The window side of the prompt hook: QMessageBox and QFileDialog.

#include "platform/prompts.h"

#include <optional>
#include <string>

class QWidget;

namespace platform {

class QtPromptHandler : public PromptHandler {
public:
    BoxResult ShowMessageBox(const MessageBoxRequest& request) override;
    std::optional<std::string> ShowFileDialog(const FileDialogRequest& request) override;
};

// Installs QtPromptHandler as the process-wide prompt handler.
void InstallQtPrompts();

// "name" + "wfm" -> "name.wfm"; a name that already has an extension (or an empty
// extension) is left as it is.
std::string WithDefaultExtension(const std::string& path, const std::string& extension);

}  // namespace platform
