/*
 * Answers the prompt requests with Qt dialogs, run modally over the active window. A message box
 * is listed while it runs, so other code can count the open ones and end one by index as if its
 * button had been pressed; OpenMessageBoxCount and EndOpenMessageBox reach that list through the
 * installed handler. After a termination request, message boxes and file dialogs are not shown and
 * count as dismissed.
 */
#include "platform/prompts_qt.h"

#include "platform/application.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

namespace platform {
namespace {

QMessageBox::Icon QtIcon(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::None:
        return QMessageBox::NoIcon;
    case BoxIcon::Information:
        return QMessageBox::Information;
    case BoxIcon::Warning:
        return QMessageBox::Warning;
    case BoxIcon::Error:
        return QMessageBox::Critical;
    case BoxIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons QtButtons(BoxButtons buttons)
{
    switch (buttons) {
    case BoxButtons::Ok:
        return QMessageBox::Ok;
    case BoxButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case BoxButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case BoxButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case BoxButtons::RetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

// The switch at the end of ShowMessageBox is the reverse of this mapping, so a new BoxResult needs
// a case in both.
QMessageBox::StandardButton QtButton(BoxResult result)
{
    switch (result) {
    case BoxResult::Ok:
        return QMessageBox::Ok;
    case BoxResult::Cancel:
        return QMessageBox::Cancel;
    case BoxResult::Yes:
        return QMessageBox::Yes;
    case BoxResult::No:
        return QMessageBox::No;
    case BoxResult::Retry:
        return QMessageBox::Retry;
    }
    return QMessageBox::NoButton;
}

// Closing a box without a button (Escape, the window's close box) answers as Windows does:
// Cancel when there is one, No on a Yes/No box, else Ok.
BoxResult DismissedResult(BoxButtons buttons)
{
    switch (buttons) {
    case BoxButtons::Ok:
        return BoxResult::Ok;
    case BoxButtons::YesNo:
        return BoxResult::No;
    default:
        return BoxResult::Cancel;
    }
}

}  // namespace

class QMessageBoxList {
public:
    // Not owned: the pointers refer to boxes on the stack of running ShowMessageBox calls, the
    // oldest first.
    std::vector<QMessageBox*> boxes;
};

QtPromptHandler::QtPromptHandler() : m_open(std::make_unique<QMessageBoxList>()) {}

QtPromptHandler::~QtPromptHandler() = default;

int QtPromptHandler::OpenBoxCount() const
{
    return static_cast<int>(m_open->boxes.size());
}

bool QtPromptHandler::EndOpenBox(int index, BoxResult result)
{
    if (index < 0 || index >= OpenBoxCount())
        return false;
    // done() makes the box's exec() return this value, which ShowMessageBox turns back into
    // result. The entry goes only once exec() has returned, so an outer box stays counted until
    // boxes opened from its event loop have closed.
    m_open->boxes[static_cast<std::size_t>(index)]->done(QtButton(result));
    return true;
}

int OpenMessageBoxCount()
{
    const auto* ender = dynamic_cast<const BoxEnder*>(&Prompts());
    return ender != nullptr ? ender->OpenBoxCount() : 0;
}

bool EndOpenMessageBox(int index, BoxResult result)
{
    auto* ender = dynamic_cast<BoxEnder*>(&Prompts());
    return ender != nullptr && ender->EndOpenBox(index, result);
}

BoxResult QtPromptHandler::ShowMessageBox(const MessageBoxRequest& request)
{
    // After a stop the program is ending: a box would only wait for another stop, which would
    // dismiss it so.
    if (TerminationRequested())
        return DismissedResult(request.buttons);
    QMessageBox box(QtIcon(request.icon), QString::fromStdString(request.caption),
                    QString::fromStdString(request.text), QtButtons(request.buttons),
                    QApplication::activeWindow());
    // button() gives null when the box lacks the wanted button; Qt then picks the default itself.
    if (request.defaultButton) {
        if (auto* button = qobject_cast<QPushButton*>(box.button(QtButton(*request.defaultButton))))
            box.setDefaultButton(button);
    }
    // Ties Escape and the window's close box to a real button, so that exec() returns the No of a
    // Yes/No box, for example, just as a click would.
    if (QAbstractButton* cancel = box.button(QtButton(DismissedResult(request.buttons))))
        box.setEscapeButton(cancel);
    // exec() runs its own event loop, and code called from it can open further boxes or end this
    // one through the list. The pointer must be out of the list before box goes out of scope.
    m_open->boxes.push_back(&box);
    const int answer = box.exec();
    std::erase(m_open->boxes, &box);
    switch (answer) {
    case QMessageBox::Ok:
        return BoxResult::Ok;
    case QMessageBox::Cancel:
        return BoxResult::Cancel;
    case QMessageBox::Yes:
        return BoxResult::Yes;
    case QMessageBox::No:
        return BoxResult::No;
    case QMessageBox::Retry:
        return BoxResult::Retry;
    default:
        return DismissedResult(request.buttons);
    }
}

std::optional<std::string> QtPromptHandler::ShowFileDialog(const FileDialogRequest& request)
{
    if (TerminationRequested())
        return std::nullopt;  // as a stop ends the dialog
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(request.caption));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    const std::string filter = QtFilterFromMfc(request.filter);
    if (!filter.empty())
        dialog.setNameFilter(QString::fromStdString(filter));
    // Lets Qt complete a bare name before it asks about overwriting, so the question concerns the
    // file that will be written.
    if (!request.defaultExtension.empty())
        dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    if (!request.fileName.empty())
        dialog.selectFile(QString::fromStdString(request.fileName));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return std::nullopt;
    const std::string chosen = files.first().toStdString();
    // An existing file opened by its full name keeps that name.
    if (!request.save && std::filesystem::exists(chosen))
        return chosen;
    return WithDefaultExtension(chosen, request.defaultExtension);
}

bool QtPromptHandler::ShowPrintDialog(const PrintDialogRequest& request, PrintDevice& printer)
{
    if (request.kind == PrintDialogKind::Setup) {
        QPageSetupDialog dialog(&printer.Printer(), QApplication::activeWindow());
        if (!request.caption.empty())
            dialog.setWindowTitle(QString::fromStdString(request.caption));
        return dialog.exec() == QDialog::Accepted;
    }
    QPrintDialog dialog(&printer.Printer(), QApplication::activeWindow());
    if (!request.caption.empty())
        dialog.setWindowTitle(QString::fromStdString(request.caption));
    // Keeps the range from turning round: 1 and 0 become 1 to 1.
    dialog.setMinMax(request.minPage, std::max(request.minPage, request.maxPage));
    return dialog.exec() == QDialog::Accepted;
}

void QtPromptHandler::ShowPrintPreview(const PrintDialogRequest& request, PrintDevice& printer, const PrintPaint& paint)
{
    QPrintPreviewDialog dialog(&printer.Printer(), QApplication::activeWindow());
    if (!request.caption.empty())
        dialog.setWindowTitle(QString::fromStdString(request.caption));
    // The signal can come several times, and the pages must be drawn on the printer it passes.
    // Holding paint by reference is enough because exec() blocks and the dialog is gone before
    // paint is.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&paint](QPrinter* target) {
        PrintDevice device(*target);
        paint(device);
    });
    dialog.exec();
}

void InstallQtPrompts()
{
    // The handler installed before comes back as the return value and is destroyed here, so it
    // must no longer be in use.
    InstallPromptHandler(std::make_unique<QtPromptHandler>());
}

std::string WithDefaultExtension(const std::string& path, const std::string& extension)
{
    // "wfm" and ".wfm" are treated alike.
    const std::string bare = !extension.empty() && extension.front() == '.' ? extension.substr(1) : extension;
    if (bare.empty() || path.empty())
        return path;
    // Only the last path component counts: scope.v2 has the extension .v2 and is kept, while
    // .hidden counts as having none and becomes .hidden.wfm.
    if (std::filesystem::path(path).has_extension())
        return path;
    // A path ending in a slash names no file; without this check dir/ would become dir/.wfm.
    if (path.back() == '/')
        return path;
    return path + "." + bare;
}

}  // namespace platform
