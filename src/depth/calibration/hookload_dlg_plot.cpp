// CHookLoadDlg's plot: OnPaint draws the whole plot into an off-screen bitmap of the plot area's
// size and copies it in one step; DrawPlot paints what PlanHookloadPlot placed.

#include "depth/calibration/hookload_dlg.h"

#include "platform/qt_text.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

namespace {

constexpr QColor kBackground(235, 234, 231);
constexpr QColor kGrid(192, 192, 192);

// Lines through pixel centres: a one-pixel line lands on whole pixels, as on the window system
// the plot was made for, even with anti-aliasing on.
QPointF Centre(int x, int y)
{
    return QPointF(x + 0.5, y + 0.5);
}

class PlotBitmapArea : public QWidget {
public:
    explicit PlotBitmapArea(CHookLoadDlg& dialog) : QWidget(&dialog), m_dialog(dialog) {}

protected:
    // OnPaint.
    void paintEvent(QPaintEvent*) override
    {
        const QImage plot = m_dialog.RenderPlot();
        QPainter painter(this);
        painter.drawImage(0, 0, plot);
    }

private:
    CHookLoadDlg& m_dialog;
};

}  // namespace

QWidget* CHookLoadDlg::MakePlotArea(CHookLoadDlg& dialog)
{
    return new PlotBitmapArea(dialog);
}

QImage CHookLoadDlg::RenderPlot() const
{
    QImage image(m_plotArea->size(), QImage::Format_RGB32);
    QPainter painter(&image);
    DrawPlot(painter, image.size());
    return image;
}

void CHookLoadDlg::DrawPlot(QPainter& painter, const QSize& size) const
{
    const std::vector<depth::HookloadRow> rows = Rows();
    const depth::HookloadPlot plot = depth::PlanHookloadPlot(size.width(), size.height(), rows, m_fit);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);

    // 1. Background.
    painter.fillRect(QRect(QPoint(0, 0), size), kBackground);
    // 2. Frame.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(QRectF(Centre(plot.left, plot.top), QSizeF(plot.frameWidth, plot.frameHeight)));
    // 3. Grid.
    painter.setPen(QPen(kGrid, 1, Qt::DotLine));
    for (int y : plot.gridY)
        painter.drawLine(Centre(plot.left, y), Centre(plot.right(), y));
    for (int x : plot.gridX)
        painter.drawLine(Centre(x, plot.top), Centre(x, plot.bottom()));
    // 5. Labels, each centred on its point.
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(12);
    font.setWeight(QFont::Normal);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (const depth::PlotLabel& label : plot.labels) {
        const QRectF box(label.centre.x - 100, label.centre.y - 50, 200, 100);
        painter.drawText(box, Qt::AlignCenter, platform::QtText(label.text));
    }
    // 6. Points.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 0, 0));
    for (const depth::PlotPoint& dot : plot.dots)
        painter.drawEllipse(QRect(dot.x, dot.y, depth::kPlotDotSize, depth::kPlotDotSize));
    // 7. The fitted line.
    if (plot.line) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(0, 0, 255), 1));
        painter.drawLine(Centre(plot.line->first.x, plot.line->first.y), Centre(plot.line->second.x, plot.line->second.y));
    }
}
