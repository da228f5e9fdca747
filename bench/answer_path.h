#pragma once
// A prompt handler for benchmarks of commands that ask for a file: every file dialog answers
// with one path and every message box with OK.

#include "platform/prompts.h"

#include <optional>
#include <string>

namespace benchsupport {

class AnswerPath : public platform::PromptHandler {
public:
    explicit AnswerPath(std::string path) : m_path(std::move(path)) {}
    platform::BoxResult ShowMessageBox(const platform::MessageBoxRequest&) override { return platform::BoxResult::Ok; }
    std::optional<std::string> ShowFileDialog(const platform::FileDialogRequest&) override { return m_path; }

private:
    std::string m_path;
};

}  // namespace benchsupport
