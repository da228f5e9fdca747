/*
 * Paints the program's icons at run time and lays out a small modal box by hand. ProgramIcon
 * gathers several sizes from DrawIcon into one icon, and the dialog's constructor takes a 32-pixel
 * picture from that icon for its own label. The constructor converts dialog units to pixels with
 * the metrics of the dialog font, so the font has to be settled before any geometry is worked out.
 */
#include "wits/wits_about_dlg.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>

namespace wits {
namespace {

// A rig's signal going out: a rounded plate, a wave and the record marks "&&".
QPixmap DrawIcon(int size, QColor plate)
{
    QPixmap picture(size, size);
    // A new pixmap's pixels are undefined, so they are cleared first; the corners outside the
    // plate stay transparent.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    painter.setPen(QPen(plate.darker(160), s / 32.0));
    painter.setBrush(plate);
    painter.drawRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.16, s * 0.16);

    QPainterPath wave;
    wave.moveTo(s * 0.12, s * 0.66);
    // Four equal arcs run from 0.12 to 0.88 of the width, in turn above and below the line at
    // 0.66. Both control points sit at the peak height, so a curve gets three quarters of the way
    // there: 0.495 for the upper arcs.
    for (int i = 1; i <= 4; ++i) {
        const qreal x0 = s * (0.12 + 0.19 * (i - 1));
        const qreal x1 = s * (0.12 + 0.19 * i);
        const qreal peak = (i % 2 == 1) ? s * 0.44 : s * 0.86;
        wave.cubicTo(x0 + (x1 - x0) / 3, peak, x0 + 2 * (x1 - x0) / 3, peak, x1, s * 0.66);
    }
    painter.setPen(QPen(QColor(250, 249, 222), s / 14.0, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(wave);

    QFont font(QStringLiteral("Liberation Sans"));
    font.setBold(true);
    font.setPixelSize(qMax(6, size * 3 / 8));
    painter.setFont(font);
    painter.setPen(QColor(250, 249, 222));
    // Without Qt::TextShowMnemonic both ampersands are drawn as they are.
    painter.drawText(QRectF(0, s * 0.08, s, s * 0.42), Qt::AlignCenter, QStringLiteral("&&"));
    return picture;
}

}  // namespace

QIcon ProgramIcon(int resourceId)
{
    const QColor plate = resourceId == kIdIconAbout ? QColor(40, 96, 150) : QColor(30, 110, 90);
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(DrawIcon(size, plate));
    return icon;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CAboutDlg"));
    setWindowTitle(QString::fromUtf8("关于 Ravonel"));
    setModal(true);
    QFont dialogFont;
    dialogFont.setFamilies({QStringLiteral("MS Shell Dlg"), QStringLiteral("Microsoft Sans Serif"),
                            QStringLiteral("Liberation Sans"), QStringLiteral("Noto Sans CJK SC")});
    dialogFont.setPointSize(9);
    setFont(dialogFont);

    // The template: 170 x 62 dialog units, icon at (14,14), labels at (42,14) and (42,26),
    // the button at (113,41), 50 x 14.
    const QFontMetrics fm(dialogFont);
    const int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average letter width, rounded: 364 pixels for the 52 letters give 14, then 15 / 2 = 7,
    // and 170 units become 170 * 7 / 4 = 297 pixels.
    const int baseX = qMax(1, (letters / 26 + 1) / 2);
    const int baseY = qMax(1, fm.height());
    auto rect = [&](int x, int y, int w, int h) {
        return QRect(x * baseX / 4, y * baseY / 8, w * baseX / 4, h * baseY / 8);
    };
    setFixedSize(170 * baseX / 4, 62 * baseY / 8);

    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("id128"));
    m_icon->setPixmap(ProgramIcon(kIdIconAbout).pixmap(32, 32));
    // Only the position follows the font; the picture keeps its 32 pixels.
    m_icon->setGeometry(QRect(rect(14, 14, 0, 0).topLeft(), QSize(32, 32)));

    m_label1000 = new QLabel(this);
    m_label1000->setObjectName(QStringLiteral("id1000"));
    m_label1000->setGeometry(rect(42, 14, 114, 8));
    m_label1001 = new QLabel(this);
    m_label1001->setObjectName(QStringLiteral("id1001"));
    m_label1001->setGeometry(rect(42, 26, 114, 8));

    m_ok = new QPushButton(QString::fromUtf8("确定"), this);
    m_ok->setObjectName(QStringLiteral("id1"));
    m_ok->setDefault(true);
    m_ok->setGeometry(rect(113, 41, 50, 14));
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace wits
