#pragma once
// Playing a modal dialog from inside its loop. The dialog is always closed when the test's part
// is done (rejected if it left the dialog open), so a failed check never leaves a test waiting on
// a modal window.

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace testenv {

// Rejects the dialog when it goes out of scope, unless it was closed (or deleted) by then.
class ModalCloser {
public:
    explicit ModalCloser(QDialog& dialog) : m_dialog(&dialog) {}
    ~ModalCloser()
    {
        if (m_dialog && m_dialog->isVisible())
            m_dialog->reject();
    }
    ModalCloser(const ModalCloser&) = delete;
    ModalCloser& operator=(const ModalCloser&) = delete;

private:
    QPointer<QDialog> m_dialog;
};

// Runs `act` on the modal dialog of type T once `open` has shown it (the active modal window;
// with `expected`, only that dialog), then closes it if act did not. True when it acted. The
// look-out for the dialog ends with open(), so a dialog that never shows leaves nothing behind.
template <class T>
bool PlayModal(const std::function<void()>& open, const std::function<void(T&)>& act, const T* expected = nullptr)
{
    bool acted = false;
    QTimer lookOut;  // stops with this scope
    lookOut.setInterval(5);
    const auto look = [&] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (acted || !dialog || !dialog->isVisible() || (expected && dialog != expected))
            return;
        lookOut.stop();
        acted = true;
        ModalCloser closer(*dialog);
        act(*dialog);
    };
    QObject::connect(&lookOut, &QTimer::timeout, look);
    QTimer::singleShot(0, &lookOut, look);
    lookOut.start();
    open();
    return acted;
}

}  // namespace testenv
