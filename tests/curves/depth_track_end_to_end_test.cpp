// A 3,000 m gamma log written by the main program's gamma logs, loaded into the table, drawn on
// the tracks and the title strip of the offscreen frame, and pictured in both layouts at the
// top and the bottom of the log.

#include "curves/tracks/curve_options.h"
#include "curves/tables/res_curve_list_view.h"
#include "curves/tracks/depth_track.h"
#include "curves/tracks/title_view.h"
#include "displays/gamma_log.h"
#include "gamma_table_fixture.h"
#include "screenshot.h"
#include "shared/message_ids.h"

#include <QScrollBar>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

using tessaly::CDepthTrack;

namespace {

// Counts pixels whose channel differences from the colour add up to at most 6: off by 2 in all
// three still counts, off by 7 in one does not. The box is clipped to the image, so callers may
// pass one larger than the picture.
int CountNear(const QImage& image, QRgb colour, const QRect& box)
{
    int count = 0;
    for (int y = std::max(0, box.top()); y <= std::min(image.height() - 1, box.bottom()); ++y)
        for (int x = std::max(0, box.left()); x <= std::min(image.width() - 1, box.right()); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(colour)) + std::abs(qGreen(p) - qGreen(colour)) +
                    std::abs(qBlue(p) - qBlue(colour)) <= 6)
                ++count;
        }
    return count;
}

class DepthTrackEndToEnd : public testenv::GammaTableTest {
protected:
    DepthTrackEndToEnd() : GammaTableTest("depth-tracks-end-to-end") {}

    std::vector<CDepthTrack*> Tracks() const { return {m_frame->Track1(), m_frame->Track2(), m_frame->Track3()}; }

    // Sets the three bars one by one, so the result does not depend on whether moving one track
    // takes the others along. Pending events are then handled, which lets the tracks repaint
    // before they are grabbed.
    void ScrollAllTo(int position)
    {
        for (CDepthTrack* t : Tracks())
            t->verticalScrollBar()->setValue(position);
        QApplication::processEvents();
    }
};

}  // namespace

TEST_F(DepthTrackEndToEnd, AThreeThousandMetreLogInBothLayouts)
{
    {
        // The logs live in this inner block, so they are destroyed before the table loads what
        // they wrote.
        displays::GammaLogs logs;
        displays::GammaChannelFlags flags{};
        // Half-metre steps from 100 m: 6001 records, the last at 100 + 0.5 * 6000 = 3100 m.
        for (int i = 0; i <= 6000; ++i) {
            GammaDepthRecord r;
            // One wave takes about 251 records, or 126 m. Total gamma swings between 30 and 90, so
            // its curve moves visibly within a screenful and leaves the neighbouring grid lines.
            const double wave = std::sin(i / 40.0);
            r.gamma = static_cast<float>(60.0 + 30.0 * wave);
            r.upGamma = static_cast<float>(40.0 + 20.0 * wave);
            r.downGamma = static_cast<float>(70.0 - 20.0 * wave);
            r.leftGamma = static_cast<float>(30.0 + 10.0 * wave);
            r.rightGamma = static_cast<float>(80.0 - 10.0 * wave);
            r.depth = 100.0f + 0.5f * static_cast<float>(i);
            r.drillState = DrillStateDrilling;
            r.time = platform::MakeDateTime({2023, 5, 6, 7, 8, 9});
            ASSERT_TRUE(logs.Offer(r, 50, flags).written) << i;
        }
    }
    Menu(-1, -1, tessaly::CTessalyListView::kIdLoadRawData);
    ASSERT_EQ(Table().RowCount(), 6001);
    m_frame->Track1()->Command(CDepthTrack::kIdDrawCurves)->trigger();
    CDepthTrack& one = *m_frame->Track1();
    EXPECT_EQ(one.Ranges().minDepth, 100);
    EXPECT_EQ(one.Ranges().maxDepth, 3100);
    // 30 pixels per metre plus 250 below the log: 90250 rows.
    EXPECT_EQ(one.ContentSize().height(), 3000 * 30 + 250);
    QApplication::processEvents();
    testenv::SaveScreenshot(*m_frame, "tessaly_gamma_top");
    const QImage top = one.viewport()->grab().toImage();
    EXPECT_GT(CountNear(top, 0xFF0F7F12, top.rect()), 100);
    EXPECT_GT(CountNear(m_frame->Track2()->viewport()->grab().toImage(), 0xFF0D1BEA, top.rect()), 100);

    ScrollAllTo(one.verticalScrollBar()->maximum());
    testenv::SaveScreenshot(*m_frame, "tessaly_gamma_bottom");
    const QImage bottom = one.viewport()->grab().toImage();
    // The log's last depth is at content row 90000; subtracting the scroll position turns that
    // into a row of the grabbed picture.
    const int bottomEdge = 3000 * 30 - one.verticalScrollBar()->value();
    // The boxes probed next are placed relative to this row, so they mean nothing unless it is on
    // screen.
    ASSERT_GT(bottomEdge, 0);
    ASSERT_LT(bottomEdge, bottom.height());
    // The curve reaches the bottom edge, which is drawn with its last label under it.
    EXPECT_GT(CountNear(bottom, 0xFF0F7F12, QRect(40, bottomEdge - 30, bottom.width() - 45, 28)), 10);
    EXPECT_GT(CountNear(bottom, 0xFF000000, QRect(60, bottomEdge - 1, 20, 3)), 10);
    int labelInk = 0;
    // Label text is antialiased, so any dark pixel in the label column counts instead of one exact
    // colour.
    for (int y = bottomEdge - 2; y < bottomEdge + 12; ++y)
        for (int x = 2; x < 36; ++x)
            labelInk += qGray(bottom.pixel(x, y)) < 110;
    EXPECT_GT(labelInk, 3);

    curves::CurveOptions options;
    for (int graph = 1; graph <= 3; ++graph) {
        // The first slot of each graph is used, which gives every track one curve.
        const auto slot = static_cast<std::size_t>(curves::CurveSlot(graph, 1));
        options.enabled[slot] = 1;
        static constexpr std::array<std::string_view, 3> kLabels{"RS", "RM", "RD"};
        options.label[slot].assign(kLabels[static_cast<std::size_t>(graph - 1)]);
        // Curves 0, 5 and 10 are the channels filled in the loop below; the two places have to
        // change together.
        options.curveIndex[slot] = 5 * (graph - 1);
        options.colourIndex[slot] = graph == 2 ? 8 : 3;
    }
    // The order matters: the file is written, then the frame reads it, then the layout is
    // switched.
    ASSERT_EQ(curves::WriteCurveOptions(curves::kCurveOptionPath, options), curves::CurveOptionWrite::Written);
    m_frame->LoadCurveOptions();
    m_frame->OnResLayout();
    std::vector<ResDepthRecord> records = m_frame->ResTable()->PlotRecords();
    for (int i = 0; i <= 6000; ++i) {
        ResDepthRecord r;
        r.depth = 100.0f + 0.5f * static_cast<float>(i);
        const double wave = std::sin(i / 30.0);
        // The powers keep the values positive for the logarithmic scale: 1 to 100, 10 to 100 and
        // 10 to 1000. The third channel's peak is what leads to the scale of 1000 checked below.
        r.channels[0] = static_cast<float>(std::pow(10.0, 1.0 + wave));
        r.channels[5] = static_cast<float>(std::pow(10.0, 1.5 + 0.5 * wave));
        r.channels[10] = static_cast<float>(std::pow(10.0, 2.0 - wave));
        records.push_back(r);
    }
    // The table gets the records first, because the message sends a shared copy taken from the
    // table.
    m_frame->ResTable()->SetPlotRecords(std::move(records));
    m_frame->SendPlotData(messages::tessaly::WM_RES_DATA_READY,
                          std::make_shared<const std::vector<ResDepthRecord>>(m_frame->ResTable()->PlotRecords()));
    EXPECT_EQ(one.Ranges().resScale, 1000);
    ScrollAllTo(0);
    m_frame->TitlePane()->update();
    QApplication::processEvents();
    testenv::SaveScreenshot(*m_frame, "tessaly_resistivity_top");
    EXPECT_GT(CountNear(m_frame->Track2()->viewport()->grab().toImage(), 0xFF0D1BEA, top.rect()), 100);
    ScrollAllTo(one.verticalScrollBar()->maximum());
    testenv::SaveScreenshot(*m_frame, "tessaly_resistivity_bottom");
    // bottomEdge was measured in the gamma layout and only limits the search here; the width of
    // 2000 is cut to the picture by CountNear.
    EXPECT_GT(CountNear(one.viewport()->grab().toImage(), 0xFFFC0D1B, QRect(0, 0, 2000, bottomEdge)), 10);
}
