/*
 * Grabs a widget's picture and writes it as a PNG into a folder fixed at build time, or below the
 * current directory when the build names none.
 */
#include "screenshot.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <system_error>

namespace testenv {

std::filesystem::path ScreenshotDir()
{
#ifdef PELORIN_SCREENSHOT_DIR
    return std::filesystem::path(PELORIN_SCREENSHOT_DIR);
#else
    return std::filesystem::current_path() / "test-artifacts" / "screens";
#endif
}

std::filesystem::path SaveScreenshot(QWidget& widget, const std::string& name)
{
    const std::filesystem::path dir = ScreenshotDir();
    std::error_code error;
    // A folder that already exists is no error here, so repeated saves pass.
    std::filesystem::create_directories(dir, error);
    if (error) {
        return {};
    }
    const std::filesystem::path path = dir / (name + ".png");
    const QPixmap picture = widget.grab();
    if (picture.isNull() || !picture.save(QString::fromStdString(path.string()), "PNG")) {
        return {};
    }
    return path;
}

}  // namespace testenv
