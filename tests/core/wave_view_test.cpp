// The waveform view: its geometry as numbers, then what a paint actually puts on the pixels of a
// 1000 x 250 pane (colours, plot, labels, threshold line, trace growth after a clear).

#include "core/windows/wave_view.h"

#include "core/telemetry/pulse_decoder.h"
#include "core/survey/pulse_mode_record.h"
#include "paint_counter.h"
#include "payload_mismatches.h"
#include "qt_wait.h"
#include "screenshot.h"
#include "shared/message_ids.h"
#include "sim/pulse_train_synth.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <typeinfo>
#include <vector>

namespace {

using namespace waveview;

bool IsYellow(QRgb p)
{
    return qRed(p) > 100 && qGreen(p) > 100 && qBlue(p) < 60;
}
bool IsGreen(QRgb p)
{
    return qGreen(p) > 120 && qRed(p) < 80 && qBlue(p) < 60;
}
bool IsGrey(QRgb p)
{
    return qRed(p) > 110 && qBlue(p) > 90 && std::abs(qRed(p) - qBlue(p)) < 40;
}
bool IsWhite(QRgb p)
{
    return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200;
}

template <typename Pred>
int CountIn(const QImage& image, int x0, int y0, int x1, int y1, Pred pred)
{
    int count = 0;
    for (int y = std::max(0, y0); y <= std::min(image.height() - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(image.width() - 1, x1); ++x)
            if (pred(image.pixel(x, y)))
                ++count;
    return count;
}

CWaveView::Samples Filled(float value)
{
    CWaveView::Samples samples;
    samples.fill(value);
    return samples;
}

// ---- Geometry

TEST(WaveViewGeometry, VisibleBlocksAndPlotFromTheClientWidth)
{
    struct Case {
        double width;
        int blocks;
    };
    // n = floor(W / 20 - 2.3) * 2, none for panes too narrow for a plot.
    const Case cases[] = {{1000, 94}, {1920, 186}, {979, 92}, {66, 2}, {65.9, 0}, {46, 0}, {10, 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(VisibleBlocks(c.width), c.blocks);
        const PlotRect plot = PlotRectangle(0, 0, c.width, 250);
        EXPECT_EQ(plot.width, 10.0 * c.blocks);
    }
    const PlotRect plot = PlotRectangle(0, 0, 1000, 250);
    EXPECT_EQ(plot.left, 40.0);
    EXPECT_EQ(plot.right(), 980.0);
    EXPECT_EQ(plot.top, 5.0);
    EXPECT_EQ(plot.height, 240.0);
    EXPECT_EQ(PlotRectangle(0, 0, 1000, 4).height, 0.0);
}

TEST(WaveViewGeometry, AutomaticLimitsCutTowardZero)
{
    struct Case {
        int32_t upper, lower, threshold;
    };
    const Case cases[] = {
        {400, -20, 200}, {1000, -50, 500}, {0, 0, 0}, {1, 0, 0}, {19, 0, 9}, {21, -1, 10},
        {-400, 20, -200}, {2147483647, -107374182, 1073741823},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.upper);
        const WaveLimits limits = AutomaticLimits(c.upper);
        EXPECT_EQ(limits.upperKPa, c.upper);
        EXPECT_EQ(limits.lowerKPa, c.lower);
        EXPECT_EQ(limits.thresholdKPa, c.threshold);
    }
    EXPECT_TRUE(LimitsUsable(AutomaticLimits(400)));
    EXPECT_FALSE(LimitsUsable(AutomaticLimits(0)));
    EXPECT_FALSE(LimitsUsable(AutomaticLimits(-400)));
}

TEST(WaveViewGeometry, TraceThresholdAndLabelsShareOneScale)
{
    const WaveLimits defaults;
    const PlotRect plot = PlotRectangle(0, 0, 1000, 250);
    EXPECT_NEAR(ThresholdLineY(0, 250, defaults), 250.0 - 220.0 * 250.0 / 420.0, 1e-9);
    EXPECT_NEAR(TraceScale(plot, defaults), 240.0 / 420.0 * 1000.0, 1e-9);
    // The lower limit sits on the plot's bottom edge, the upper on its top edge, and a pulse that
    // reaches the threshold touches the threshold line.
    EXPECT_NEAR(TraceY(plot, defaults, -0.02f), plot.bottom(), 1e-4);
    EXPECT_NEAR(TraceY(plot, defaults, 0.4f), plot.top, 1e-4);
    EXPECT_NEAR(TraceY(plot, defaults, 0.2f), ThresholdLineY(0, 250, defaults), 0.5);
    for (int upper : {100, 400, 1000, 7000}) {
        const WaveLimits automatic = AutomaticLimits(upper);
        EXPECT_NEAR(TraceY(plot, automatic, static_cast<float>(automatic.thresholdKPa / 1000.0)),
                    ThresholdLineY(0, 250, automatic), 0.5)
            << upper;
    }
    // Held inside the plot, except the newest point, which is only held below the top.
    EXPECT_EQ(ClampTraceY(plot, 1, -50.0), plot.top);
    EXPECT_EQ(ClampTraceY(plot, 1, 400.0), plot.bottom());
    EXPECT_EQ(ClampTraceY(plot, 0, -50.0), plot.top);
    EXPECT_EQ(ClampTraceY(plot, 0, 400.0), 400.0);
    // Extreme limits neither overflow nor divide by zero.
    const WaveLimits wide{2147483647, -2147483647 - 1, 0};
    EXPECT_TRUE(std::isfinite(ThresholdLineY(0, 250, wide)));
    EXPECT_EQ(TraceScale(plot, WaveLimits{5, 5, 5}), 0.0);

    const auto labels = Labels(0, 0, 250, defaults);
    EXPECT_EQ(labels[kLowerLabel].text, "-20");
    EXPECT_EQ(labels[kUpperLabel].text, "400");
    EXPECT_EQ(labels[kThresholdLabel].text, "200");
    EXPECT_EQ(labels[kLowerLabel].centreX, 20.0);
    EXPECT_EQ(labels[kLowerLabel].centreY, 240.0);
    EXPECT_EQ(labels[kUpperLabel].centreY, 10.0);
    EXPECT_NEAR(labels[kThresholdLabel].centreY, 119.05, 0.01);
}

TEST(WaveViewGeometry, RingIndexingNewestFirstAcrossTheWrap)
{
    struct Case {
        int block, point, ring;
    };
    const Case cases[] = {
        {1, 0, 9}, {1, 9, 0}, {1, 10, 2559}, {0, 0, 2559}, {0, 2559, 0}, {255, 0, 2549}, {3, 25, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RingIndexOfPoint(c.block, c.point), c.ring) << c.block << " " << c.point;
    EXPECT_EQ(NextBlockIndex(255), 0);
    EXPECT_EQ(GrowShownBlocks(1, 94), 2);
    EXPECT_EQ(GrowShownBlocks(94, 94), 94);
    EXPECT_EQ(GrowShownBlocks(120, 94), 94);  // after the pane got narrower
    EXPECT_EQ(GrowShownBlocks(1, 0), 1);
    EXPECT_EQ(TracePointCount(120, 94), 940);
    EXPECT_EQ(TracePointCount(1, 0), 0);
}

// ---- The widget

class WaveViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Never shown: every paint is one of the test's grabs.
        m_view.resize(1000, 250);
        m_view.OnInitialUpdate(WaveLimits{});
    }

    QImage Grab() { return m_view.grab().toImage(); }

    CWaveView m_view;
};

TEST_F(WaveViewTest, FramePlotLabelsAndThresholdAt1000x250)
{
    const QImage image = Grab();
    ASSERT_EQ(image.size(), QSize(1000, 250));
    EXPECT_EQ(m_view.VisibleBlocks(), 94);

    // Background in the plot and in the margins.
    for (QPoint p : {QPoint(500, 60), QPoint(990, 60), QPoint(300, 200), QPoint(20, 70)})
        EXPECT_EQ(image.pixel(p) & 0xFFFFFF, QColor(72, 36, 0).rgb() & 0xFFFFFF) << p.x() << "," << p.y();

    // The dotted grey frame: columns 40 and 979, rows 5 and 244; nothing grey outside it.
    EXPECT_GT(CountIn(image, 40, 6, 40, 243, IsGrey), 60);
    EXPECT_GT(CountIn(image, 979, 6, 979, 243, IsGrey), 60);
    EXPECT_GT(CountIn(image, 41, 5, 978, 5, IsGrey), 200);
    EXPECT_GT(CountIn(image, 41, 244, 978, 244, IsGrey), 200);
    EXPECT_EQ(CountIn(image, 980, 0, 999, 249, IsGrey), 0);
    EXPECT_EQ(CountIn(image, 41, 0, 978, 4, IsGrey), 0);
    EXPECT_EQ(CountIn(image, 41, 245, 978, 249, IsGrey), 0);
    // The middle line at 125.
    EXPECT_GT(CountIn(image, 41, 125, 978, 125, IsGrey), 200);

    // The green dotted threshold line lies at 250 - 220 * 250 / 420 = 119.05: row 119 only.
    EXPECT_GT(CountIn(image, 41, 119, 978, 119, IsGreen), 200);
    EXPECT_EQ(CountIn(image, 41, 0, 978, 118, IsGreen), 0);
    EXPECT_EQ(CountIn(image, 41, 120, 978, 249, IsGreen), 0);

    // White labels in the left column, each around its point and nowhere in the plot.
    const auto labels = m_view.CurrentLabels();
    EXPECT_EQ(labels[kLowerLabel].text, "-20");
    EXPECT_EQ(labels[kUpperLabel].text, "400");
    EXPECT_EQ(labels[kThresholdLabel].text, "200");
    for (const Label& label : labels) {
        const int cy = static_cast<int>(label.centreY);
        EXPECT_GT(CountIn(image, 0, cy - 10, 39, cy + 10, IsWhite), 15) << label.text;
    }
    EXPECT_EQ(CountIn(image, 0, 25, 39, 105, IsWhite), 0);
    EXPECT_EQ(CountIn(image, 41, 6, 978, 243, IsWhite), 0);
    // Label glyphs are not cut at the pane's left edge.
    EXPECT_EQ(CountIn(image, 0, 0, 0, 249, IsWhite), 0);
}

TEST_F(WaveViewTest, AfterAClearTheFirstPaintHasNoTraceAndTheSecondOneBlock)
{
    for (int b = 0; b < 30; ++b)
        m_view.OnWaveSamples(Filled(0.1f * static_cast<float>(b % 4)));
    for (int i = 0; i < 5; ++i)
        Grab();
    EXPECT_GT(CountIn(Grab(), 0, 0, 999, 249, IsYellow), 0);

    m_view.ClearWave();
    EXPECT_TRUE(m_view.FirstPaintPending());
    EXPECT_EQ(m_view.BlockIndex(), 0);
    EXPECT_EQ(m_view.ShownBlocks(), 1);

    const QImage first = Grab();
    EXPECT_EQ(CountIn(first, 0, 0, 999, 249, IsYellow), 0);
    EXPECT_FALSE(m_view.FirstPaintPending());
    EXPECT_EQ(m_view.ShownBlocks(), 1);

    // The cleared ring draws a flat line at 0 MPa in the plot's rightmost 10 columns.
    const QImage second = Grab();
    EXPECT_EQ(CountIn(second, 0, 0, 969, 249, IsYellow), 0);
    EXPECT_EQ(CountIn(second, 980, 0, 999, 249, IsYellow), 0);
    for (int x = 970; x <= 979; ++x)
        EXPECT_GT(CountIn(second, x, 0, x, 249, IsYellow), 0) << x;
    EXPECT_EQ(m_view.ShownBlocks(), 2);

    // Then one more block per paint until the trace spans the plot.
    const QImage third = Grab();
    EXPECT_GT(CountIn(third, 960, 0, 969, 249, IsYellow), 0);
    EXPECT_EQ(CountIn(third, 0, 0, 958, 249, IsYellow), 0);
    for (int i = 0; i < 100; ++i)
        Grab();
    EXPECT_EQ(m_view.ShownBlocks(), 94);
    const QImage full = Grab();
    EXPECT_GT(CountIn(full, 40, 0, 45, 249, IsYellow), 0);
    EXPECT_EQ(CountIn(full, 0, 0, 39, 249, IsYellow), 0);
}

// Shown, the view is painted once for each block that arrives and not again while none does.
TEST(WaveViewAtRestTest, PaintedForEachBlockAndNotAtRest)
{
    CWaveView view;
    view.resize(1000, 250);
    view.OnInitialUpdate(WaveLimits{});
    testenv::PaintCounter paints(view);
    view.show();
    ASSERT_TRUE(testenv::WaitFor([&] { return paints.count > 0; }));
    EXPECT_EQ(testenv::PaintsWhileIdle(paints), 0);
    for (int b = 0; b < 3; ++b) {
        SCOPED_TRACE(b);
        view.OnWaveSamples(Filled(0.1f * static_cast<float>(b)));
        ASSERT_TRUE(testenv::WaitFor([&] { return paints.count > 0; }));
        EXPECT_EQ(testenv::PaintsWhileIdle(paints), 0);
    }
    EXPECT_GT(view.ShownBlocks(), 1);
}

TEST_F(WaveViewTest, TraceHeightFollowsTheLimitsScale)
{
    Grab();  // the first paint after the clear
    // Block 0 at the threshold, then one block far above the upper limit: the older block's
    // points are held at the top, except that the newest is the one above.
    m_view.OnWaveSamples(Filled(0.2f));
    QImage image = Grab();
    // A pulse reaching the threshold touches the threshold line (row 119).
    EXPECT_GT(CountIn(image, 970, 118, 979, 120, IsYellow), 5);
    EXPECT_EQ(CountIn(image, 970, 0, 979, 116, IsYellow), 0);
    EXPECT_EQ(CountIn(image, 970, 122, 979, 249, IsYellow), 0);

    m_view.OnWaveSamples(Filled(5.0f));
    image = Grab();
    // Held at the plot's top edge (row 5), never above it.
    EXPECT_GT(CountIn(image, 961, 4, 978, 6, IsYellow), 10);
    EXPECT_EQ(CountIn(image, 940, 0, 999, 3, IsYellow), 0);

    // Other limits rescale: with upper 1000 and lower -50 the threshold value 0.5 sits on the
    // line at 250 - 550 * 250 / 1050 = 119.05 again, and 0.2 MPa well below it.
    ASSERT_TRUE(m_view.SetLimits(AutomaticLimits(1000)));
    m_view.ClearWave();
    Grab();
    m_view.OnWaveSamples(Filled(0.2f));
    image = Grab();
    const double expected = TraceY(PlotRectangle(0, 0, 1000, 250), AutomaticLimits(1000), 0.2f);
    const int row = static_cast<int>(expected);
    EXPECT_GT(CountIn(image, 970, row - 1, 979, row + 1, IsYellow), 5);
    EXPECT_EQ(CountIn(image, 970, 0, 979, row - 3, IsYellow), 0);
    const auto labels = m_view.CurrentLabels();
    EXPECT_EQ(labels[kLowerLabel].text, "-50");
    EXPECT_EQ(labels[kUpperLabel].text, "1000");
    EXPECT_EQ(labels[kThresholdLabel].text, "500");
    EXPECT_EQ(CountIn(image, 0, 0, 0, 249, IsWhite), 0);  // "1000" fits its column

    // Limits without a scale are refused and change nothing.
    EXPECT_FALSE(m_view.SetLimits(WaveLimits{300, 300, 100}));
    EXPECT_FALSE(m_view.SetLimits(WaveLimits{-10, 20, 100}));
    EXPECT_EQ(m_view.Limits(), AutomaticLimits(1000));
}

TEST_F(WaveViewTest, BlocksFillTheRingInTurnAndThe257thOverwritesBlock0)
{
    // Through the message map, as the frame sends them.
    for (int b = 0; b < 257; ++b) {
        CWaveView::Samples samples;
        for (int i = 0; i < 10; ++i)
            samples[static_cast<std::size_t>(i)] = static_cast<float>(b) + 0.01f * static_cast<float>(i);
        EXPECT_EQ(m_view.Target().SendMessage(messages::WM_WAVE_SAMPLES, 0, 1, samples), 1);
    }
    EXPECT_EQ(m_view.BlockIndex(), 1);
    const auto& ring = m_view.Ring();
    EXPECT_FLOAT_EQ(ring[0], 256.0f);
    EXPECT_FLOAT_EQ(ring[9], 256.09f);
    EXPECT_FLOAT_EQ(ring[10], 1.0f);
    EXPECT_FLOAT_EQ(ring[2559], 255.09f);
    // A message without the ten floats is not taken: the sender's mistake, reported (a debug
    // build would stop here) and dropped.
    testenv::RecordedPayloadMismatches mismatches;
    EXPECT_EQ(m_view.Target().SendMessage(messages::WM_WAVE_SAMPLES.number, 0, 1, 3.0f), 0);
    EXPECT_EQ(m_view.BlockIndex(), 1);
    ASSERT_EQ(mismatches.Ids(), (std::vector<uint32_t>{messages::WM_WAVE_SAMPLES.number}));
    EXPECT_EQ(*mismatches.List()[0].expected, typeid(CWaveView::Samples));
    EXPECT_EQ(*mismatches.List()[0].carried, typeid(float));
}

TEST_F(WaveViewTest, NarrowOrEmptyPanesPaintWithoutATrace)
{
    for (QSize size : {QSize(40, 250), QSize(1000, 8), QSize(1, 1)}) {
        m_view.resize(size);
        m_view.OnWaveSamples(Filled(0.3f));
        const QImage image = Grab();
        EXPECT_EQ(image.size(), size);
        if (size.width() < 66) {
            EXPECT_EQ(CountIn(image, 0, 0, size.width() - 1, size.height() - 1, IsYellow), 0);
        }
    }
}

// A live trace: a transmission from the pulse-train synthesiser through the decoder, block by
// block, one paint per block as the pane gets them on the rig.
TEST_F(WaveViewTest, LiveTraceOfDecodedPulses)
{
    const PulseModeRecord table = DefaultPulseModeRecord();
    sim::SynthOptions options;
    options.pulseHeight = 0.3;
    options.basePressure = 8.0;
    options.noiseSigma = 0.01;
    options.seed = 7;
    sim::PulseTrainSynth synth(table, options);
    synth.AddRandomTransmission(4);

    CPulseDecoder decoder;
    SymbolBuffer symbols{};
    const std::size_t packets = synth.PacketCount();
    ASSERT_GT(packets, 120u);
    for (std::size_t j = 0; j + 30 < packets; ++j) {
        decoder.Decode(symbols, synth.PacketAt(j), DecodeFilter::LowPass);
        CWaveView::Samples samples;
        std::copy_n(decoder.GetDisplayBuffer(), samples.size(), samples.begin());
        m_view.OnWaveSamples(samples);
        Grab();
    }
    const QImage image = Grab();
    testenv::SaveScreenshot(m_view, "wave_view_live");
    // Raised cosines: the trace rises above the threshold line and returns to the baseline.
    EXPECT_GT(CountIn(image, 41, 6, 978, 110, IsYellow), 20);
    EXPECT_GT(CountIn(image, 41, 225, 978, 243, IsYellow), 200);
    EXPECT_EQ(m_view.ShownBlocks(), 94);
}

}  // namespace
