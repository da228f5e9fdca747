#pragma once
// A prompt responder for tests: the test queues the answers it expects, every prompt is
// recorded, and a prompt with no queued answer (or of the wrong kind) is a test failure that
// answers Cancel / no file at once. Nothing ever blocks.

#include "platform/prompts.h"
#include "platform/prompts_qt.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testenv {

struct RecordedBox {
    platform::MessageBoxRequest request;  // as the handler received it (caption filled in)
    // Set when the program ended the box itself (BoxEnder); the box then answered this.
    std::optional<platform::BoxResult> endedWith;
};

struct RecordedFileDialog {
    platform::FileDialogRequest request;
    std::string qtFilter;  // the filter as the Qt dialog would get it
};

struct RecordedPrintDialog {
    platform::PrintDialogRequest request;
    bool preview = false;
    int paints = 0;  // previews: how often the pages were painted
};

class ScriptedPrompts : public platform::PromptHandler, public platform::BoxEnder {
public:
    using BoxAnswer = std::function<platform::BoxResult(const platform::MessageBoxRequest&)>;
    using FileAnswer = std::function<std::optional<std::string>(const platform::FileDialogRequest&)>;
    // Gets the printer (platform::PrintDevice::Printer() in a Qt test) and may set it up, e.g.
    // to write a PDF file; returns whether the dialog was accepted.
    using PrintAnswer = std::function<bool(const platform::PrintDialogRequest&, platform::PrintDevice&)>;

    ~ScriptedPrompts() override;

    // Answers are used in the order queued; a box answer for a file dialog (or the reverse)
    // is a failure. A callback answer runs while the box is "open".
    void ExpectBox(platform::BoxResult answer);
    void ExpectBox(BoxAnswer answer);
    void ExpectFile(std::optional<std::string> answer);
    void ExpectFile(FileAnswer answer);
    // A print or printer set-up dialog.
    void ExpectPrint(bool accept);
    void ExpectPrint(PrintAnswer answer);
    // A print preview: the answer runs first; when it returns true the pages are painted once on
    // the printer, as the preview would show them, and the preview then closes.
    void ExpectPreview(bool paint);
    void ExpectPreview(PrintAnswer answer);

    const std::vector<RecordedBox>& Boxes() const { return m_boxes; }
    const std::vector<RecordedFileDialog>& FileDialogs() const { return m_files; }
    const std::vector<RecordedPrintDialog>& PrintDialogs() const { return m_prints; }
    size_t PendingAnswers() const { return m_answers.size(); }
    int UnexpectedCount() const { return m_unexpected; }

    platform::BoxResult ShowMessageBox(const platform::MessageBoxRequest& request) override;
    std::optional<std::string> ShowFileDialog(const platform::FileDialogRequest& request) override;
    bool ShowPrintDialog(const platform::PrintDialogRequest& request, platform::PrintDevice& printer) override;
    void ShowPrintPreview(const platform::PrintDialogRequest& request, platform::PrintDevice& printer,
                          const platform::PrintPaint& paint) override;

    // Boxes "open" are those whose answer is running. Ending one records the result, and the
    // box answers it once its answer returns (an answer may wait for that, e.g. with qWaitFor
    // on InnermostBoxEnded()).
    int OpenBoxCount() const override { return static_cast<int>(m_open.size()); }
    bool EndOpenBox(int index, platform::BoxResult result) override;
    bool InnermostBoxEnded() const { return !m_open.empty() && m_boxes[m_open.back()].endedWith.has_value(); }

private:
    struct Answer {
        BoxAnswer box;
        FileAnswer file;
        PrintAnswer print;
        PrintAnswer preview;
    };
    std::deque<Answer> m_answers;
    std::vector<RecordedBox> m_boxes;
    std::vector<RecordedFileDialog> m_files;
    std::vector<RecordedPrintDialog> m_prints;
    std::vector<std::size_t> m_open;  // indexes into m_boxes, outermost first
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
