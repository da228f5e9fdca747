#include "scripted_prompts.h"

#include <gtest/gtest.h>

#include <utility>

namespace testenv {

ScriptedPrompts::~ScriptedPrompts() = default;

void ScriptedPrompts::ExpectBox(platform::BoxResult answer)
{
    ExpectBox([answer](const platform::MessageBoxRequest&) { return answer; });
}

void ScriptedPrompts::ExpectBox(BoxAnswer answer)
{
    m_answers.push_back(Answer{std::move(answer), {}});
}

void ScriptedPrompts::ExpectFile(std::optional<std::string> answer)
{
    ExpectFile([answer](const platform::FileDialogRequest&) { return answer; });
}

void ScriptedPrompts::ExpectFile(FileAnswer answer)
{
    m_answers.push_back(Answer{{}, std::move(answer)});
}

platform::BoxResult ScriptedPrompts::ShowMessageBox(const platform::MessageBoxRequest& request)
{
    m_boxes.push_back(RecordedBox{request, std::nullopt});
    if (m_answers.empty() || !m_answers.front().box) {
        ++m_unexpected;
        ADD_FAILURE() << "unexpected message box: caption \"" << request.caption << "\", text \""
                      << request.text << "\"";
        return platform::BoxResult::Cancel;
    }
    // Taken off the queue first: the answer may ask further prompts.
    BoxAnswer answer = std::move(m_answers.front().box);
    m_answers.pop_front();
    const std::size_t index = m_boxes.size() - 1;
    m_open.push_back(index);
    const platform::BoxResult result = answer(request);
    m_open.pop_back();
    return m_boxes[index].endedWith.value_or(result);
}

bool ScriptedPrompts::EndOpenBox(int index, platform::BoxResult result)
{
    if (index < 0 || index >= OpenBoxCount())
        return false;
    RecordedBox& box = m_boxes[m_open[static_cast<std::size_t>(index)]];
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

ScopedScriptedPrompts::ScopedScriptedPrompts()
{
    auto prompts = std::make_unique<ScriptedPrompts>();
    m_prompts = prompts.get();
    m_previous = platform::InstallPromptHandler(std::move(prompts));
}

ScopedScriptedPrompts::~ScopedScriptedPrompts()
{
    if (m_prompts->PendingAnswers() != 0)
        ADD_FAILURE() << m_prompts->PendingAnswers() << " expected prompt(s) never came";
    platform::InstallPromptHandler(std::move(m_previous));
}

}  // namespace testenv
