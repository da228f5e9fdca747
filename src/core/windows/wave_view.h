#pragma once
// The bottom pane: a strip chart of the pressure trace as the pulse decoder shows it, newest
// sample at the right, with the waveform limits, the detection threshold and a dotted grid.
//
// The view keeps a ring of 256 blocks of 10 samples (MPa). Every WM_WAVE_SAMPLES fills one block
// and asks for a repaint; each paint draws into a back buffer of the client size which is then
// copied to the screen in one step, and the background is never erased, so the chart does not
// flicker. After a clear the first paint draws the frame only and the trace then grows by one
// block per paint until it spans the plot.

#include "core/windows/wave_view_geometry.h"
#include "platform/message_target.h"
#include "shared/message_ids.h"

#include <QImage>
#include <QPointF>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

class CWaveView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSamplesPerMessage = waveview::kSamplesPerBlock;
    using Samples = messages::WaveSamples;
    static_assert(std::tuple_size_v<Samples> == kSamplesPerMessage);

    explicit CWaveView(QWidget* parent = nullptr);
    ~CWaveView() override;

    // Message map of the view: WM_WAVE_SAMPLES (payload: the 10 floats; LPARAM ignored).
    platform::MessageTarget& Target() { return m_target; }

    // One block of the decoder's display trace: into the ring at the block index, which moves on
    // (mod 256); then a repaint. Returns 1.
    intptr_t OnWaveSamples(Samples samples);
    // First-paint flag set, ring 0, shown blocks 1, block index 0, repaint.
    void ClearWave();
    // ClearWave, then the limits and threshold of the wave settings.
    void OnInitialUpdate(const waveview::WaveLimits& settings);

    // The limits the view draws by; upper not above lower is refused (false, nothing changes).
    // A change repaints.
    bool SetLimits(const waveview::WaveLimits& limits);
    const waveview::WaveLimits& Limits() const { return m_limits; }

    // State, for the frame and for tests.
    int BlockIndex() const { return m_blockIndex; }
    int ShownBlocks() const { return m_shownBlocks; }
    int VisibleBlocks() const { return m_visibleBlocks; }
    bool FirstPaintPending() const { return m_firstPaint != 0; }
    const std::array<float, waveview::kRingSamples>& Ring() const { return m_ring; }
    // The labels as the last paint placed them (lower, upper, threshold).
    std::array<waveview::Label, 3> CurrentLabels() const;

    // Colours of the chart.
    static QColor BackgroundColour() { return QColor(72, 36, 0); }
    static QColor GridColour() { return QColor(192, 192, 192); }
    static QColor ThresholdColour() { return QColor(0, 255, 0); }
    static QColor TraceColour() { return QColor(255, 255, 0); }
    static QColor LabelColour() { return QColor(255, 255, 255); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Draws the whole chart into the back buffer (and moves the trace's growth on).
    void OnDraw();

    platform::MessageTarget m_target;
    std::array<float, waveview::kRingSamples> m_ring{};
    int32_t m_blockIndex = 0;
    int32_t m_shownBlocks = 1;
    int32_t m_visibleBlocks = 0;
    int32_t m_firstPaint = 1;
    waveview::WaveLimits m_limits;

    QImage m_backBuffer;
    // Trace points, sized for the whole ring once, so a paint allocates nothing.
    std::vector<QPointF> m_points;
};
