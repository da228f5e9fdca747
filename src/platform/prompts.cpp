/*
 * Routes boxes, file dialogs and print requests to one replaceable handler, with a built-in one
 * that answers without asking when none is installed. MessageBox first rewrites the text, fills in
 * an empty caption and turns away a second box with an open key; the other requests pass straight
 * through. The handler, program name and key records share one process-wide state, whose mutex is
 * released before a handler runs. A separate part turns MFC filter strings into Qt's.
 */
#include "platform/prompts.h"

#include "platform/file_error_text.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Without a window side nothing may block: a box takes its default button, else the answer
// that changes nothing (Ok on a plain box, Cancel or No otherwise); file dialogs are cancelled.
class UnattendedPrompts : public PromptHandler {
public:
    BoxResult ShowMessageBox(const MessageBoxRequest& request) override
    {
        if (request.defaultButton)
            return *request.defaultButton;
        switch (request.buttons) {
        case BoxButtons::Ok:
            return BoxResult::Ok;
        case BoxButtons::YesNo:
            return BoxResult::No;
        case BoxButtons::OkCancel:
        case BoxButtons::YesNoCancel:
        case BoxButtons::RetryCancel:
            return BoxResult::Cancel;
        }
        return BoxResult::Cancel;
    }

    std::optional<std::string> ShowFileDialog(const FileDialogRequest&) override
    {
        return std::nullopt;
    }
};

struct PromptState {
    std::mutex mutex;
    std::unique_ptr<PromptHandler> installed;
    std::string programName;
    std::map<std::string, bool> openKeys;
    std::map<std::string, int> suppressed;
};

PromptState& State()
{
    // Built on first use, so calls made while other files' statics are being initialised work too.
    static PromptState state;
    return state;
}

UnattendedPrompts& Unattended()
{
    static UnattendedPrompts handler;
    return handler;
}

// Marks a single-keyed box open for as long as it is shown.
class OpenKeyGuard {
public:
    // MessageBox has already entered the key under the lock that covered its check; the guard only
    // takes it out again, also when the handler throws.
    explicit OpenKeyGuard(std::string key) : m_key(std::move(key)) {}
    ~OpenKeyGuard()
    {
        auto& state = State();
        std::lock_guard lock(state.mutex);
        state.openKeys.erase(m_key);
    }
    OpenKeyGuard(const OpenKeyGuard&) = delete;
    OpenKeyGuard& operator=(const OpenKeyGuard&) = delete;

private:
    std::string m_key;
};

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// MFC separates patterns with ';', Qt with blanks; "*.*" means every file on Windows.
std::string QtPatterns(const std::string& mfcPatterns)
{
    std::string result;
    size_t start = 0;
    // Equality lets the last piece through; start then becomes size + 1 and ends the loop. Blank
    // pieces are dropped, so "*.wfm;; *.*" becomes "*.wfm *".
    while (start <= mfcPatterns.size()) {
        auto end = mfcPatterns.find(';', start);
        if (end == std::string::npos)
            end = mfcPatterns.size();
        std::string pattern = Trim(mfcPatterns.substr(start, end - start));
        if (pattern == "*.*")
            pattern = "*";
        if (!pattern.empty()) {
            if (!result.empty())
                result += ' ';
            result += pattern;
        }
        start = end + 1;
    }
    return result.empty() ? std::string("*") : result;
}

}  // namespace

// The reference outlives the lock, so the handler must not be destroyed while a caller still uses
// it.
PromptHandler& Prompts()
{
    auto& state = State();
    std::lock_guard lock(state.mutex);
    if (state.installed)
        return *state.installed;
    return Unattended();
}

// Hands the former handler back to the caller, who can install it again later. A null handler
// returns Prompts() to the unattended answers.
std::unique_ptr<PromptHandler> InstallPromptHandler(std::unique_ptr<PromptHandler> handler)
{
    auto& state = State();
    std::lock_guard lock(state.mutex);
    std::swap(state.installed, handler);
    return handler;
}

void SetProgramName(const std::string& name)
{
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.programName = name;
}

const std::string& ProgramName()
{
    return State().programName;
}

BoxResult MessageBox(const MessageBoxRequest& request)
{
    MessageBoxRequest filled = request;
    // A file error from the file layer reaches the user in Chinese.
    filled.text = UserFileErrorText(request.text);
    auto& state = State();
    // A key on a box with more buttons is ignored, since answering Ok there would make a choice
    // for the user.
    const bool single = !request.singleKey.empty() && request.buttons == BoxButtons::Ok;
    {
        std::lock_guard lock(state.mutex);
        if (filled.caption.empty())
            filled.caption = state.programName;
        if (single) {
            if (state.openKeys.count(request.singleKey) != 0) {
                ++state.suppressed[request.singleKey];
                return BoxResult::Ok;
            }
            // Check and entry share one lock, so of two threads asking with the same key only one
            // shows its box.
            state.openKeys[request.singleKey] = true;
        }
    }
    if (!single)
        return Prompts().ShowMessageBox(filled);
    // The lock must be dropped by now: both Prompts() and the guard's destructor take the same
    // non-recursive mutex, and so does a further request made while the box is up.
    OpenKeyGuard guard(request.singleKey);
    return Prompts().ShowMessageBox(filled);
}

BoxResult MessageBox(const std::string& text, const std::string& caption, BoxButtons buttons, BoxIcon icon)
{
    MessageBoxRequest request;
    request.text = text;
    request.caption = caption;
    request.buttons = buttons;
    request.icon = icon;
    return MessageBox(request);
}

std::optional<std::string> FileDialog(const FileDialogRequest& request)
{
    return Prompts().ShowFileDialog(request);
}

// Not pure, so a handler without printing, such as UnattendedPrompts, need not override it;
// printer is left untouched.
bool PromptHandler::ShowPrintDialog(const PrintDialogRequest&, PrintDevice&)
{
    return false;
}

void PromptHandler::ShowPrintPreview(const PrintDialogRequest&, PrintDevice&, const PrintPaint&) {}

bool PrintDialog(const PrintDialogRequest& request, PrintDevice& printer)
{
    return Prompts().ShowPrintDialog(request, printer);
}

void PrintPreview(const PrintDialogRequest& request, PrintDevice& printer, const PrintPaint& paint)
{
    Prompts().ShowPrintPreview(request, printer, paint);
}

int SuppressedCount(const std::string& singleKey)
{
    auto& state = State();
    std::lock_guard lock(state.mutex);
    const auto it = state.suppressed.find(singleKey);
    return it == state.suppressed.end() ? 0 : it->second;
}

std::string QtFilterFromMfc(const std::string& mfcFilter)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= mfcFilter.size()) {
        auto end = mfcFilter.find('|', start);
        if (end == std::string::npos)
            end = mfcFilter.size();
        parts.push_back(mfcFilter.substr(start, end - start));
        start = end + 1;
    }

    std::string result;
    // Parts come in pairs of description and patterns: "A (*.a)|*.a|B|*.b;*.c||" gives "A (*.a);;B
    // (*.b *.c)".
    for (size_t i = 0; i < parts.size(); i += 2) {
        const std::string& description = parts[i];
        if (Trim(description).empty())
            break;  // "||" ends the list
        const std::string patterns = QtPatterns(i + 1 < parts.size() ? parts[i + 1] : std::string());

        // Qt filters by the "(...)" at the end of the entry, so it must hold the real patterns.
        std::string entry = description;
        const auto trimmedEnd = entry.find_last_not_of(" \t");
        // The description is not blank here, so trimmedEnd is a real position; npos + 1 would wrap
        // to 0 and erase the whole entry.
        entry.erase(trimmedEnd + 1);
        const auto open = entry.rfind('(');
        if (!entry.empty() && entry.back() == ')' && open != std::string::npos &&
            entry.find('*', open) != std::string::npos) {
            // Replaces a pattern list already in the text. Brackets without a *, as in "Data
            // (raw)", are kept and the patterns follow: "Data (raw) (*.dat)".
            entry = entry.substr(0, open) + "(" + patterns + ")";
        } else {
            entry += " (" + patterns + ")";
        }
        if (!result.empty())
            result += ";;";
        result += entry;
    }
    return result;
}

}  // namespace platform
