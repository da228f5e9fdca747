/*
 * Paints the program's picture in code and shows it in a small modal box next to two texts.
 * ProgramIcon collects the picture in five sizes, and the dialog takes its 32 pixel one from that
 * same icon, so both change together when DrawIcon does. The child widgets are named "id" plus a
 * number, which lets them be found by name.
 */
#include "curves/frame/tessaly_about_dlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>

namespace tessaly {

namespace {

// A log plot: a framed track with a depth grid and a gamma curve running down it.
QPixmap DrawIcon(int size)
{
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // All positions and pen widths are fractions of the size, so one drawing serves each icon
    // size: the frame's pen is 1 pixel wide at 32 and 2 at 64.
    const qreal s = size;
    painter.setPen(QPen(QColor(90, 80, 60), s / 32.0));
    painter.setBrush(QColor(0xEB, 0xEA, 0xE7));
    painter.drawRoundedRect(QRectF(s * 0.06, s * 0.04, s * 0.88, s * 0.92), s * 0.08, s * 0.08);
    painter.setPen(QPen(QColor(170, 165, 150), s / 48.0));
    // Four lines cut the frame's height of 0.92 into five bands of 0.184, at 0.224, 0.408, 0.592
    // and 0.776.
    for (int i = 1; i < 5; ++i)
        painter.drawLine(QPointF(s * 0.1, s * (0.04 + 0.184 * i)), QPointF(s * 0.9, s * (0.04 + 0.184 * i)));
    QPainterPath curve;
    curve.moveTo(s * 0.3, s * 0.08);
    const qreal xs[] = {0.55, 0.25, 0.7, 0.4, 0.78, 0.35};
    for (int i = 0; i < 6; ++i)
        curve.lineTo(s * xs[i], s * (0.08 + 0.14 * (i + 1)));
    painter.setPen(QPen(QColor(13, 27, 234), s / 14.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Without this the open curve would be filled with the frame's brush.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(curve);
    return picture;
}

}  // namespace

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(DrawIcon(size));
    return icon;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CAboutDlg"));
    setProperty("dialogId", 100);
    setWindowTitle(QString::fromUtf8("关于 Tessaly"));
    setModal(true);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("id%1").arg(kIdIconAbout));
    icon->setPixmap(ProgramIcon().pixmap(32, 32));
    auto* version = new QLabel(QString::fromUtf8(kVersionText), this);
    version->setObjectName(QStringLiteral("id1000"));
    auto* further = new QLabel(QString::fromUtf8(kFurtherText), this);
    further->setObjectName(QStringLiteral("id1001"));
    auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
    ok->setObjectName(QStringLiteral("id1"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(version, 0, 1);
    layout->addWidget(further, 1, 1);
    layout->addWidget(ok, 2, 1, Qt::AlignRight);
}

}  // namespace tessaly
