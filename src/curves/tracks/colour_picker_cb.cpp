/*
 * Draws a combo box of named colours, each with a swatch beside its name. The constructor fills
 * the items from the colour table and packs each colour into the item data. The open list is
 * painted by a delegate and the closed box by paintEvent; both unpack the colour and end in the
 * static DrawItem, so the two look alike.
 */
#include "curves/tracks/colour_picker_cb.h"

#include "curves/tracks/curve_options.h"

#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>

namespace {

// Red sits in the lowest byte. Orange, 255, 127, 0, is stored as 0x007FFF and comes back as the
// same three components.
QColor FromColourRef(uint32_t colourRef)
{
    return QColor(colourRef & 0xFF, (colourRef >> 8) & 0xFF, (colourRef >> 16) & 0xFF);
}

class ColourItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        CColourPickerCB::DrawItem(*painter, option.rect, index.row(), index.data(Qt::DisplayRole).toString(),
                                  FromColourRef(index.data(Qt::UserRole).toUInt()),
                                  option.state & QStyle::State_Selected, option.state & QStyle::State_Enabled,
                                  option.palette);
    }
};

}  // namespace

CColourPickerCB::CColourPickerCB(QWidget* parent) : QComboBox(parent)
{
    setItemDelegate(new ColourItemDelegate(this));
    // Items are added in table order, so the current index of the box is also the colour index
    // that the plot options store.
    for (const curves::CurveColour& colour : curves::ColourTable()) {
        const uint32_t colourRef = colour.red | (colour.green << 8) | (colour.blue << 16);
        addItem(QString::fromLatin1(colour.name.data(), static_cast<qsizetype>(colour.name.size())), colourRef);
    }
    setCurrentIndex(0);
}

void CColourPickerCB::DrawItem(QPainter& painter, const QRect& itemRect, int index, const QString& name,
                               const QColor& colour, bool selected, bool enabled, const QPalette& palette)
{
    painter.save();
    painter.fillRect(itemRect, selected ? palette.color(QPalette::Highlight) : palette.color(QPalette::Base));
    QColor text = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
    // A box without a selection gets its background and nothing else.
    if (index < 0) {
        painter.restore();
        return;
    }
    QColor swatch = colour;
    // A disabled item gives up its own colour: swatch and name both take the palette's disabled
    // text colour.
    if (!enabled) {
        swatch = palette.color(QPalette::Disabled, QPalette::Text);
        text = swatch;
    }
    // In an item 100 pixels wide starting at 0, quarter is 25: the swatch covers x 2 to 23 and the
    // name starts at 27.
    const int quarter = itemRect.width() / 4;
    QRect swatchRect = itemRect.adjusted(2, 2, -2, -2);
    swatchRect.setRight(itemRect.left() + quarter - 2);
    painter.setPen(text);
    painter.drawText(QRect(itemRect.left() + quarter + 2, itemRect.top() + 2, itemRect.width() - quarter - 2,
                           itemRect.height() - 2),
                     Qt::AlignLeft | Qt::AlignVCenter, name);
    painter.fillRect(swatchRect, swatch);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen draws the right and bottom edges one pixel outside the rectangle, hence the
    // reduction by one.
    painter.drawRect(swatchRect.adjusted(0, 0, -1, -1));
    painter.restore();
}

void CColourPickerCB::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Text and icon are emptied so that the style contributes just the frame and the arrow;
    // DrawItem then fills the edit field.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    const int index = currentIndex();
    DrawItem(painter, field, index, currentText(), FromColourRef(currentData().toUInt()), false, isEnabled(),
             palette());
}
