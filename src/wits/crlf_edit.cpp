#include "wits/crlf_edit.h"

#include <QKeyEvent>

CCrlfEdit::CCrlfEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    // Lines are lines of the record: no soft wrapping that a reader could take for a break.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabChangesFocus(true);
}

std::u16string CCrlfEdit::ToCrlf(const QString& shown)
{
    // The document gives every paragraph and line separator as '\n'.
    std::u16string text;
    text.reserve(static_cast<std::size_t>(shown.size()) + 16);
    for (const QChar c : shown) {
        const char16_t unit = c.unicode();
        if (unit == u'\n' || unit == QChar::ParagraphSeparator || unit == QChar::LineSeparator)
            text += u"\r\n";
        else
            text += unit;
    }
    return text;
}

QString CCrlfEdit::FromCrlf(std::u16string_view text)
{
    QString shown;
    shown.reserve(static_cast<qsizetype>(text.size()));
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            shown += QChar(u'\n');
        } else {
            shown += QChar(unit);
        }
    }
    return shown;
}

std::u16string CCrlfEdit::GetWindowText() const
{
    return ToCrlf(toPlainText());
}

void CCrlfEdit::SetWindowText(std::u16string_view text)
{
    setPlainText(FromCrlf(text));
}

void CCrlfEdit::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !m_wantReturn && !(event->modifiers() & Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    if (enter && (event->modifiers() & Qt::ControlModifier)) {
        // A plain line break, never a soft one.
        textCursor().insertText(QStringLiteral("\n"));
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}
