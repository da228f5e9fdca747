#pragma once
// A multi-line edit box that keeps CR LF line ends, as the records need them: reading the box
// turns every line break into "\r\n" (a value ends at CR, and the serial and TCP bytes carry the
// CRs); writing shows "\r\n" as one line break (a bare CR or LF also becomes one).

#include <QPlainTextEdit>

#include <string>
#include <string_view>

class CCrlfEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CCrlfEdit(QWidget* parent = nullptr);

    // The box's text with every line break as "\r\n".
    std::u16string GetWindowText() const;
    void SetWindowText(std::u16string_view text);

    // False (a box without "return keys accepted"): Enter goes to the dialog, which has no
    // default button, so it does nothing; Ctrl+Enter still breaks the line.
    void SetWantReturn(bool wantReturn) { m_wantReturn = wantReturn; }
    bool WantReturn() const { return m_wantReturn; }

    // The conversions on their own.
    static std::u16string ToCrlf(const QString& shown);
    static QString FromCrlf(std::u16string_view text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_wantReturn = true;
};
