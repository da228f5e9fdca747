// The dial pane's dashboard as the driller sees it: renders at 1000 x 600 probed at pairs of
// points (so a mirrored or rotated drawing fails), the values the pane takes from WM_DATA_UPDATE,
// the reset, the other layouts, the scroll bar it creates and its edit menu.

#include "displays/pelorin_view.h"

#include "core/frame/frame_shell.h"
#include "core/frame/job_session.h"
#include "core/frame/main_frame.h"
#include "displays/dashboard_geometry.h"
#include "paint_counter.h"
#include "qt_wait.h"
#include "screenshot.h"
#include "scripted_prompts.h"
#include "shared/message_ids.h"
#include "test_environment.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

using displays::PointAt;

const QColor kBackground(235, 234, 231);
const QColor kOrange(255, 153, 0);
const QColor kYellow(255, 255, 53);
const QColor kRed(255, 0, 0);

// Compares channel by channel, so a tolerance of 0 asks for the same red, green and blue.
bool Near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Truncates to whole pixels, so (10.9, 5.2) reads pixel (10, 5). The point has to lie inside the
// image, or the colour that comes back is invalid.
QColor Pixel(const QImage& image, double x, double y)
{
    return image.pixelColor(static_cast<int>(x), static_cast<int>(y));
}

// Some pixel of the 5 x 5 patch centred on (x, y) has the colour.
bool PatchHolds(const QImage& image, double x, double y, const QColor& color, int tolerance = 12)
{
    // One match among the 25 pixels is enough, which allows for a needle that passes slightly
    // beside the computed point or has blended edges.
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (Near(Pixel(image, x + dx, y + dy), color, tolerance))
                return true;
    return false;
}

// Every pixel of the patch has the colour.
bool PatchIsOnly(const QImage& image, double x, double y, const QColor& color, int tolerance = 3)
{
    // All 25 pixels must match, so this proves that no needle or edge comes near the point.
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (!Near(Pixel(image, x + dx, y + dy), color, tolerance))
                return false;
    return true;
}

// Holds a pane on a real frame, unshown unless a test shows it, and computes the dashboard layout
// for the same 1000 x 600 area. The tests therefore take their probe points from the geometry
// functions instead of fixed pixels. A change of the size has to be made in both calls of the
// constructor.
class PelorinViewTest : public ::testing::Test {
protected:
    PelorinViewTest()
    {
        m_frame = std::make_unique<CMainFrame>();
        m_view = std::make_unique<CPelorinView>(*m_frame);
        m_view->resize(1000, 600);
        m_layout = displays::ComputeDashboardLayout({0, 0, 1000, 600});
    }

    // SendMessage delivers before it returns, so a test can look at the dashboard or render right
    // afterwards.
    void Send(int code, float value) { m_view->Target().SendMessage(messages::WM_DATA_UPDATE, 0, code, value); }

    // Centre and radius of a dial's rectangle.
    struct Dial {
        double cx, cy, rho;
    };
    // The radius is half the width; the height is not considered.
    static Dial Of(const displays::DialRect& r) { return {r.CenterX(), r.CenterY(), r.width / 2}; }
    // Angles are in degrees, clockwise on the screen from the right: 0 is right, 90 down, 180
    // left, and -90 or 270 up.
    static QPointF At(const Dial& d, double radius, double angle)
    {
        const displays::DialPoint p = PointAt(d.cx, d.cy, radius, angle);
        return {p.x, p.y};
    }

    // Toolface dial: R, ring width o and inner radius E.
    double R() const { return m_layout.toolface.width / 2; }
    double RingWidth() const { return displays::ToolfaceRingWidth(m_layout.toolface.width); }
    // Five rings, one for each stored toolface, lie between E and R. The middle of ring j, counted
    // from the inside, is at E + (j + 0.5) * RingWidth().
    double E() const { return R() - 5 * RingWidth(); }

    // Default member initialisers run before the constructor's body, so the folder is current and
    // the prompts are scripted by the time the frame is built.
    std::filesystem::path m_dir = testenv::FreshDir("pelorin_view");
    testenv::ScopedCurrentDir m_cwd{m_dir};
    testenv::ScopedScriptedPrompts m_prompts;
    // Declared before the view, which is built on the frame, so that the view is destroyed first.
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<CPelorinView> m_view;
    displays::DashboardLayout m_layout;
};


// ---- Dials

TEST_F(PelorinViewTest, InclinationNeedlePointsDownRightForThirtyDegrees)
{
    Send(16, 30);
    const QImage image = m_view->Render();
    testenv::SaveScreenshot(*m_view, "dial_inclination_30");
    const Dial d = Of(m_layout.inclination);
    // Inclination 0 hangs straight down at angle 90, and 30 degrees turn the needle towards the
    // right: 90 - 30 = 60. The point at -60 is its mirror image above the horizontal, where plain
    // disc must show.
    const QPointF needle = At(d, 0.25 * d.rho, 60);
    const QPointF mirror = At(d, 0.25 * d.rho, -60);
    EXPECT_TRUE(PatchHolds(image, needle.x(), needle.y(), kOrange));
    EXPECT_TRUE(PatchIsOnly(image, mirror.x(), mirror.y(), kYellow));
    // The left half is no disc at all.
    const QPointF left = At(d, 0.5 * d.rho, 180);
    EXPECT_TRUE(PatchIsOnly(image, left.x(), left.y(), kBackground));
}

TEST_F(PelorinViewTest, AzimuthNeedlePointsUpRightForFortyFiveDegrees)
{
    Send(17, 45);
    const QImage image = m_view->Render();
    const Dial d = Of(m_layout.azimuth);
    // Azimuth 0 points up at -90, and 45 degrees clockwise give -45. The colours are the reverse
    // of the inclination dial's: a yellow needle on an orange disc.
    const QPointF needle = At(d, 0.25 * d.rho, -45);
    const QPointF mirror = At(d, 0.25 * d.rho, -135);
    EXPECT_TRUE(PatchHolds(image, needle.x(), needle.y(), kYellow));
    EXPECT_TRUE(PatchIsOnly(image, mirror.x(), mirror.y(), kOrange));
}

TEST_F(PelorinViewTest, OneGravityToolfaceFillsTheInnermostRingClockwiseFromTheTop)
{
    Send(19, 90);
    const QImage image = m_view->Render();
    const Dial d = Of(m_layout.toolface);
    // The sector for 90 degrees runs from the top (-90) to the right (0). The point at -45 lies
    // inside it, while -135 and 45 lie just as far outside on either side, so a mirrored or turned
    // sector would fail.
    const double ring = E() + RingWidth() / 2;
    const QPointF upRight = At(d, ring, -45);
    const QPointF upLeft = At(d, ring, -135);
    const QPointF downRight = At(d, ring, 45);
    EXPECT_EQ(Pixel(image, upRight.x(), upRight.y()), kRed);
    EXPECT_NE(Pixel(image, upLeft.x(), upLeft.y()), kRed);
    EXPECT_NE(Pixel(image, downRight.x(), downRight.y()), kRed);
    // The four entries that never got a toolface draw nothing in the outer rings.
    for (int j = 1; j < 5; ++j) {
        const QPointF p = At(d, ring + j * RingWidth(), -45);
        EXPECT_EQ(Pixel(image, p.x(), p.y()), kBackground) << "ring " << j;
    }
}

TEST_F(PelorinViewTest, SixToolfacesShowTheLastFiveFromTheInnermostOut)
{
    // The ring holds five entries, so the sixth value wraps round into slot 0, which is why the
    // index reads 0 below.
    for (int i = 0; i < 6; ++i)
        Send(i % 2 == 0 ? 19 : 20, 180);  // gravity, magnetic, ... the last one magnetic
    EXPECT_EQ(m_view->Dashboard().toolfaceIndex, 0);
    const QImage image = m_view->Render();
    testenv::SaveScreenshot(*m_view, "dial_six_toolfaces");
    const Dial d = Of(m_layout.toolface);
    // Newest innermost: magnetic toolfaces are blue, gravity ones red, and each step outwards adds
    // 30 to the two weaker channels. The values sent were numbered 0 to 5, so the rings show 5, 4,
    // 3, 2 and 1; number 0 has been overwritten.
    const QColor expected[5] = {QColor(0, 0, 255), QColor(255, 30, 30), QColor(60, 60, 255), QColor(255, 90, 90),
                                QColor(120, 120, 255)};
    for (int j = 0; j < 5; ++j) {
        // Angle 0 is the middle of a sector that runs from the top to the bottom on the right.
        const QPointF p = At(d, E() + RingWidth() / 2 + j * RingWidth(), 0);
        // A few pixels below the horizontal line of the cross.
        EXPECT_EQ(Pixel(image, p.x(), p.y() + 4), expected[j]) << "ring " << j;
        // The left half stays empty: every sector runs from the top to 180 degrees clockwise.
        const QPointF q = At(d, E() + RingWidth() / 2 + j * RingWidth(), 180);
        EXPECT_EQ(Pixel(image, q.x(), q.y() + 4), kBackground) << "ring " << j;
    }
}

TEST_F(PelorinViewTest, PumpGaugeRunsClockwiseOverTheTopAndLeavesTheBottomOpen)
{
    const Dial d = Of(m_layout.pump);
    // The layout's rectangle bounds the inner circle, and the coloured band lies outside it: a
    // width of 100 gives a band from 50 to 80, probed at 65.
    const double inner = d.rho;
    const double outer = 0.8 * m_layout.pump.width;
    const double mid = (inner + outer) / 2;
    {
        const QImage image = m_view->Render();  // no pressure yet (-1)
        testenv::SaveScreenshot(*m_view, "dial_no_values");
        // Going clockwise, the band is blue at the left (200), green at the top (270) and red just
        // past the right (10). At 90, straight down, there is none. Comparing the channels instead
        // of exact colours leaves the shades free.
        const QColor blue = Pixel(image, At(d, mid, 200).x(), At(d, mid, 200).y());
        const QColor green = Pixel(image, At(d, mid, 270).x(), At(d, mid, 270).y());
        const QColor red = Pixel(image, At(d, mid, 10).x(), At(d, mid, 10).y());
        EXPECT_TRUE(blue.blue() > blue.red() && blue.blue() > blue.green()) << blue.name().toStdString();
        EXPECT_TRUE(green.green() > green.red() && green.green() > green.blue()) << green.name().toStdString();
        EXPECT_TRUE(red.red() > red.green() && red.red() > red.blue()) << red.name().toStdString();
        EXPECT_EQ(Pixel(image, At(d, mid, 90).x(), At(d, mid, 90).y()), kBackground);
        // No pressure: the needle rests on the 0 mark, not straight up.
        const QPointF up = At(d, 30, 270);
        EXPECT_FALSE(PatchHolds(image, up.x(), up.y(), kOrange, 40));
        // The 0 mark is at 160, to the left and slightly below the centre.
        const QPointF zero = At(d, 30, 160);
        EXPECT_TRUE(PatchHolds(image, zero.x(), zero.y(), kOrange, 40));
    }
    // A pressure of 20 stands straight up at 270, which is 110 degrees clockwise from the 0 mark.
    // Checking both spots again shows that the needle moved and was not drawn twice.
    Send(2, 20);
    const QImage image = m_view->Render();
    const QPointF up = At(d, 30, 270);
    EXPECT_TRUE(PatchHolds(image, up.x(), up.y(), kOrange, 40));
    const QPointF zero = At(d, 30, 160);
    EXPECT_FALSE(PatchHolds(image, zero.x(), zero.y(), kOrange, 40));
}

TEST_F(PelorinViewTest, DashboardWithValuesDrawsTheLogoAndReadsTheCorrectionSettingsOnEveryPaint)
{
    Send(16, 30);
    Send(17, 45);
    Send(2, 12.5f);
    Send(19, 90);
    Send(20, 250);
    CorrectionSettings settings;
    settings.imo = 350;
    settings.dao = 20;
    settings.toolfaceCorrection = 1;
    settings.azimuthDeclination = 1;
    // No message tells the view about the new settings, so a difference in the next render has to
    // come from reading them while painting.
    m_frame->Job().SetJobSettings(settings);
    const QImage on = m_view->Render();
    testenv::SaveScreenshot(*m_view, "dial_with_values");

    // The logo of our own in the top-left corner at 0.8 of 118 x 45.
    int logoPixels = 0;
    // The bounds follow from the scaled logo: 0.8 * 118 = 94.4 wide and 0.8 * 45 = 36 high. Pixels
    // that differ from the background by more than 10 in some channel count as logo.
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 94; ++x)
            logoPixels += Near(on.pixelColor(x, y), kBackground, 10) ? 0 : 1;
    EXPECT_GT(logoPixels, 100);
    // Just to the right of the logo the background must be exact, which catches a logo drawn at
    // full size.
    EXPECT_TRUE(Near(on.pixelColor(97, 10), kBackground, 0));

    // Looks at the info area alone and stops at the first pixel that differs.
    auto infoDiffers = [&](const QImage& a, const QImage& b) {
        const displays::DialRect r = m_layout.info;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y)
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x)
                if (a.pixelColor(x, y) != b.pixelColor(x, y))
                    return true;
        return false;
    };
    settings.toolfaceCorrection = 0;
    settings.azimuthDeclination = 0;
    m_frame->Job().SetJobSettings(settings);
    const QImage off = m_view->Render();
    EXPECT_TRUE(infoDiffers(on, off));
    settings.toolfaceCorrection = 1;
    settings.azimuthDeclination = 1;
    m_frame->Job().SetJobSettings(settings);
    // With the switches back on the area must match the first render, so the earlier difference
    // came from the settings and not from something that changes with each paint.
    EXPECT_FALSE(infoDiffers(on, m_view->Render()));
}

TEST_F(PelorinViewTest, ResetReturnsTheDashboardToItsLookWithoutValues)
{
    // Rendered before any value is sent, as the reference for the comparison at the end.
    const QImage fresh = m_view->Render();
    Send(16, 30);
    Send(17, 45);
    Send(2, 12.5f);
    for (int i = 0; i < 3; ++i)
        Send(19 + i % 2, 100.0f + 20 * i);
    m_view->ResetDashboard();

    // -1 stands for no value; the toolface slots themselves go back to 0, so the index alone tells
    // whether one has been stored.
    EXPECT_EQ(m_view->Dashboard().toolfaceIndex, -1);
    EXPECT_EQ(m_view->Dashboard().toolface, (std::array<float, 5>{}));
    EXPECT_EQ(m_view->Dashboard().inclination, -1.0f);
    EXPECT_EQ(m_view->Dashboard().azimuth, -1.0f);
    EXPECT_EQ(m_view->Dashboard().pumpPressure, -1.0f);

    const QImage image = m_view->Render();
    // No wedge anywhere in the rings.
    const Dial d = Of(m_layout.toolface);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Adding 0.5 measures from the centre of the pixel. Pixels outside the band between E
            // and R are skipped.
            const double rho = std::hypot(x + 0.5 - d.cx, y + 0.5 - d.cy);
            if (rho < E() || rho > R())
                continue;
            const QColor c = image.pixelColor(x, y);
            // The limits of 150 also catch the paler sectors of older toolfaces, whose weaker
            // channels reach 120 in the outermost ring.
            ASSERT_FALSE(c.red() > 200 && c.green() < 150 && c.blue() < 150) << x << "," << y;
            ASSERT_FALSE(c.blue() > 200 && c.red() < 150 && c.green() < 150) << x << "," << y;
        }
    }
    // Both needles at 0: inclination down, azimuth up.
    const Dial inc = Of(m_layout.inclination);
    EXPECT_TRUE(PatchHolds(image, At(inc, 0.25 * inc.rho, 90).x(), At(inc, 0.25 * inc.rho, 90).y(), kOrange));
    const Dial az = Of(m_layout.azimuth);
    EXPECT_TRUE(PatchHolds(image, At(az, 0.25 * az.rho, -90).x(), At(az, 0.25 * az.rho, -90).y(), kYellow));
    // Everything but the clock-free centre text is as on a fresh pane.
    EXPECT_EQ(image, fresh);
}

// ---- Values

TEST_F(PelorinViewTest, DataUpdateStoresByItemCode)
{
    // One message and the dashboard it should leave behind after a reset. A field of -1 means that
    // the message must not touch that value.
    struct Case {
        const char* name;
        intptr_t code;
        bool withValue;
        float inclination, azimuth, pressure;
        int toolfaceIndex;
    };
    for (const Case c : {
             Case{"repaint only", 0, false, -1, -1, -1, -1},
             Case{"code 0 with a value", 0, true, -1, -1, -1, -1},
             Case{"pump pressure", 2, true, -1, -1, 7.5f, -1},
             Case{"inclination", 16, true, 7.5f, -1, -1, -1},
             Case{"azimuth", 17, true, -1, 7.5f, -1, -1},
             Case{"18 leaves the ring", 18, true, -1, -1, -1, -1},
             Case{"gravity toolface", 19, true, -1, -1, -1, 0},
             Case{"magnetic toolface", 20, true, -1, -1, -1, 0},
             Case{"toolface without its value", 19, false, -1, -1, -1, -1},
             Case{"unknown code", 99, true, -1, -1, -1, -1},
         }) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case stored, so a toolface case starts at index -1 and lands in
        // slot 0.
        m_view->ResetDashboard();
        const std::optional<float> payload = c.withValue ? std::optional(7.5f) : std::nullopt;
        // The handler answers 1 for each of these, including unknown codes and messages without a
        // value.
        EXPECT_EQ(m_view->Target().SendMessage(messages::WM_DATA_UPDATE, 0, c.code, payload), 1);
        EXPECT_EQ(m_view->Dashboard().inclination, c.inclination);
        EXPECT_EQ(m_view->Dashboard().azimuth, c.azimuth);
        EXPECT_EQ(m_view->Dashboard().pumpPressure, c.pressure);
        EXPECT_EQ(m_view->Dashboard().toolfaceIndex, c.toolfaceIndex);
        if (c.toolfaceIndex == 0) {
            // The value sits in the slot the index names, and the gravity flag beside it is 1 for
            // code 19 and 0 for code 20.
            EXPECT_EQ(m_view->Dashboard().toolface[0], 7.5f);
            EXPECT_EQ(m_view->Dashboard().toolfaceGravity[0], c.code == 19 ? 1 : 0);
        }
    }
}

TEST_F(PelorinViewTest, ToolfaceRingStartsEmptyAndTheSixthOverwritesTheOldest)
{
    // A view of its own that was never reset, so the checks below are about the values a new pane
    // starts with.
    CPelorinView view(*m_frame);
    EXPECT_EQ(view.Dashboard().toolface, (std::array<float, 5>{}));
    EXPECT_EQ(view.Dashboard().toolfaceGravity, (std::array<int, 5>{}));
    EXPECT_EQ(view.Dashboard().toolfaceIndex, -1);
    EXPECT_EQ(view.Dashboard().inclination, -1.0f);
    EXPECT_EQ(view.Dashboard().azimuth, -1.0f);
    EXPECT_EQ(view.Dashboard().pumpPressure, -1.0f);

    // Sends 10 to 60, the last as magnetic. The sixth goes to slot 0, replacing 10 by 60 and its
    // gravity flag 1 by 0, while slots 1 to 4 keep their contents.
    for (int i = 1; i <= 6; ++i)
        view.Target().SendMessage(messages::WM_DATA_UPDATE, 0, i == 6 ? 20 : 19, static_cast<float>(10 * i));
    EXPECT_EQ(view.Dashboard().toolfaceIndex, 0);
    EXPECT_EQ(view.Dashboard().toolface, (std::array<float, 5>{60, 20, 30, 40, 50}));
    EXPECT_EQ(view.Dashboard().toolfaceGravity, (std::array<int, 5>{0, 1, 1, 1, 1}));
    // Code 18 must neither store a value nor move the index, even with a full ring.
    view.Target().SendMessage(messages::WM_DATA_UPDATE, 0, 18, 5.0f);
    EXPECT_EQ(view.Dashboard().toolface, (std::array<float, 5>{60, 20, 30, 40, 50}));
    EXPECT_EQ(view.Dashboard().toolfaceIndex, 0);
}

TEST_F(PelorinViewTest, PostedPressureIsTheSendersValueAtPostingTime)
{
    float blockMaximum = 12.5f;
    m_view->Target().PostMessage(messages::WM_DATA_UPDATE, 0, 2, blockMaximum);
    // Changed before the posted message is delivered: a message that referred to the variable
    // would bring 30, one with its own copy brings 12.5.
    blockMaximum = 30.0f;
    // The pressure is -1 until the event loop delivers the message, so a value of 0 or more marks
    // its arrival.
    ASSERT_TRUE(testenv::WaitFor([&] { return m_view->Dashboard().pumpPressure >= 0; }));
    EXPECT_EQ(m_view->Dashboard().pumpPressure, 12.5f);
    EXPECT_EQ(displays::PumpCaption(m_view->Dashboard().pumpPressure), "泵压12.50");
}

TEST_F(PelorinViewTest, EveryDataUpdateRepaintsTheShownPane)
{
    // Qt sends paint events to visible widgets only, so the pane has to be shown here.
    m_view->show();
    ASSERT_TRUE(testenv::WaitFor([&] { return m_view->isVisible(); }));
    testenv::PaintCounter paints(*m_view);
    // Lets the paints caused by showing the pane pass, so that they are not counted for the first
    // message.
    QTest::qWait(20);
    // Neither code stores anything: 0 comes without a value and 18 is ignored. The repaint must
    // therefore follow from the message itself, not from a changed value.
    for (const intptr_t code : {0, 18}) {
        SCOPED_TRACE(code);
        paints.count = 0;
        m_view->Target().SendMessage(messages::WM_DATA_UPDATE, 0, code, code == 0 ? std::nullopt : std::optional(3.0f));
        EXPECT_TRUE(testenv::WaitFor([&] { return paints.count > 0; }));
    }
    EXPECT_EQ(m_view->Dashboard().toolfaceIndex, -1);
    // With this attribute Qt does not erase the background first, so the pane has to paint its
    // whole area itself.
    EXPECT_TRUE(m_view->testAttribute(Qt::WA_OpaquePaintEvent));
}

// ---- Frame

TEST_F(PelorinViewTest, OtherLayoutsPaintWithoutTheDashboard)
{
    // Gives the dashboard a value to draw, so a needle would show up if layout 0 painted the
    // dials.
    Send(16, 30);
    m_frame->Shell().SetLayout(0);
    const QImage image = m_view->Render();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixelColor(x, y), kBackground) << x << "," << y;
    // The panels before any vector has arrived: they paint, the scroll bar is theirs to place.
    for (const int layout : {2, 3}) {
        m_frame->Shell().SetLayout(layout);
        EXPECT_FALSE(m_view->Render().isNull());
    }
    // Back on the dashboard the scroll bar is hidden again, as soon as the layout changes.
    FrameShell::DisplayPanes panes;
    panes.dialTarget = &m_view->Target();
    // The frame reports a layout change through this callback. It captures this, so it must not be
    // called once the fixture is gone.
    panes.layoutChanged = [this] { m_view->PlaceScrollBar(); };
    m_frame->Shell().SetDisplayPanes(panes);
    m_view->ScrollBar()->show();
    // Nothing is rendered between the change and the check, so the callback alone has to hide the
    // bar shown just before.
    m_frame->Shell().SetLayout(1);
    EXPECT_TRUE(m_view->ScrollBar()->isHidden());
    // An empty pane paints nothing and does not fail.
    m_view->resize(0, 0);
    // An image of 0 x 0 pixels is a null QImage, so this is the expected result and not an error.
    EXPECT_TRUE(m_view->Render().isNull());
}

TEST_F(PelorinViewTest, InitialUpdateCreatesTheHiddenScrollBarAndDestroyRemovesIt)
{
    // The fixture never calls OnInitialUpdate itself, so the bar has to exist once the view has
    // been built. It is looked up by its object name.
    auto* bar = m_view->findChild<QScrollBar*>(QStringLiteral("59394"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar, m_view->ScrollBar());
    EXPECT_EQ(m_view->Scroll().scrollBarCreated, 1);
    EXPECT_EQ(bar->orientation(), Qt::Vertical);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 1);
    EXPECT_EQ(bar->pageStep(), 1);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(bar->isHidden());
    // A second initial update keeps the one scroll bar.
    m_view->OnInitialUpdate();
    // Counts the children, since a second bar would not show through ScrollBar(), which returns a
    // single pointer.
    EXPECT_EQ(m_view->findChildren<QScrollBar*>().size(), 1);

    m_view->OnDestroy();
    EXPECT_EQ(m_view->ScrollBar(), nullptr);
    EXPECT_EQ(m_view->Scroll().scrollBarCreated, 0);
    // Checked without running the event loop, so the bar has to be gone at once; a deferred
    // deletion would still find it here.
    EXPECT_TRUE(m_view->findChildren<QScrollBar*>().isEmpty());
    // ScrollBar() is null from here on, and painting the dashboard has to cope with that.
    m_view->Render();  // the dashboard no longer touches it
}

TEST_F(PelorinViewTest, ContextMenuOffersTheEditCommandsThatDoNothingHere)
{
    Send(16, 30);
    m_view->show();
    // The call returns while the menu is still open, which lets the test look at the menu; a
    // blocking menu would stop here.
    m_view->OnContextMenu(m_view->mapToGlobal(QPoint(100, 100)));
    QMenu* menu = m_view->ContextMenu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("剪切(&T)\tCtrl+X"));
    EXPECT_EQ(actions[0]->data().toInt(), 57635);
    EXPECT_EQ(actions[1]->text(), QStringLiteral("复制(&C)\tCtrl+C"));
    EXPECT_EQ(actions[1]->data().toInt(), 57634);
    EXPECT_EQ(actions[2]->text(), QStringLiteral("粘贴(&P)\tCtrl+V"));
    EXPECT_EQ(actions[2]->data().toInt(), 57637);
    // Taken after the menu has opened, so that the comparison below covers just the effect of the
    // actions.
    const QImage before = m_view->Render();
    for (QAction* action : actions)
        action->trigger();
    EXPECT_EQ(m_view->Dashboard().inclination, 30.0f);
    EXPECT_EQ(m_view->Render(), before);
    menu->close();
    // Closing does not clear the pointer at once, so the event loop has to run until the view has
    // let go of the menu.
    EXPECT_TRUE(testenv::WaitFor([&] { return m_view->ContextMenu() == nullptr; }));
}

}  // namespace
