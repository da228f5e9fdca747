/*
 * Plays the user for prompts: a test queues answers, and each prompt the program raises is
 * recorded, then matched against the front of that one queue, which message boxes, file dialogs,
 * print dialogs and previews share. A queued entry has one callback filled in, and which one it is
 * tells the kind of prompt it answers. Callbacks run inside the prompt call, so they may raise
 * further prompts or end an open box. The scoped installer puts the responder in place and reports
 * leftover answers when it goes.
 */
#include "scripted_prompts.h"

#include <gtest/gtest.h>

#include <utility>

namespace testenv {

ScriptedPrompts::~ScriptedPrompts() = default;

void ScriptedPrompts::ExpectBox(platform::BoxResult answer)
{
    // Fixed answers become callbacks, so the queue holds a single form.
    ExpectBox([answer](const platform::MessageBoxRequest&) { return answer; });
}

void ScriptedPrompts::ExpectBox(BoxAnswer answer)
{
    m_answers.push_back(Answer{std::move(answer), {}, {}, {}});
}

void ScriptedPrompts::ExpectFile(std::optional<std::string> answer)
{
    ExpectFile([answer](const platform::FileDialogRequest&) { return answer; });
}

void ScriptedPrompts::ExpectFile(FileAnswer answer)
{
    m_answers.push_back(Answer{{}, std::move(answer), {}, {}});
}

platform::BoxResult ScriptedPrompts::ShowMessageBox(const platform::MessageBoxRequest& request)
{
    m_boxes.push_back(RecordedBox{request, std::nullopt});
    // An answer of another kind stays at the front: with a file answer queued, a box fails here
    // and the file dialog after it can still succeed.
    if (m_answers.empty() || !m_answers.front().box) {
        ++m_unexpected;
        ADD_FAILURE() << "unexpected message box: caption \"" << request.caption << "\", text \""
                      << request.text << "\"";
        return platform::BoxResult::Cancel;
    }
    // Taken off the queue first: the answer may ask further prompts.
    BoxAnswer answer = std::move(m_answers.front().box);
    m_answers.pop_front();
    // An index rather than a reference, since a prompt raised by the answer appends to m_boxes and
    // may move its elements.
    const std::size_t index = m_boxes.size() - 1;
    m_open.push_back(index);
    const platform::BoxResult result = answer(request);
    m_open.pop_back();
    // A result set through EndOpenBox wins over what the callback returned.
    return m_boxes[index].endedWith.value_or(result);
}

bool ScriptedPrompts::EndOpenBox(int index, platform::BoxResult result)
{
    if (index < 0 || index >= OpenBoxCount())
        return false;
    // The index counts open boxes from the outermost. With boxes 0 and 2 open, m_open is {0, 2}
    // and index 1 reaches m_boxes[2].
    RecordedBox& box = m_boxes[m_open[static_cast<std::size_t>(index)]];
    // The first result stays; ending the same box again still returns true but changes nothing.
    if (!box.endedWith)
        box.endedWith = result;
    return true;
}

std::optional<std::string> ScriptedPrompts::ShowFileDialog(const platform::FileDialogRequest& request)
{
    m_files.push_back(RecordedFileDialog{request, platform::QtFilterFromMfc(request.filter)});
    if (m_answers.empty() || !m_answers.front().file) {
        ++m_unexpected;
        ADD_FAILURE() << "unexpected " << (request.save ? "save" : "open") << " dialog: caption \""
                      << request.caption << "\", filter \"" << request.filter << "\"";
        return std::nullopt;
    }
    FileAnswer answer = std::move(m_answers.front().file);
    m_answers.pop_front();
    return answer(request);
}

void ScriptedPrompts::ExpectPrint(bool accept)
{
    ExpectPrint([accept](const platform::PrintDialogRequest&, platform::PrintDevice&) { return accept; });
}

void ScriptedPrompts::ExpectPrint(PrintAnswer answer)
{
    Answer a;
    a.print = std::move(answer);
    m_answers.push_back(std::move(a));
}

void ScriptedPrompts::ExpectPreview(bool paint)
{
    ExpectPreview([paint](const platform::PrintDialogRequest&, platform::PrintDevice&) { return paint; });
}

void ScriptedPrompts::ExpectPreview(PrintAnswer answer)
{
    Answer a;
    a.preview = std::move(answer);
    m_answers.push_back(std::move(a));
}

bool ScriptedPrompts::ShowPrintDialog(const platform::PrintDialogRequest& request, platform::PrintDevice& printer)
{
    m_prints.push_back(RecordedPrintDialog{request, false, 0});
    if (m_answers.empty() || !m_answers.front().print) {
        ++m_unexpected;
        ADD_FAILURE() << "unexpected print dialog: caption \"" << request.caption << "\"";
        return false;
    }
    PrintAnswer answer = std::move(m_answers.front().print);
    m_answers.pop_front();
    return answer(request, printer);
}

void ScriptedPrompts::ShowPrintPreview(const platform::PrintDialogRequest& request, platform::PrintDevice& printer,
                                       const platform::PrintPaint& paint)
{
    m_prints.push_back(RecordedPrintDialog{request, true, 0});
    // Taken before the answer runs, as a nested print prompt would add entries behind this one.
    const std::size_t index = m_prints.size() - 1;
    if (m_answers.empty() || !m_answers.front().preview) {
        ++m_unexpected;
        ADD_FAILURE() << "unexpected print preview: caption \"" << request.caption << "\"";
        return;
    }
    PrintAnswer answer = std::move(m_answers.front().preview);
    m_answers.pop_front();
    if (answer(request, printer)) {
        ++m_prints[index].paints;
        paint(printer);
    }
}

ScopedScriptedPrompts::ScopedScriptedPrompts()
{
    auto prompts = std::make_unique<ScriptedPrompts>();
    // The handler's ownership moves away in the next step, so this plain pointer is what keeps the
    // script reachable.
    m_prompts = prompts.get();
    m_previous = platform::InstallPromptHandler(std::move(prompts));
}

ScopedScriptedPrompts::~ScopedScriptedPrompts()
{
    // Counted while the script is still installed, because m_prompts does not own it.
    if (m_prompts->PendingAnswers() != 0)
        ADD_FAILURE() << m_prompts->PendingAnswers() << " expected prompt(s) never came";
    platform::InstallPromptHandler(std::move(m_previous));
}

}  // namespace testenv
