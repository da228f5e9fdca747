#pragma once
// A prompt responder for tests: the test queues the answers it expects, every prompt is
// recorded, and a prompt with no queued answer (or of the wrong kind) is a test failure that
// answers Cancel / no file at once. Nothing ever blocks.

#include "platform/prompts.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testenv {

struct RecordedBox {
    platform::MessageBoxRequest request;  // as the handler received it (caption filled in)
};

struct RecordedFileDialog {
    platform::FileDialogRequest request;
    std::string qtFilter;  // the filter as the Qt dialog would get it
};

class ScriptedPrompts : public platform::PromptHandler {
public:
    using BoxAnswer = std::function<platform::BoxResult(const platform::MessageBoxRequest&)>;
    using FileAnswer = std::function<std::optional<std::string>(const platform::FileDialogRequest&)>;

    ~ScriptedPrompts() override;

    // Answers are used in the order queued; a box answer for a file dialog (or the reverse)
    // is a failure. A callback answer runs while the box is "open".
    void ExpectBox(platform::BoxResult answer);
    void ExpectBox(BoxAnswer answer);
    void ExpectFile(std::optional<std::string> answer);
    void ExpectFile(FileAnswer answer);

    const std::vector<RecordedBox>& Boxes() const { return m_boxes; }
    const std::vector<RecordedFileDialog>& FileDialogs() const { return m_files; }
    size_t PendingAnswers() const { return m_answers.size(); }
    int UnexpectedCount() const { return m_unexpected; }

    platform::BoxResult ShowMessageBox(const platform::MessageBoxRequest& request) override;
    std::optional<std::string> ShowFileDialog(const platform::FileDialogRequest& request) override;

private:
    struct Answer {
        BoxAnswer box;
        FileAnswer file;
    };
    std::deque<Answer> m_answers;
    std::vector<RecordedBox> m_boxes;
    std::vector<RecordedFileDialog> m_files;
    int m_unexpected = 0;
};

// Installs a ScriptedPrompts for the scope and restores the previous handler afterwards.
// Answers still queued at the end are reported as failures (a prompt that never came).
class ScopedScriptedPrompts {
public:
    ScopedScriptedPrompts();
    ~ScopedScriptedPrompts();
    ScopedScriptedPrompts(const ScopedScriptedPrompts&) = delete;
    ScopedScriptedPrompts& operator=(const ScopedScriptedPrompts&) = delete;

    ScriptedPrompts& operator*() const { return *m_prompts; }
    ScriptedPrompts* operator->() const { return m_prompts; }

private:
    ScriptedPrompts* m_prompts;
    std::unique_ptr<platform::PromptHandler> m_previous;
};

}  // namespace testenv
