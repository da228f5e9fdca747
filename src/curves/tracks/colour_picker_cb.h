#pragma once
// The colour list of the plot options: the ten curve colours by name, each drawn with a swatch
// in the left quarter of its item, the closed list as well as the open one.

#include <QComboBox>

class QPainter;

class CColourPickerCB : public QComboBox {
    Q_OBJECT
public:
    // Holds the ten colours (item data: the colour as 0x00BBGGRR), item 0 selected.
    explicit CColourPickerCB(QWidget* parent = nullptr);

    // One item: background and text by selection, the swatch, then the name.
    static void DrawItem(QPainter& painter, const QRect& itemRect, int index, const QString& name,
                         const QColor& colour, bool selected, bool enabled, const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* e) override;
};
