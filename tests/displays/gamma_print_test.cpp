// Printing the gamma log as a user does it: the File commands through the print dialog and the
// preview, onto a PDF printer (A4 portrait, 600 dpi, no margins, so the printable area is the
// whole page), the PDF then read back with poppler's tools: page count, texts and their boxes,
// and the pages rendered to PNG (kept with the test artefacts) and probed by pixel.

#include "core/frame/command_table.h"
#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "displays/gamma_print.h"
#include "displays/pelorin_view.h"
#include "file_size_limit.h"
#include "gamma_print_records.h"
#include "pdf_probe.h"
#include "platform/fonts.h"
#include "platform/prompts_qt.h"
#include "qt_wait.h"
#include "screenshot.h"
#include "scripted_prompts.h"
#include "shared/message_ids.h"
#include "test_environment.h"

#include <QDialog>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using testenv::BestColumn;
using testenv::GreyRunsDown;
using testenv::IsDark;
using testenv::IsGrey;
using testenv::IsWhite;
using testenv::PdfPages;
using testenv::PdfText;
using testenv::PdfWords;
using testenv::RenderPage;
using testenv::Run;
using testenv::Word;

// Each test gets a fresh frame, view and set of scripted prompts. A test fills the header settings
// and records that live in the frame's variables, queues the answers its dialogs will need, runs a
// File command through the shell, and then examines the PDF that the chosen printer wrote.
class GammaPrintTest : public ::testing::Test {
protected:
    GammaPrintTest()
    {
        m_frame = std::make_unique<CMainFrame>();
        // A raw pointer, so the destructor can fix the order in which view and frame go.
        m_view = new CPelorinView(*m_frame);
        FrameShell::DisplayPanes panes;
        panes.dialTarget = &m_view->Target();
        m_frame->Shell().SetDisplayPanes(panes);
        // The tests reach printing only through the shell's RunCommand, so the print commands have
        // to be installed here, once the frame and the view both exist.
        InstallPrintCommands(*m_frame, *m_view);
    }

    ~GammaPrintTest() override
    {
        // The view was built on the frame and goes first. The scripted prompts are a member, so
        // they outlive both and can still record a box raised while these two are torn down.
        delete m_view;
        m_frame.reset();
    }

    // Returns the frame's own settings, not a copy: what a test writes here is what the next job
    // reads. The same holds for Points().
    PrintHeader& HeaderSettings() const { return m_frame->Variables().PrintHeaderSettings; }
    std::vector<GammaPlotPoint>& Points() const { return m_frame->Variables().printPoints; }

    static void ToPdf(QPrinter& printer, const fs::path& pdf) { testenv::PrintToPdf(printer, pdf, QPageSize::A4); }

    // The print command with the print dialog answered by choosing a PDF printer.
    fs::path PrintWithDialog(const std::string& name)
    {
        // The name also picks the kept copies, so a second call with the same name in one test
        // prints into the same PDF.
        const fs::path pdf = m_dir / (name + ".pdf");
        // The answer has to be queued before the command runs, because the dialog opens inside
        // RunCommand. The path is captured by value, so the answer does not depend on this
        // function's locals.
        m_prompts->ExpectPrint([pdf](const platform::PrintDialogRequest& request, platform::PrintDevice& device) {
            EXPECT_EQ(request.kind, platform::PrintDialogKind::Print);
            ToPdf(device.Printer(), pdf);
            return true;
        });
        EXPECT_TRUE(m_frame->Shell().RunCommand(cmd::kFilePrint));
        EXPECT_TRUE(fs::exists(pdf));
        // Kept with the rendered pages for a person to look at.
        std::error_code error;
        fs::create_directories(testenv::ScreenshotDir(), error);
        // Errors go into the error code and are not looked at: failing to keep a copy for viewing
        // must not fail the test.
        fs::copy_file(pdf, testenv::ScreenshotDir() / ("gamma_print_" + name + ".pdf"),
                      fs::copy_options::overwrite_existing, error);
        return pdf;
    }

    // Device measures of the last job and what its first page derives from them.
    struct Geometry {
        gamma_print::PrintMeasures device;
        gamma_print::PrintScales scales;
        int trackLeft = 0;
        int trackRight = 0;
        int gridTop = 1260;
    };
    // Reads the printer as the last job left it, together with the current header settings. Call
    // it after printing and before changing the header, or the scales will not be those of the
    // page being probed.
    Geometry LastGeometry()
    {
        Geometry g;
        g.device = CGammaLogPrint::Measures(m_view->Printing().Printer());
        g.scales =
            gamma_print::ComputePrintScales(g.device, HeaderSettings().depthScale, HeaderSettings().grFullScale);
        // One inch of margin plus 0.8 inch inside the frame. At 600 dpi that is 600 + 480 = 1080,
        // and on a page 4960 wide the right end is 4960 - 600 - 480 = 3880.
        g.trackLeft = static_cast<int>(g.device.dpiX + 0.8 * g.device.dpiX);
        g.trackRight = static_cast<int>((g.device.physW - g.device.dpiX) - 0.8 * g.device.dpiX);
        g.gridTop = static_cast<int>(2.1 * g.device.dpiY);
        return g;
    }

    // Gives records from one depth to the other, both included. The step must be greater than
    // zero, since the loop ends only when the depth passes the end.
    static std::vector<GammaPlotPoint> Records(float from, float to, float step, float total)
    {
        std::vector<GammaPlotPoint> points;
        for (int i = 0;; ++i) {
            // Multiplied out from the start rather than summed, so rounding errors do not build
            // up. The 1e-3 allowance below keeps the last record when its float lands just past
            // the end: 100.3 to 140.7 by 0.4 gives 102 records.
            const float depth = from + step * static_cast<float>(i);
            if (depth > to + 1e-3f)
                break;
            GammaPlotPoint p;
            p.total = total;
            p.depth = depth;
            points.push_back(p);
        }
        return points;
    }

    void Header(float depthScale, float fullScale, int depthKind)
    {
        HeaderSettings().wellNumber = "W-1";
        HeaderSettings().crewNumber = "C-2";
        HeaderSettings().probeNumber = "P-3";
        HeaderSettings().depthScale = depthScale;
        HeaderSettings().grFullScale = fullScale;
        HeaderSettings().depthKind = depthKind;
    }

    fs::path m_dir = testenv::FreshDir("gamma_print");
    // Built from m_dir, so it has to be declared after it.
    testenv::ScopedCurrentDir m_cwd{m_dir};
    testenv::ScopedScriptedPrompts m_prompts;
    std::unique_ptr<CMainFrame> m_frame;
    CPelorinView* m_view = nullptr;
};

// The fixture's view has already set the start values once. They are overwritten first, so finding
// them again proves that the second view's constructor put them back.
TEST_F(GammaPrintTest, TheViewGivesThePrintHeaderItsStartValues)
{
    HeaderSettings().grFullScale = 1;
    HeaderSettings().depthScale = 1;
    HeaderSettings().depthKind = 1;
    CPelorinView another(*m_frame);
    EXPECT_EQ(HeaderSettings().grFullScale, 300.0f);
    EXPECT_EQ(HeaderSettings().depthScale, 500.0f);
    EXPECT_EQ(HeaderSettings().depthKind, 0);
    EXPECT_EQ(HeaderSettings().xAxisKind, 0);
}

TEST_F(GammaPrintTest, TwoPagesAtOneToHundredWithTitleBlockLabelsAndTheCurveInTheTracksMiddle)
{
    Header(100, 300, 0);
    Points() = Records(100.3f, 140.7f, 0.4f, 150.0f);
    const fs::path pdf = PrintWithDialog("one_to_hundred");
    ASSERT_EQ(m_prompts->PrintDialogs().size(), 1u);
    EXPECT_EQ(PdfPages(pdf), 2);
    EXPECT_EQ(m_view->PrintRange().printMinDepth, 100);
    EXPECT_EQ(m_view->PrintRange().printMaxDepth, 141);

    const QString text = PdfText(pdf, 1);
    for (const char* want : {"井深-伽马曲线图", "井号:W-1", "井队:C-2", "探管编号:P-3", "井深 MD(m)", "1 : 100", "GR", "API", "300"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QString::fromUtf8("垂深")));

    const Geometry g = LastGeometry();
    const double pt = 72.0 / g.device.dpiX;  // points per device pixel
    const std::vector<Word> words = PdfWords(pdf, 1);
    bool zero = false;
    // A lone "0" could stand elsewhere, so its place is checked too: 600 + 510 = 1110 pixels,
    // times 0.12, is 133.2 points, just inside the track's left end at 1080 pixels.
    for (const Word& w : words)
        zero = zero || (w.text == "0" && std::abs(w.xMin - (600 + 0.85 * 600) * pt) < 1.0);
    EXPECT_TRUE(zero) << "\"0\" at the track's left end";

    // "105" left and right of the track, straddling its grid line.
    QFont labelFont(QStringLiteral("Times New Roman"));
    labelFont.setPointSizeF(10);
    // Measured against the printer, so the width comes out in the same device pixels as the track
    // positions. Screen metrics would give a width for another resolution.
    const QFontMetrics metrics(labelFont, &m_view->Printing().Printer());
    // The two trailing spaces count. The left label is set with its right end 20 pixels before the
    // track, so the spaces push the digits further left, though the word read back from the PDF is
    // only "105".
    const int labelWidth = metrics.horizontalAdvance(QStringLiteral("105  "));
    // The 105 m line lies 5 m below the page's start: 5 * 236.22 + 1260 = 2441 pixels, or about
    // 292.9 points from the top.
    const double lineY = ((std::ceil(100.0f) - 100.0f + 5.0f) * g.scales.ky + static_cast<float>(g.gridTop)) * pt;
    std::vector<Word> labels;
    for (const Word& w : words)
        if (w.text == "105")
            labels.push_back(w);
    // Stops the test here if a label is missing, since both are indexed below. They are then
    // sorted by x, so the order in which the words were read does not matter.
    ASSERT_EQ(labels.size(), 2u);
    if (labels[0].xMin > labels[1].xMin)
        std::swap(labels[0], labels[1]);
    EXPECT_NEAR(labels[0].xMin, (g.trackLeft - 20 - labelWidth) * pt, 1.0);
    EXPECT_NEAR(labels[1].xMin, (g.trackRight + 50) * pt, 1.0);
    for (const Word& w : labels) {
        EXPECT_LT(w.yMin, lineY);
        EXPECT_GT(w.yMax, lineY);
    }
    const QString page2 = PdfText(pdf, 2);
    // Page 1 ends at 124.36 m, so 125 is the first labelled depth on page 2.
    EXPECT_TRUE(page2.contains("125")) << page2.toStdString();
    EXPECT_FALSE(page2.contains(QString::fromUtf8("井深-伽马曲线图")));

    // The page as pixels: every total is 150, so the curve is the track's middle.
    const QImage image = RenderPage(pdf, 1, "gamma_print_one_to_hundred_page1");
    ASSERT_FALSE(image.isNull());
    // This match lets the code below use device pixels directly as image coordinates.
    ASSERT_NEAR(image.width(), g.device.physW, 2);
    // 2800 pixels of track for 300 units give 9.33 pixels per unit, so 150 lies at 1080 + 1400 =
    // 2480.
    const int xc = static_cast<int>(static_cast<float>(g.trackLeft) + g.scales.kx * 150.0f);
    const int y120 = static_cast<int>((120.0f - 100.0f) * g.scales.ky + static_cast<float>(g.gridTop));
    // Stops 20 pixels short of the 122 m grid line, so the white checks beside the curve do not
    // hit the line itself.
    const int y122 = y120 + static_cast<int>(2 * g.scales.ky) - 20;
    // The probes follow the column found around xc, because rendering can put a thin line a pixel
    // away from the computed place.
    const int curveX = BestColumn(image, xc, y120 - 40, y120 + 40, IsDark);
    EXPECT_TRUE(IsDark(image.pixel(curveX, y120 + 30)));
    EXPECT_TRUE(IsDark(image.pixel(curveX, y122)));
    EXPECT_TRUE(IsWhite(image.pixel(xc - 5, y122)));
    EXPECT_TRUE(IsWhite(image.pixel(xc + 5, y122)));

    // A 1-m line between labels (101 m): grey and white alternate along it.
    const int y101 = static_cast<int>(g.scales.ky + static_cast<float>(g.gridTop));
    // The line may be rendered one row off the computed 1496, so the greyest of three rows is
    // taken. Sampling starts 20 pixels inside the track, clear of its left edge.
    int bestRow = y101;
    int bestGrey = -1;
    for (int y = y101 - 1; y <= y101 + 1; ++y) {
        int grey = 0;
        for (int x = g.trackLeft + 20; x < g.trackLeft + 220; ++x)
            grey += IsGrey(image.pixel(x, y)) ? 1 : 0;
        if (grey > bestGrey) {
            bestGrey = grey;
            bestRow = y;
        }
    }
    int grey = 0, white = 0, changes = 0;
    bool wasGrey = false;
    for (int x = g.trackLeft + 20; x < g.trackLeft + 220; ++x) {
        const QRgb c = image.pixel(x, bestRow);
        EXPECT_TRUE(IsGrey(c) || IsWhite(c)) << x;
        grey += IsGrey(c) ? 1 : 0;
        white += IsWhite(c) ? 1 : 0;
        // The first pixel has no neighbour to compare with, so it is left out. More than 60
        // changes over 200 pixels mean runs of about three pixels on average, which a solid or a
        // long-dashed line cannot give.
        if (x > g.trackLeft + 20 && IsGrey(c) != wasGrey)
            ++changes;
        wasGrey = IsGrey(c);
    }
    EXPECT_GT(grey, 40);
    EXPECT_GT(white, 40);
    EXPECT_GT(changes, 60);

    // The 5-m line (105 m) is black along the track.
    const int y105 = static_cast<int>(5.0f * g.scales.ky + static_cast<float>(g.gridTop));
    int black = 0;
    for (int y = y105 - 1; y <= y105 + 1; ++y)
        for (int x = g.trackLeft + 20; x < g.trackLeft + 220; ++x)
            black += IsDark(image.pixel(x, y)) ? 1 : 0;
    // The count runs over three rows of 200 pixels, so 200 amounts to one full row of black; a
    // thicker line gives more.
    EXPECT_GE(black, 200);
    // Rendered only to keep the picture of page 2; nothing is probed in it.
    RenderPage(pdf, 2, "gamma_print_one_to_hundred_page2");
}

// At 1:500 a metre takes 47.24 pixels, so the 41 m from 100 to 141 need about 1937 of the 5754
// pixels under the title block. The last check covers the title and the depth caption together, as
// both would contain the measured-depth word.
TEST_F(GammaPrintTest, OnePageAtOneToFiveHundredAndTheVerticalDepthCaptions)
{
    Header(500, 300, 1);
    Points() = Records(100.3f, 140.7f, 0.4f, 150.0f);
    const fs::path pdf = PrintWithDialog("tvd");
    EXPECT_EQ(PdfPages(pdf), 1);
    const QString text = PdfText(pdf, 1);
    EXPECT_TRUE(text.contains(QString::fromUtf8("垂深-伽马曲线图"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("垂深 TVD(m)")));
    EXPECT_TRUE(text.contains("1 : 500"));
    EXPECT_FALSE(text.contains(QString::fromUtf8("井深")));
}

TEST_F(GammaPrintTest, AnEmptyVectorPrintsOneWhitePageWithoutText)
{
    Points().clear();
    const fs::path pdf = PrintWithDialog("empty");
    EXPECT_EQ(PdfPages(pdf), 1);
    EXPECT_TRUE(PdfText(pdf, 1).trimmed().isEmpty());
    const QImage image = RenderPage(pdf, 1, "gamma_print_empty_page1");
    ASSERT_FALSE(image.isNull());
    bool allWhite = true;
    for (int y = 0; y < image.height() && allWhite; y += 3) {
        // The cast reads four bytes per pixel, so it relies on RenderPage giving a 32-bit image.
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            allWhite = allWhite && IsWhite(line[x]);
    }
    EXPECT_TRUE(allWhite);
}

TEST_F(GammaPrintTest, CancellingThePrintDialogPrintsNothing)
{
    Points() = Records(10, 20, 1, 100);
    const fs::path pdf = m_dir / "cancelled.pdf";
    m_prompts->ExpectPrint([pdf](const platform::PrintDialogRequest&, platform::PrintDevice& device) {
        // The printer is pointed at the file even though the dialog is then cancelled, so a job
        // that went ahead regardless would leave a PDF to be found.
        ToPdf(device.Printer(), pdf);
        return false;
    });
    // True here means that the command was handled, not that something was printed.
    EXPECT_TRUE(m_frame->Shell().RunCommand(cmd::kFilePrint));
    EXPECT_FALSE(fs::exists(pdf));
    // A job over these records would have set the start to 10, so 0 shows that cancelling came
    // before the range was worked out.
    EXPECT_EQ(m_view->PrintRange().printMinDepth, 0);

    // The set-up's choices stay with the printer: the direct print then writes there.
    m_prompts->ExpectPrint([pdf](const platform::PrintDialogRequest& request, platform::PrintDevice& device) {
        EXPECT_EQ(request.kind, platform::PrintDialogKind::Setup);
        ToPdf(device.Printer(), pdf);
        return true;
    });
    EXPECT_TRUE(m_frame->Shell().RunCommand(cmd::kFilePrintSetup));
    // No answer is queued for this command: the direct print opens no dialog and uses the printer
    // as the set-up left it.
    EXPECT_TRUE(m_frame->Shell().RunCommand(CGammaLogPrint::kPrintDirectCommand));
    EXPECT_EQ(PdfPages(pdf), 1);
}

// A print to a PDF whose write fails part-way (as on a full disk) keeps the old file, says which
// and why, and the next print into it works.
TEST_F(GammaPrintTest, AFailedPrintToAFileKeepsTheOldFileAndTheNextPrintWorks)
{
    Points() = Records(10, 20, 1, 100);
    const fs::path pdf = m_dir / "log.pdf";
    const std::vector<uint8_t> old(3000, 'x');
    testenv::WriteFileBytes(pdf, old);
    m_prompts->ExpectPrint([pdf](const platform::PrintDialogRequest&, platform::PrintDevice& device) {
        ToPdf(device.Printer(), pdf);
        return true;
    });
    m_prompts->ExpectBox([&](const platform::MessageBoxRequest& r) {
        EXPECT_EQ(r.text, "打印失败：\n" + pdf.string() + "：文件未能写完整（磁盘已满或无法写入）");
        return platform::BoxResult::Ok;
    });
    {
        // The limit is above the old file's 3000 bytes but below the size of the new PDF, so
        // writing begins and then fails. It ends with this block, so the next print can write in
        // full.
        testenv::ScopedFileSizeLimit limit(8192);
        EXPECT_TRUE(m_frame->Shell().RunCommand(cmd::kFilePrint));
    }
    EXPECT_EQ(testenv::ReadFileBytes(pdf), old);
    // The name "log" leads to the same log.pdf, so this print replaces the very file that was kept
    // above.
    EXPECT_EQ(PdfPages(PrintWithDialog("log")), 1);
    EXPECT_EQ(m_prompts->Boxes().size(), 1u);
}

TEST_F(GammaPrintTest, UpAndDownGammaAreGreyDottedAndDashDotDotted)
{
    Header(100, 300, 0);
    Points() = Records(100.0f, 120.5f, 0.5f, 150.0f);
    for (GammaPlotPoint& p : Points()) {
        p.up = 100.0f;
        p.down = 200.0f;
    }
    // Totals of 0 or less are not taken: the total curve runs on past them.
    Points()[10].total = 0.0f;
    Points()[11].total = -3.0f;
    const fs::path pdf = PrintWithDialog("up_down");
    const Geometry g = LastGeometry();
    const QImage image = RenderPage(pdf, 1, "gamma_print_up_down_page1");
    ASSERT_FALSE(image.isNull());
    // The window runs from 101.2 m to 101.8 m, rows 1543 to 1684, between the grid lines at 1496
    // and 1732. Grey pixels of a dotted grid line would otherwise be counted as runs of the
    // curves.
    const int y0 = static_cast<int>(1.2f * g.scales.ky) + g.gridTop;  // between grid lines
    const int y1 = y0 + static_cast<int>(0.6f * g.scales.ky);
    const int upX = BestColumn(image, static_cast<int>(g.trackLeft + g.scales.kx * 100.0f), y0, y1, IsGrey);
    const int downX = BestColumn(image, static_cast<int>(g.trackLeft + g.scales.kx * 200.0f), y0, y1, IsGrey);
    const std::vector<int> up = GreyRunsDown(image, upX, y0, y1);
    const std::vector<int> down = GreyRunsDown(image, downX, y0, y1);
    ASSERT_GT(up.size(), 20u);
    ASSERT_GT(down.size(), 10u);
    // Dots: short runs only. Dash-dot-dot: long dashes between pairs of short dots.
    EXPECT_LE(*std::max_element(up.begin(), up.end()), 2);
    EXPECT_GE(*std::max_element(down.begin(), down.end()), 3);
    int shortRuns = 0;
    for (int run : down)
        shortRuns += run <= 2 ? 1 : 0;
    // One dash and two dots make two runs in three short; asking for half leaves room for runs cut
    // off at the window's ends.
    EXPECT_GE(shortRuns, static_cast<int>(down.size()) / 2);

    // Around 105.0 m (records 10 and 11 skipped) the total curve is still drawn.
    const int xc = static_cast<int>(g.trackLeft + g.scales.kx * 150.0f);
    // Records 10 and 11 stand at 105.0 and 105.5 m, so 105.2 m lies in the stretch they would have
    // covered. It is also 47 pixels below the black 105 m line, which therefore cannot supply the
    // dark pixel.
    const int y105 = static_cast<int>(5.2f * g.scales.ky) + g.gridTop;
    int dark = 0;
    for (int x = xc - 3; x <= xc + 3; ++x)
        dark += IsDark(image.pixel(x, y105)) ? 1 : 0;
    EXPECT_GE(dark, 1);
}

TEST_F(GammaPrintTest, ALastPageBelowTheDeepestRecordGetsFrameAndGridOnly)
{
    // Records to 124.3 m: hi 125, and page 2 starts at 124.36 m, below every record.
    Header(100, 300, 0);
    Points() = Records(100.3f, 124.3f, 0.4f, 150.0f);
    const fs::path pdf = PrintWithDialog("below_deepest");
    ASSERT_EQ(PdfPages(pdf), 2);
    EXPECT_TRUE(PdfText(pdf, 2).contains("125"));
    const Geometry g = LastGeometry();
    const QImage image = RenderPage(pdf, 2, "gamma_print_below_deepest_page2");
    ASSERT_FALSE(image.isNull());
    // The frame's left line is there; the track's middle holds nothing off the grid lines.
    const int xc = static_cast<int>(g.trackLeft + g.scales.kx * 150.0f);
    // Page 2 has no title block, so its grid starts at row 0 and ends after 125 - 124.36 = 0.64 m,
    // about 151 pixels.
    const int frameBottom = static_cast<int>(0.64f * g.scales.ky);
    int frame = 0;
    // The frame's line stands one inch in and may be rendered on either of two columns, so a row
    // counts when one of them is dark.
    for (int y = 10; y < frameBottom - 10; ++y)
        frame += IsDark(image.pixel(g.device.dpiX, y)) || IsDark(image.pixel(g.device.dpiX - 1, y)) ? 1 : 0;
    EXPECT_GT(frame, frameBottom / 2);
    const int y125 = static_cast<int>((125.0f - gamma_print::PageDepthRange(2, gamma_print::PrintJobRange{100, 125, 2}, g.scales).start) * g.scales.ky);
    int curve = 0;
    for (int y = 0; y < frameBottom - 5; ++y)
        if (std::abs(y - y125) > 3)
            curve += IsDark(image.pixel(xc, y)) ? 1 : 0;
    EXPECT_EQ(curve, 0);
}

TEST_F(GammaPrintTest, AWholeMetreDeepestRecordAfterTwoPointsEndsTheCurveThere)
{
    Header(100, 300, 0);
    Points() = Records(100.0f, 107.0f, 1.0f, 150.0f);  // 8 records: the last group holds two
    const fs::path pdf = PrintWithDialog("two_point_end");
    const Geometry g = LastGeometry();
    const QImage image = RenderPage(pdf, 1, "gamma_print_two_point_end_page1");
    ASSERT_FALSE(image.isNull());
    const int xc = static_cast<int>(g.trackLeft + g.scales.kx * 150.0f);
    // This row is at 106.5 m, half a metre above the last record and clear of the grid lines on
    // either side.
    const int y106 = static_cast<int>(6.5f * g.scales.ky) + g.gridTop;
    const int y107 = static_cast<int>(7.0f * g.scales.ky) + g.gridTop;
    const int x = BestColumn(image, xc, y106 - 20, y106 + 20, IsDark);
    // Shows that the column really holds the curve; without this, finding no dark pixels below 107
    // m would prove nothing.
    EXPECT_TRUE(IsDark(image.pixel(x, y106)));
    for (int y = y107 + 5; y < y107 + 60; ++y)
        EXPECT_FALSE(IsDark(image.pixel(x, y))) << y;
}

TEST_F(GammaPrintTest, ACurveWhoseDeepestRecordIsOffAWholeMetreIsPrintedDownToIt)
{
    // Records every metre down to 1234.37 m. After the last whole group of the curve three points
    // are left waiting (15 records) or two (14): either way the curve goes on to 1234.37 m.
    for (int count : {15, 14}) {
        SCOPED_TRACE(count);
        Header(100, 300, 0);
        std::vector<float> depths;
        // Counts down so that the depths rise, a metre apart, and the last is exactly 1234.37: 15
        // records start at 1220.37 m, 14 at 1221.37 m.
        for (int i = count - 1; i >= 0; --i)
            depths.push_back(1234.37f - static_cast<float>(i));
        Points() = testenv::GammaRecords(depths);
        // The count is part of the name, so the second round does not overwrite the first one's
        // PDF and picture.
        const std::string name = "off_whole_metre_" + std::to_string(count);
        const fs::path pdf = PrintWithDialog(name);
        EXPECT_EQ(PdfPages(pdf), 1);
        EXPECT_EQ(m_view->PrintRange().printMaxDepth, 1235);
        const Geometry g = LastGeometry();
        const QImage image = RenderPage(pdf, 1, "gamma_print_" + name + "_page1");
        ASSERT_FALSE(image.isNull());
        // Measured from the job's own start depth, which differs between the rounds: 1220 m for 15
        // records and 1221 m for 14.
        const auto yOf = [&](float depth) {
            return static_cast<int>((depth - static_cast<float>(m_view->PrintRange().printMinDepth)) * g.scales.ky +
                                    static_cast<float>(g.gridTop));
        };
        const int xc = static_cast<int>(static_cast<float>(g.trackLeft) + g.scales.kx * 150.0f);
        // The last whole group ends at 1232.37 m; the waiting points lie below it.
        const int yGroupEnd = yOf(1232.37f);
        const int yDeepest = yOf(1234.37f);
        const int x = BestColumn(image, xc, yGroupEnd, yDeepest, IsDark);
        int gaps = 0;
        // Each row has to be dark, so a piece of curve left out would show as a gap. The last two
        // rows are left to the looser check below, which accepts an end rendered slightly off.
        for (int y = yGroupEnd; y <= yDeepest - 2; ++y)
            gaps += IsDark(image.pixel(x, y)) ? 0 : 1;
        EXPECT_EQ(gaps, 0) << "the curve between " << yGroupEnd << " and " << yDeepest;
        bool end = false;
        for (int y = yDeepest - 2; y <= yDeepest + 1; ++y)
            end = end || IsDark(image.pixel(x, y));
        EXPECT_TRUE(end) << "the curve reaches 1234.37 m at " << yDeepest;
        // Nothing below the deepest record, down to the grid line at 1235 m.
        for (int y = yDeepest + 5; y < yOf(1235.0f) - 5; ++y)
            EXPECT_FALSE(IsDark(image.pixel(x, y))) << y;
    }
}

// ---- Preview

class PreviewOwner : public QDialog {
public:
    // As the gamma history dialog asks: hides itself, then posts the request to the frame.
    void AskForPreview(CMainFrame& frame)
    {
        hide();
        // Posted, not called, so the request is handled only once events are processed. The
        // QPointer turns null if the dialog is destroyed before then.
        frame.Target().PostMessage(messages::WM_PRINT_PREVIEW_REQUEST, 0, 0, QPointer<QWidget>(this));
    }
};

TEST_F(GammaPrintTest, APreviewRequestRunsThePageLoopAndShowsTheAskingDialogAgain)
{
    Header(100, 300, 0);
    Points() = Records(100.3f, 140.7f, 0.4f, 150.0f);
    PreviewOwner owner;
    owner.show();
    const fs::path pdf = m_dir / "preview.pdf";
    bool hiddenDuringPreview = false;
    m_prompts->ExpectPreview([&](const platform::PrintDialogRequest&, platform::PrintDevice& device) {
        hiddenDuringPreview = !owner.isVisible();
        ToPdf(device.Printer(), pdf);
        return true;
    });
    owner.AskForPreview(*m_frame);
    // The request is still waiting in the queue at this point, so the dialog must not have come
    // back yet.
    EXPECT_FALSE(owner.isVisible());
    ASSERT_TRUE(testenv::WaitFor([&] { return owner.isVisible(); }));
    EXPECT_TRUE(hiddenDuringPreview);
    EXPECT_EQ(m_view->PreviewOwner(), &owner);
    ASSERT_EQ(m_prompts->PrintDialogs().size(), 1u);
    EXPECT_TRUE(m_prompts->PrintDialogs()[0].preview);
    EXPECT_EQ(m_prompts->PrintDialogs()[0].paints, 1);
    EXPECT_EQ(PdfPages(pdf), 2);
    EXPECT_TRUE(PdfText(pdf, 1).contains(QString::fromUtf8("井深-伽马曲线图")));

    // A later preview from the menu shows that dialog again too; cancelled or not.
    owner.hide();
    m_prompts->ExpectPreview(false);
    // Run directly rather than posted, so the dialog must be visible again as soon as the command
    // returns, without waiting.
    EXPECT_TRUE(m_frame->Shell().RunCommand(cmd::kFilePrintPreview));
    EXPECT_TRUE(owner.isVisible());
    EXPECT_EQ(m_prompts->PrintDialogs().back().paints, 0);
}

TEST_F(GammaPrintTest, ADamagedDepthOrAJobOfThousandsOfPagesIsRefusedWithItsBox)
{
    // A depth of 3e9 m in the history's table: the preview it asks for is refused, and the
    // dialog comes back.
    Header(500, 300, 0);
    Points() = Records(100.3f, 140.7f, 0.4f, 150.0f);
    // Index 5 is the sixth record, and the box counts rows from 1, hence the 6 in its text.
    Points()[5].depth = 3e9f;
    PreviewOwner owner;
    owner.show();
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    owner.AskForPreview(*m_frame);
    ASSERT_TRUE(testenv::WaitFor([&] { return owner.isVisible(); }));
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, "打印数据第6行的井深3e+09m超出范围（-1000000～1000000m），未打印！");
    EXPECT_EQ(m_prompts->Boxes()[0].request.icon, platform::BoxIcon::Warning);
    // A depth out of range is refused before a preview opens, so no dialog was recorded.
    EXPECT_TRUE(m_prompts->PrintDialogs().empty());

    // 1,000,000 m next to 0 m: refused once the printer is chosen, before anything is printed.
    Points() = testenv::GammaRecords({0.0f, 1e6f});
    const fs::path pdf = m_dir / "refused.pdf";
    m_prompts->ExpectPrint([pdf](const platform::PrintDialogRequest&, platform::PrintDevice& device) {
        ToPdf(device.Printer(), pdf);
        return true;
    });
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    EXPECT_TRUE(m_frame->Shell().RunCommand(cmd::kFilePrint));
    ASSERT_EQ(m_prompts->Boxes().size(), 2u);
    // The deepest record is exactly at the allowed limit, so the depth check passes and the page
    // count refuses the job: a page at 1:500 holds about 148 m, which makes over 6,000 pages. The
    // exact number is left open in the pattern.
    EXPECT_TRUE(QString::fromStdString(m_prompts->Boxes()[1].request.text)
                    .contains(QRegularExpression(QString::fromUtf8("^打印页数过多（井深0m至1000000m需\\d+页），最多可打印1000页，未打印！$"))))
        << m_prompts->Boxes()[1].request.text;
    EXPECT_FALSE(fs::exists(pdf));

    // The same records without the stray depth print as ever.
    Points() = Records(100.3f, 140.7f, 0.4f, 150.0f);
    EXPECT_EQ(PdfPages(PrintWithDialog("after_refusal")), 1);
    // Shows that no box or dialog came up that the test had not queued an answer for.
    EXPECT_EQ(m_prompts->UnexpectedCount(), 0);
}

TEST_F(GammaPrintTest, APreviewAfterTheAskingDialogIsGoneShowsNothingAndDoesNotCrash)
{
    auto owner = std::make_unique<PreviewOwner>();
    m_prompts->ExpectPreview(false);
    owner->AskForPreview(*m_frame);
    // Waits for the dialog count, because a cancelled preview leaves nothing else to watch for
    // here.
    ASSERT_TRUE(testenv::WaitFor([&] { return m_prompts->PrintDialogs().size() == 1; }));
    // The view remembers who asked for the last preview. With that dialog destroyed, the menu's
    // preview must still open and close without touching it.
    owner.reset();
    m_prompts->ExpectPreview(false);
    EXPECT_TRUE(m_frame->Shell().RunCommand(cmd::kFilePrintPreview));
    EXPECT_EQ(m_prompts->PrintDialogs().size(), 2u);
}

}  // namespace
