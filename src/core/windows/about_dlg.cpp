/*
 * Builds a modal about box once in the constructor and supplies the picture it shows. ProgramIcon
 * takes the application's window icon if that yields a picture and otherwise paints one in code.
 * Both DoModal and showEvent clear the text field, so text put there before opening is lost.
 */
#include "core/windows/about_dlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CAboutDlg"));
    setWindowTitle(QString::fromUtf8("关于 Pelorin"));
    setModal(true);

    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("labelIcon"));
    m_icon->setPixmap(ProgramIcon(48));
    m_icon->setFixedSize(48, 48);

    m_version = new QLabel(QString::fromLatin1(kVersionLine), this);
    m_version->setObjectName(QStringLiteral("labelVersion"));

    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("editText"));
    m_text->setProperty("controlId", IDC_TEXT);
    m_text->setReadOnly(true);

    m_ok = new QPushButton(QString::fromUtf8("确定"), this);
    m_ok->setObjectName(QStringLiteral("buttonOk"));
    m_ok->setProperty("controlId", 1);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(m_version);
    texts->addWidget(m_text);

    auto* top = new QHBoxLayout;
    top->addWidget(m_icon, 0, Qt::AlignTop);
    top->addSpacing(8);
    top->addLayout(texts, 1);
    top->addSpacing(8);
    top->addWidget(m_ok, 0, Qt::AlignTop);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    setMinimumWidth(320);
}

QPixmap CAboutDlg::ProgramIcon(int size)
{
    // An icon can be non-null and still give no pixmap for the size, so both are tested before the
    // painted picture is given up.
    const QIcon appIcon = QApplication::windowIcon();
    if (!appIcon.isNull()) {
        const QPixmap pixmap = appIcon.pixmap(size, size);
        if (!pixmap.isNull())
            return pixmap;
    }
    // The waveform pane's colours: a yellow train of raised-cosine pulses on the dark brown.
    QPixmap pixmap(size, size);
    // A new QPixmap holds undefined pixels; filling it first keeps the corners outside the rounded
    // square clear.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double s = size;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(72, 36, 0));
    painter.drawRoundedRect(QRectF(0.5, 0.5, s - 1.0, s - 1.0), s * 0.18, s * 0.18);

    QPainterPath trace;
    const double base = s * 0.72;
    const double height = s * 0.46;
    trace.moveTo(s * 0.1, base);
    const double centres[] = {0.3, 0.5, 0.75};
    // Sampled every half pixel: at size 48, x runs from 4.8 to 43.2 in 77 points.
    for (double x = s * 0.1; x <= s * 0.9; x += 0.5) {
        double y = base;
        for (double c : centres) {
            // d is the distance from the pulse centre in half-widths of 0.08. The raised cosine is
            // 1 at d = 0 and 0 at d = ±1, so each pulse meets the baseline without a step. At size
            // 48 the base is 34.56 and a peak reaches 12.48, y growing downwards.
            const double d = (x / s - c) / 0.08;
            if (std::fabs(d) < 1.0)
                y -= height * 0.5 * (1.0 + std::cos(std::numbers::pi * d));
        }
        trace.lineTo(x, y);
    }
    painter.setBrush(Qt::NoBrush);
    // The lower limit of 1.0 keeps small icons legible: size 48 gives 2.4, size 16 would give 0.8.
    painter.setPen(QPen(QColor(255, 255, 0), std::max(1.0, s / 20.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(trace);
    painter.setPen(QPen(QColor(0, 255, 0), std::max(1.0, s / 40.0), Qt::DotLine));
    painter.drawLine(QPointF(s * 0.1, base - height * 0.5), QPointF(s * 0.9, base - height * 0.5));
    return pixmap;
}

int CAboutDlg::DoModal()
{
    m_text->clear();
    return exec();
}

void CAboutDlg::showEvent(QShowEvent* event)
{
    // Every opening starts with the field empty, however the box was opened.
    m_text->clear();
    QDialog::showEvent(event);
}
