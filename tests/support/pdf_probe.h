#pragma once
// Reading a printed PDF back with poppler's tools: the page count (pdfinfo), the text and the
// words with their boxes in points (pdftotext), and a page rendered to PNG at 600 dpi without
// anti-aliasing (pdftoppm, kept with the test artefacts), with pixel probes for the rendering.

#include "screenshot.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace testenv {

namespace pdf_fs = std::filesystem;

// The printer set to write a PDF at 600 dpi, portrait, without margins, so the printable area is
// the whole page.
inline void PrintToPdf(QPrinter& printer, const pdf_fs::path& pdf, QPageSize::PageSizeId size)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    printer.setResolution(600);
    printer.setPageSize(QPageSize(size));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
}

struct Word {
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // points
};

inline QString Run(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000)) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return {};
    }
    if (exitCode)
        *exitCode = process.exitCode();
    else
        EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline int PdfPages(const pdf_fs::path& pdf)
{
    const QString info = Run("pdfinfo", {QString::fromStdString(pdf.string())});
    const auto match = QRegularExpression(R"(Pages:\s+(\d+))").match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

inline QString PdfText(const pdf_fs::path& pdf, int page)
{
    return Run("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), "-enc", "UTF-8",
                             QString::fromStdString(pdf.string()), "-"});
}

inline std::vector<Word> PdfWords(const pdf_fs::path& pdf, int page)
{
    const QString html = Run("pdftotext", {"-bbox", "-f", QString::number(page), "-l", QString::number(page), "-enc",
                                           "UTF-8", QString::fromStdString(pdf.string()), "-"});
    std::vector<Word> words;
    const QRegularExpression re(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        words.push_back({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                         m.captured(4).toDouble()});
    }
    return words;
}

// Page rendered at 600 dpi without anti-aliasing, so one pixel is one device pixel.
inline QImage RenderPage(const pdf_fs::path& pdf, int page, const std::string& artefactName)
{
    const pdf_fs::path dir = testenv::ScreenshotDir();
    pdf_fs::create_directories(dir);
    const pdf_fs::path prefix = dir / artefactName;
    Run("pdftoppm", {"-r", "600", "-aa", "no", "-aaVector", "no", "-png", "-singlefile", "-f", QString::number(page),
                     "-l", QString::number(page), QString::fromStdString(pdf.string()),
                     QString::fromStdString(prefix.string())});
    QImageReader::setAllocationLimit(512);  // an A4 page at 600 dpi
    QImage image(QString::fromStdString(prefix.string() + ".png"));
    EXPECT_FALSE(image.isNull()) << prefix;
    return image.convertToFormat(QImage::Format_RGB32);
}

inline bool IsDark(QRgb c)
{
    return qRed(c) < 100 && qGreen(c) < 100 && qBlue(c) < 100;
}

inline bool IsWhite(QRgb c)
{
    return c == qRgb(255, 255, 255);
}

inline bool IsGrey(QRgb c)
{
    return std::abs(qRed(c) - 192) <= 3 && std::abs(qGreen(c) - 192) <= 3 && std::abs(qBlue(c) - 192) <= 3;
}

// Runs of grey pixels along a column (rows y0..y1), as lengths.
inline std::vector<int> GreyRunsDown(const QImage& image, int x, int y0, int y1)
{
    std::vector<int> runs;
    int run = 0;
    for (int y = y0; y <= y1; ++y) {
        if (IsGrey(image.pixel(x, y))) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    if (run > 0)
        runs.push_back(run);
    return runs;
}

// The column in x-1..x+1 with the most pixels matching pred between y0 and y1.
template <typename Pred>
int BestColumn(const QImage& image, int x, int y0, int y1, Pred pred)
{
    int best = x;
    int bestCount = -1;
    for (int cx = x - 1; cx <= x + 1; ++cx) {
        int count = 0;
        for (int y = y0; y <= y1; ++y)
            count += pred(image.pixel(cx, y)) ? 1 : 0;
        if (count > bestCount) {
            bestCount = count;
            best = cx;
        }
    }
    return best;
}

}  // namespace testenv
