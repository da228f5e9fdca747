/*
 * Gives Qt installed faces for the Windows face names that windows ask for, and sets the default
 * font. One table of name pairs drives InstallFontSubstitutions, which puts a CJK face behind a
 * Latin one so Chinese text still finds glyphs. Both setters change state shared by the whole
 * process.
 */
#include "platform/fonts.h"

#include <QApplication>
#include <QFont>
#include <QStringList>

namespace platform {

const std::vector<std::pair<std::string, std::string>>& FontSubstitutionTable()
{
    static const std::vector<std::pair<std::string, std::string>> table = {
        {"宋体", "Noto Serif CJK SC"},
        {"新宋体", "Noto Serif CJK SC"},
        {"楷体_GB2312", "AR PL UKai CN"},
        {"楷体", "AR PL UKai CN"},
        {"隶书", "AR PL UKai CN"},  // no Li face is packaged: drawn in Kai
        {"黑体", "Noto Sans CJK SC"},
        {"Arial", "Liberation Sans"},
        {"Microsoft Sans Serif", "Liberation Sans"},
        {"MS Shell Dlg", "Liberation Sans"},
        {"MS Shell Dlg 2", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
    };
    return table;
}

namespace {

// Each Latin face draws Chinese in the CJK face of its own style.
const char* CjkFallbackFor(const std::string& face)
{
    if (face == "Liberation Sans")
        return "Noto Sans CJK SC";
    if (face == "Liberation Serif")
        return "Noto Serif CJK SC";
    if (face == "Liberation Mono")
        return "Noto Sans Mono CJK SC";
    return nullptr;
}

}  // namespace

void InstallFontSubstitutions()
{
    // "Arial" ends up with Liberation Sans, then Noto Sans CJK SC; "宋体" gets Noto Serif CJK SC
    // alone, as CjkFallbackFor returns null for a face that is already CJK.
    for (const auto& [asked, installed] : FontSubstitutionTable()) {
        QStringList faces{QString::fromStdString(installed)};
        if (const char* cjk = CjkFallbackFor(installed))
            faces << QString::fromUtf8(cjk);
        QFont::insertSubstitutions(QString::fromStdString(asked), faces);
    }
    // The table's keys don't include the Liberation names, so a font asked for by one of them
    // needs its own entry. A name added here must be known to CjkFallbackFor too.
    for (const char* latin : {"Liberation Sans", "Liberation Serif", "Liberation Mono"})
        QFont::insertSubstitution(QString::fromUtf8(latin), QString::fromUtf8(CjkFallbackFor(latin)));
}

void SetApplicationFont()
{
    QFont font;
    // Order matters: the Latin faces come before the CJK one, which then supplies what they lack.
    font.setFamilies({QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(9);
    QApplication::setFont(font);
}

}  // namespace platform
