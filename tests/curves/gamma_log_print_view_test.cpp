// Printing the gamma log from the curve editor as a user does it: the File commands through the
// print dialog and the preview onto a PDF printer (US Letter portrait, 600 dpi, no margins, so
// the printable area is the whole page), read back with poppler's tools; and the top-right
// view's on-screen text.

#include "curves/printing/gamma_log_print_view.h"
#include "curves/frame/main_frame.h"
#include "file_size_limit.h"
#include "pdf_probe.h"
#include "platform/fonts.h"
#include "platform/prompts_qt.h"
#include "scripted_prompts.h"
#include "test_environment.h"

#include <QAction>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;
using tessaly::CMainFrame;
using testenv::IsDark;
using testenv::IsGrey;
using testenv::Word;

namespace {

constexpr double kPt = 72.0 / 600.0;  // points per device pixel

void ToPdf(QPrinter& printer, const fs::path& pdf)
{
    testenv::PrintToPdf(printer, pdf, QPageSize::Letter);
}

// A page's text with runs of blanks as one (pdftotext does not keep two blanks between words)
// and the radical form U+2EE2 read back as 马 (the CJK face draws both with one glyph).
QString PageText(const fs::path& pdf, int page)
{
    return testenv::PdfText(pdf, page).replace(QChar(0x2EE2), QChar(0x9A6C)).simplified();
}

bool Holds(const QString& text, const char* want)
{
    return text.contains(QString::fromUtf8(want).simplified());
}

bool IsRed(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80;
}

bool IsBlue(QRgb c)
{
    return qBlue(c) > 200 && qRed(c) < 80 && qGreen(c) < 80;
}

// Pixels matching pred in the columns x-2..x+2 over rows y0..y1, and how often the match
// changes going down (a dashed or dotted line changes often).
template <typename Pred>
std::pair<int, int> Column(const QImage& image, int x, int y0, int y1, Pred pred)
{
    int count = 0, changes = 0;
    bool last = false;
    for (int y = y0; y <= y1; ++y) {
        bool any = false;
        for (int cx = x - 2; cx <= x + 2; ++cx)
            any = any || pred(image.pixel(cx, y));
        count += any ? 1 : 0;
        changes += (y > y0 && any != last) ? 1 : 0;
        last = any;
    }
    return {count, changes};
}

class GammaLogPrintViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { platform::InstallFontSubstitutions(); }

    GammaLogPrintViewTest()
    {
        fs::create_directory("Save");
        m_frame = std::make_unique<CMainFrame>();
        GammaPrintSettingsRecord& settings = Settings();
        settings.range = 300.0f;
        settings.scale = 500.0f;
        settings.xAxis = 1;
        settings.yAxis = 0;
        settings.probeNumber = "P-3";
        settings.company = "C1";
        settings.well = "W-1";
        for (int i = 0; i < 300; ++i)
            Records().push_back({150.0f, 100.0f, 200.0f, 0.0f, 0.0f, 100.0f + 0.5f * static_cast<float>(i)});
        Records().push_back({150.0f, 100.0f, 200.0f, 0.0f, 0.0f, 249.7f});
    }

    tessaly::CTessalisView& View() { return *m_frame->TopRightView(); }
    GammaPrintSettingsRecord& Settings() const { return m_frame->Variables().GammaPrintSettings; }
    std::vector<GmPlotRecord>& Records() const { return m_frame->Variables().gammaPrintRecords; }

    // Ctrl+P's command with the print dialog answered by choosing a PDF printer.
    fs::path Print(const std::string& name)
    {
        const fs::path pdf = m_dir / (name + ".pdf");
        m_prompts->ExpectPrint([pdf](const platform::PrintDialogRequest& request, platform::PrintDevice& device) {
            EXPECT_EQ(request.kind, platform::PrintDialogKind::Print);
            ToPdf(device.Printer(), pdf);
            return true;
        });
        m_frame->Command(CMainFrame::kIdFilePrint)->trigger();
        EXPECT_TRUE(fs::exists(pdf));
        std::error_code error;
        fs::create_directories(testenv::ScreenshotDir(), error);
        fs::copy_file(pdf, testenv::ScreenshotDir() / ("tessaly_print_" + name + ".pdf"),
                      fs::copy_options::overwrite_existing, error);
        return pdf;
    }

    fs::path m_dir = testenv::FreshDir("tessaly_print");
    testenv::ScopedCurrentDir m_cwd{m_dir};
    testenv::ScopedScriptedPrompts m_prompts;
    std::unique_ptr<CMainFrame> m_frame;
};

}  // namespace

TEST_F(GammaLogPrintViewTest, HeaderAndLogPagesAsPrinted)
{
    const fs::path pdf = Print("example");
    ASSERT_EQ(testenv::PdfPages(pdf), 3);
    EXPECT_EQ(View().MinDepth(), 100);
    EXPECT_EQ(View().MaxDepth(), 250);

    const QString page1 = PageText(pdf, 1);
    for (const char* text : {"AZI GAMMA - RAY", "1 : 500", "METERS  MD", "W-1", "C1", "COMPANY :", "BOREHOLE RECORD",
                             "CASING RECORD", "DEPTH LOGGED :"})
        EXPECT_TRUE(Holds(page1, text)) << text;
    const QString page2 = PageText(pdf, 2);
    for (const char* text : {"井深-伽马曲线图", "GR_Total:", "GR_H:", "GR_L:", "探管编号:P-3", "井深 MD(m)", "GR  API", "60",
                             "120", "180", "240", "300"})
        EXPECT_TRUE(Holds(page2, text)) << text;

    // "105" on both sides of the track: its left edge at 1.8 in - 20 - its width and at
    // W - 1.8 in + 50.
    QFont labelFont(QStringLiteral("Times New Roman"));
    labelFont.setPointSize(10);
    const int labelWidth = QFontMetrics(labelFont, &View().Printer()).horizontalAdvance(QStringLiteral("105  "));
    std::vector<Word> labels;
    for (const Word& w : testenv::PdfWords(pdf, 2))
        if (w.text == "105")
            labels.push_back(w);
    ASSERT_EQ(labels.size(), 2u);
    std::sort(labels.begin(), labels.end(), [](const Word& a, const Word& b) { return a.xMin < b.xMin; });
    EXPECT_NEAR(labels[0].xMin, (1080 - 20 - labelWidth) * kPt, 1.0);
    EXPECT_NEAR(labels[1].xMin, (5100 - 1080 + 50) * kPt, 1.0);
    const double y105 = (840 + 5 * 47.244) * kPt;
    EXPECT_LT(labels[0].yMin, y105);
    EXPECT_GT(labels[0].yMax, y105);

    // Page 3's first labelled line is 215 m (its first metre line 214 m).
    std::vector<Word> page3;
    for (const Word& w : testenv::PdfWords(pdf, 3))
        if (!w.text.isEmpty() && w.text[0].isDigit())
            page3.push_back(w);
    ASSERT_FALSE(page3.empty());
    EXPECT_EQ(std::min_element(page3.begin(), page3.end(), [](const Word& a, const Word& b) { return a.yMin < b.yMin; })->text,
              QStringLiteral("215"));

    // Pixels of page 2 around the row of 150 m: the total dashed black along x = 2550, the
    // upper dotted red along 2060, the lower solid blue along 3040.
    const QImage image2 = testenv::RenderPage(pdf, 2, "tessaly_print_page2");
    ASSERT_FALSE(image2.isNull());
    const int y150 = 840 + static_cast<int>(50 * 47.244f);
    const auto total = Column(image2, 2550, y150 - 150, y150 + 150, IsDark);
    EXPECT_GT(total.first, 60);
    EXPECT_GT(total.second, 4);  // dashed
    const auto upper = Column(image2, 2060, y150 - 150, y150 + 150, IsRed);
    EXPECT_GT(upper.first, 30);
    EXPECT_GT(upper.second, 10);  // dotted
    const auto lower = Column(image2, 3040, y150 - 150, y150 + 150, IsBlue);
    EXPECT_GT(lower.first, 280);  // solid
    // The 101-m line dotted grey across the track, the 105-m line black.
    const int y101 = 840 + static_cast<int>(47.244f);
    int grey = 0, greyChanges = 0;
    bool last = false;
    for (int x = 1200; x < 1800; ++x) {
        bool any = false;
        for (int y = y101 - 1; y <= y101 + 2; ++y)
            any = any || IsGrey(image2.pixel(x, y));
        grey += any ? 1 : 0;
        greyChanges += any != last ? 1 : 0;
        last = any;
    }
    EXPECT_GT(grey, 100);
    EXPECT_GT(greyChanges, 20);
    const int y105px = 840 + static_cast<int>(5 * 47.244f);
    int black = 0;
    for (int x = 1200; x < 1800; ++x)
        black += (IsDark(image2.pixel(x, y105px)) || IsDark(image2.pixel(x, y105px + 1))) ? 1 : 0;
    EXPECT_GT(black, 590);

    // Page 3: the lower curve reaches down to the row of 249.7 m.
    const QImage image3 = testenv::RenderPage(pdf, 3, "tessaly_print_page3");
    ASSERT_FALSE(image3.isNull());
    EXPECT_GT(Column(image3, 3040, 1700, 1728, IsBlue).first, 20);
    EXPECT_EQ(Column(image3, 3040, 1745, 1900, IsBlue).first, 0);
}

TEST_F(GammaLogPrintViewTest, NaturalGammaTvdAndEmptyVector)
{
    Settings().xAxis = 0;
    Settings().yAxis = 1;
    const fs::path pdf = Print("natural_tvd");
    const QString page2 = PageText(pdf, 2);
    EXPECT_TRUE(Holds(page2, "垂深-伽马曲线图"));
    EXPECT_TRUE(Holds(page2, "垂深 TVD(m)"));
    EXPECT_TRUE(Holds(page2, "探管编号:P-3"));
    EXPECT_FALSE(page2.contains(QStringLiteral("GR_Total:")));
    const QImage image = testenv::RenderPage(pdf, 2, "tessaly_print_natural_page2");
    const int y150 = 840 + static_cast<int>(50 * 47.244f);
    EXPECT_GT(Column(image, 2550, y150 - 150, y150 + 150, IsDark).first, 60);
    EXPECT_EQ(Column(image, 2060, y150 - 150, y150 + 150, IsRed).first, 0);
    EXPECT_EQ(Column(image, 3040, y150 - 150, y150 + 150, IsBlue).first, 0);

    Records().clear();
    const fs::path empty = Print("empty");
    EXPECT_EQ(testenv::PdfPages(empty), 1);
    EXPECT_TRUE(testenv::PdfText(empty, 1).trimmed().isEmpty());
}

TEST_F(GammaLogPrintViewTest, CancelPreviewAndSetup)
{
    // Cancelled: nothing printed.
    m_prompts->ExpectPrint(false);
    m_frame->Command(CMainFrame::kIdFilePrint)->trigger();
    EXPECT_EQ(View().MinDepth(), 0);  // the job never began

    // The preview runs the same page loop on the same printer.
    const fs::path pdf = m_dir / "preview.pdf";
    QPrinter* printer = &View().Printer();
    m_prompts->ExpectPreview([&](const platform::PrintDialogRequest&, platform::PrintDevice& device) {
        EXPECT_EQ(&device.Printer(), printer);
        ToPdf(device.Printer(), pdf);
        return true;
    });
    m_frame->Command(CMainFrame::kIdFilePrintPreview)->trigger();
    ASSERT_EQ(m_prompts->PrintDialogs().size(), 2u);
    EXPECT_TRUE(m_prompts->PrintDialogs()[1].preview);
    EXPECT_EQ(testenv::PdfPages(pdf), 3);
    EXPECT_EQ(View().MinDepth(), 100);

    // "打印设置" opens the set-up on the same printer.
    m_prompts->ExpectPrint([&](const platform::PrintDialogRequest& request, platform::PrintDevice& device) {
        EXPECT_EQ(request.kind, platform::PrintDialogKind::Setup);
        EXPECT_EQ(&device.Printer(), printer);
        return true;
    });
    m_frame->Command(CMainFrame::kIdFilePrintSetup)->trigger();
    EXPECT_EQ(m_prompts->PrintDialogs().size(), 3u);
}

TEST_F(GammaLogPrintViewTest, ADamagedDepthOrAJobOfThousandsOfPagesIsRefusedWithItsBox)
{
    // A NaN depth: the preview is refused before it opens.
    Records()[7].depth = std::nanf("");
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    m_frame->Command(CMainFrame::kIdFilePrintPreview)->trigger();
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, "打印数据第8行的井深不是有效数字，未打印！");
    EXPECT_TRUE(m_prompts->PrintDialogs().empty());

    // -2e9 m in a typed cell.
    Records()[7].depth = -2e9f;
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    m_frame->Command(CMainFrame::kIdFilePrintPreview)->trigger();
    ASSERT_EQ(m_prompts->Boxes().size(), 2u);
    EXPECT_EQ(m_prompts->Boxes()[1].request.text, "打印数据第8行的井深-2e+09m超出范围（-1000000～1000000m），未打印！");

    // 1,000,000 m next to 100 m: refused once the printer is chosen, nothing printed.
    Records()[7].depth = 1e6f;
    const fs::path pdf = m_dir / "refused.pdf";
    m_prompts->ExpectPrint([pdf](const platform::PrintDialogRequest&, platform::PrintDevice& device) {
        ToPdf(device.Printer(), pdf);
        return true;
    });
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    m_frame->Command(CMainFrame::kIdFilePrint)->trigger();
    ASSERT_EQ(m_prompts->Boxes().size(), 3u);
    EXPECT_TRUE(QString::fromStdString(m_prompts->Boxes()[2].request.text)
                    .contains(QRegularExpression(QString::fromUtf8("^打印页数过多（井深100m至1000000m需\\d+页），最多可打印1000页，未打印！$"))))
        << m_prompts->Boxes()[2].request.text;
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_EQ(View().MinDepth(), 0);  // no job began

    // Mended, the log prints as ever.
    Records()[7].depth = 103.5f;
    EXPECT_EQ(testenv::PdfPages(Print("after_refusal")), 3);
    EXPECT_EQ(m_prompts->UnexpectedCount(), 0);
}

// A print to a PDF file that cannot be finished (a write error part-way, as on a full disk, or a
// missing folder) leaves the old file as it was, says which file and why, and the next print
// into the same file works.
TEST_F(GammaLogPrintViewTest, AFailedPrintToAFileKeepsTheOldFileAndTheNextPrintWorks)
{
    const fs::path pdf = m_dir / "log.pdf";
    const std::vector<uint8_t> old(3000, 'x');
    testenv::WriteFileBytes(pdf, old);
    struct Case {
        const char* name;
        fs::path target;
        const char* reason;
        rlim_t limit;
    };
    const Case cases[] = {
        {"write error", pdf, "文件未能写完整", 8192},
        {"missing folder", m_dir / "nodir" / "log.pdf", "文件或文件夹不存在", RLIM_INFINITY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = c.target;
        m_prompts->ExpectPrint([target](const platform::PrintDialogRequest&, platform::PrintDevice& device) {
            ToPdf(device.Printer(), target);
            return true;
        });
        m_prompts->ExpectBox([&](const platform::MessageBoxRequest& r) {
            EXPECT_EQ(r.text.rfind("打印失败：\n", 0), 0u) << r.text;
            EXPECT_NE(r.text.find(target.string()), std::string::npos) << r.text;
            EXPECT_NE(r.text.find(c.reason), std::string::npos) << r.text;
            return platform::BoxResult::Ok;
        });
        {
            std::optional<testenv::ScopedFileSizeLimit> limit;
            if (c.limit != RLIM_INFINITY)
                limit.emplace(c.limit);
            m_frame->Command(CMainFrame::kIdFilePrint)->trigger();
        }
        EXPECT_EQ(testenv::ReadFileBytes(pdf), old);
        EXPECT_FALSE(fs::exists(m_dir / "nodir"));
        // Nothing left beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 2);  // Save, log.pdf
    }
    EXPECT_EQ(testenv::PdfPages(Print("log")), 3);
    EXPECT_EQ(m_prompts->Boxes().size(), 2u);
}

TEST_F(GammaLogPrintViewTest, ScreenShowsTheLayoutName)
{
    m_frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    const auto inkWidth = [&] {
        const QImage image = View().grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(image.pixel(1, 1), qRgb(235, 234, 231));
        int left = image.width(), right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (IsDark(image.pixel(x, y))) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        EXPECT_LT(std::abs((left + right) / 2 - image.width() / 2), 4);
        return right - left;
    };
    m_frame->Command(CMainFrame::kIdGmLayout)->trigger();
    const int gamma = inkWidth();
    m_frame->Command(CMainFrame::kIdResLayout)->trigger();
    const int resistivity = inkWidth();
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSize(10);
    const QFontMetrics metrics(arial, &View());
    EXPECT_NEAR(gamma, metrics.horizontalAdvance(QStringLiteral("Gamma")), 4);
    EXPECT_NEAR(resistivity, metrics.horizontalAdvance(QStringLiteral("Resistivity")), 4);
}
