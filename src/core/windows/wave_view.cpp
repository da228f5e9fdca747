#include "core/windows/wave_view.h"

#include "shared/message_ids.h"

#include <QFont>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>

#include <cmath>

using namespace waveview;

namespace {

QFont LabelFont()
{
    // "Arial" maps to Liberation Sans at start-up; the list says so for windows made earlier.
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setPointSizeF(13.0);
    font.setWeight(QFont::Normal);
    return font;
}

// A horizontal or vertical 1-pixel line at a whole-pixel position is drawn through the pixel
// centre, so antialiasing does not smear it over two rows.
double PixelCentre(double v)
{
    return std::floor(v) + 0.5;
}

}  // namespace

CWaveView::CWaveView(QWidget* parent) : QWidget(parent), m_points(kRingSamples)
{
    setObjectName(QStringLiteral("CWaveView"));
    // The back buffer covers every pixel: no background erase before a paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);

    m_target.MapMessage(messages::WM_WAVE_SAMPLES, [this](const Samples& samples, const platform::Message&) {
        return OnWaveSamples(samples);
    });
}

CWaveView::~CWaveView() = default;

intptr_t CWaveView::OnWaveSamples(Samples samples)
{
    const int first = RingIndexOfSample(m_blockIndex, 0);
    for (int i = 0; i < kSamplesPerBlock; ++i)
        m_ring[static_cast<std::size_t>(first + i)] = samples[static_cast<std::size_t>(i)];
    m_blockIndex = NextBlockIndex(m_blockIndex);
    update();
    return 1;
}

void CWaveView::ClearWave()
{
    m_firstPaint = 1;
    m_ring.fill(0.f);
    m_shownBlocks = 1;
    m_blockIndex = 0;
    update();
}

void CWaveView::OnInitialUpdate(const WaveLimits& settings)
{
    ClearWave();
    SetLimits(settings);
}

bool CWaveView::SetLimits(const WaveLimits& limits)
{
    if (!LimitsUsable(limits))
        return false;
    if (limits != m_limits) {
        m_limits = limits;
        update();
    }
    return true;
}

std::array<Label, 3> CWaveView::CurrentLabels() const
{
    return Labels(0.0, 0.0, static_cast<double>(height()), m_limits);
}

void CWaveView::paintEvent(QPaintEvent*)
{
    OnDraw();
    if (m_backBuffer.isNull())
        return;
    QPainter screen(this);
    screen.drawImage(0, 0, m_backBuffer);
}

void CWaveView::OnDraw()
{
    const QSize client = size();
    if (client.isEmpty())
        return;
    // Device pixels on a high-density screen; the drawing below stays in widget units.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(client) * ratio).toSize();
    if (m_backBuffer.size() != pixels || m_backBuffer.devicePixelRatio() != ratio) {
        m_backBuffer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_backBuffer.setDevicePixelRatio(ratio);
    }

    const double x = 0.0;
    const double y = 0.0;
    const double w = client.width();
    const double h = client.height();

    QPainter painter(&m_backBuffer);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);

    // 1. Background.
    painter.fillRect(QRectF(x, y, w, h), BackgroundColour());

    // 2. Plot rectangle: one pixel per sample.
    m_visibleBlocks = waveview::VisibleBlocks(w);
    const PlotRect plot = PlotRectangle(x, y, w, h);

    // 3. Dotted grey frame and middle line.
    QPen grid(GridColour(), 1.0, Qt::DotLine, Qt::FlatCap);
    painter.setPen(grid);
    painter.setBrush(Qt::NoBrush);
    if (plot.width >= 1.0 && plot.height >= 1.0)
        painter.drawRect(QRectF(plot.left + 0.5, plot.top + 0.5, plot.width - 1.0, plot.height - 1.0));
    const double middle = PixelCentre(MiddleLineY(y, h));
    painter.drawLine(QPointF(plot.left, middle), QPointF(plot.right(), middle));

    // 4. Limit labels, white, centred on their points.
    const std::array<Label, 3> labels = Labels(x, y, h, m_limits);
    painter.setFont(LabelFont());
    auto drawLabel = [&painter](const Label& label) {
        const QRectF box(label.centreX - 40.0, label.centreY - 20.0, 80.0, 40.0);
        painter.drawText(box, Qt::AlignCenter, QString::fromStdString(label.text));
    };
    painter.setPen(LabelColour());
    drawLabel(labels[kLowerLabel]);
    drawLabel(labels[kUpperLabel]);

    // 5. Dotted green threshold line with its label.
    const double thresholdY = PixelCentre(ThresholdLineY(y, h, m_limits));
    painter.setPen(QPen(ThresholdColour(), 1.0, Qt::DotLine, Qt::FlatCap));
    painter.drawLine(QPointF(plot.left, thresholdY), QPointF(plot.right(), thresholdY));
    painter.setPen(LabelColour());
    drawLabel(labels[kThresholdLabel]);

    // 6. The first paint after a clear shows the frame only.
    if (m_firstPaint) {
        m_firstPaint = 0;
        return;
    }

    // 7. The trace, newest sample at the plot's right edge.
    const int count = TracePointCount(m_shownBlocks, m_visibleBlocks);
    for (int i = 0; i < count; ++i) {
        const float sample = m_ring[static_cast<std::size_t>(RingIndexOfPoint(m_blockIndex, i))];
        m_points[static_cast<std::size_t>(i)] =
            QPointF(TraceX(plot, i), ClampTraceY(plot, i, TraceY(plot, m_limits, sample)));
    }
    if (count >= 2) {
        // Square caps: the end points fill their whole pixel columns like every other point.
        painter.setPen(QPen(TraceColour(), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
        painter.drawPolyline(m_points.data(), count);
    }

    // 8. One more block next time, up to the plot's width.
    m_shownBlocks = GrowShownBlocks(m_shownBlocks, m_visibleBlocks);
}
