/*
 * Looks a bitmap number up in a fixed table and paints its 16 by 16 tile afresh on each call,
 * keeping nothing between calls.
 */
#include "curves/frame/menu_bitmaps.h"

#include <QPainter>
#include <QPixmap>

namespace tessaly {

QIcon MenuBitmap(int bitmapId)
{
    struct Look {
        int id;
        QRgb colour;
        const char* mark;
    };
    static constexpr Look kLooks[] = {
        {314, 0xFF2E7D32, "L"}, {317, 0xFF1B5E20, "X"}, {318, 0xFF1565C0, "~"}, {319, 0xFF6A1B9A, "S"},
        {320, 0xFF6A1B9A, "R"}, {325, 0xFF00838F, "V"}, {326, 0xFFEF6C00, "±"}, {332, 0xFFC62828, "/"},
        {333, 0xFF37474F, "M"}, {334, 0xFF37474F, "T"}, {335, 0xFF4E342E, "P"},
    };
    for (const Look& look : kLooks) {
        if (look.id != bitmapId)
            continue;
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor::fromRgba(look.colour));
        painter.setPen(Qt::NoPen);
        // The half-pixel inset makes the tile run from 0.5 to 15.5, so its smoothed edge stays
        // inside the pixmap.
        painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPixelSize(11);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, QString::fromUtf8(look.mark));
        // Painting has to end before the icon takes its copy of the pixmap.
        painter.end();
        return QIcon(pixmap);
    }
    return {};
}

}  // namespace tessaly
