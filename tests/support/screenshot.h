#pragma once
// Saves what a widget shows as a PNG under the build tree's test-artifacts/screens folder,
// so a test run leaves pictures of the windows it drove for a person to look at.

#include <filesystem>
#include <string>

class QWidget;

namespace testenv {

// Renders the widget (QWidget::grab, works offscreen) to <screens>/<name>.png, creating the
// folder. Returns the path written, or an empty path if the picture could not be saved.
std::filesystem::path SaveScreenshot(QWidget& widget, const std::string& name);

// The folder screenshots go to.
std::filesystem::path ScreenshotDir();

}  // namespace testenv
