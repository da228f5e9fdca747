/*
 * Checks that Windows face names asked for through QFont end up on installed faces, and that
 * Chinese text really gets drawn with them. Both tests install the substitutions before building a
 * font, and the second sets the application font after that. One compares the family names
 * QFontInfo reports; the other renders single characters to small images and compares pixels,
 * since a family name alone does not show that a glyph exists.
 */
#include "platform/fonts.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace platform;

namespace {

QImage Render(const QString& text, const QFont& font)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

// Counts only pixels darker than mid grey, so the faint edges of smoothed glyphs are left out and
// a blank image gives 0.
int DarkPixels(const QImage& image)
{
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ++dark;
    return dark;
}

}  // namespace

TEST(Fonts, WindowsFaceNamesResolveToInstalledFaces)
{
    InstallFontSubstitutions();
    const struct {
        const char* asked;
        const char* resolved;
    } cases[] = {
        {"宋体", "Noto Serif CJK SC"},
        {"楷体_GB2312", "AR PL UKai CN"},
        {"隶书", "AR PL UKai CN"},
        {"黑体", "Noto Sans CJK SC"},
        {"Arial", "Liberation Sans"},
        {"Microsoft Sans Serif", "Liberation Sans"},
        {"MS Shell Dlg", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
    };
    for (const auto& c : cases) {
        QFont font(QString::fromUtf8(c.asked), 12);
        // QFont::family() would only give back the name asked for; QFontInfo reports the face Qt
        // matched.
        EXPECT_EQ(QFontInfo(font).family().toStdString(), c.resolved) << c.asked;
    }
    for (const auto& [asked, installed] : FontSubstitutionTable()) {
        QFont font(QString::fromStdString(asked), 12);
        EXPECT_EQ(QFontInfo(font).family().toStdString(), installed) << asked;
    }
}

TEST(Fonts, ChineseDrawsInTheApplicationFontAndInLatinFaces)
{
    InstallFontSubstitutions();
    SetApplicationFont();
    const QFont appFont = QApplication::font();
    EXPECT_EQ(QFontInfo(appFont).family().toStdString(), "Liberation Sans");
    EXPECT_EQ(appFont.pointSize(), 9);

    QFont large = appFont;
    // At 96 dpi 28 points is about 37 pixels, so one character fits the 64-pixel image and still
    // has plenty of dark pixels.
    large.setPointSize(28);
    const QImage zhong = Render(QStringLiteral("中"), large);
    const QImage guo = Render(QStringLiteral("国"), large);
    EXPECT_GT(DarkPixels(zhong), 20);
    EXPECT_GT(DarkPixels(guo), 20);
    EXPECT_NE(zhong, guo);  // a missing-glyph box would draw both the same

    // A Latin face asked for by name draws Chinese too, differently per glyph.
    for (const char* face : {"Times New Roman", "Courier New", "Arial"}) {
        const QFont latin(QString::fromUtf8(face), 28);
        const QImage a = Render(QStringLiteral("钻"), latin);
        const QImage b = Render(QStringLiteral("井"), latin);
        EXPECT_GT(DarkPixels(a), 20) << face;
        EXPECT_NE(a, b) << face;
    }
}
