#pragma once
// The curve editor's printed gamma log as pure geometry: page 1 is the well header, pages 2 and
// on are the log pages (log page n - 1 of the page maths both programs share). Everything is in
// device pixels computed from the device's measures, the print settings and the print vector;
// the printing view only turns it into painter calls, so a page can be checked without a printer.

#include "curves/frame/program_variables.h"
#include "shared/gamma_print_maths.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace curves {

// The scales and job range of a print job, and its last page (1 for an empty vector).
struct GammaPrintJob {
    gamma_print::PrintMeasures device;
    gamma_print::PrintScales scales;
    gamma_print::PrintJobRange range;
    int lastPage = 1;
};
GammaPrintJob BeginGammaPrintJob(const gamma_print::PrintMeasures& device, const std::vector<GmPlotRecord>& points,
                                 const GammaPrintSettingsRecord& settings);

enum class LogPenStyle { Thin, Solid, Dash, Dot, DashDotDot };
using LogRgb = std::array<uint8_t, 3>;
inline constexpr LogRgb kLogBlack{0, 0, 0};
inline constexpr LogRgb kLogGrey{192, 192, 192};

// Thin is the device's default pen (one pixel, black); the others have a width in device pixels.
struct LogPen {
    LogPenStyle style = LogPenStyle::Thin;
    int width = 0;
    LogRgb colour = kLogBlack;
    bool operator==(const LogPen&) const = default;
};

struct LogLine {
    gamma_print::PrintPoint from;
    gamma_print::PrintPoint to;
    LogPen pen;
};

enum class LogFont { Header, HeaderBand, HeaderTable, Title, Legend, Caption, DepthLabel };
const char* LogFontFace(LogFont font);
int LogFontPoints(LogFont font);

// A text placed by its top edge (or, for depth labels, centred on y) once its measured size is
// known.
struct LogText {
    enum class Anchor {
        TopLeft,          // (x, y) is the top-left corner
        TopRight,         // x is the right end
        TopCentre,        // x is the centre: left = x - width / 2
        RightEndCentreY,  // x is the right end, y the vertical centre
        LeftCentreY,      // x is the left edge, y the vertical centre
    };
    std::string text;  // UTF-8
    LogFont font = LogFont::Header;
    Anchor anchor = Anchor::TopLeft;
    int x = 0;
    int y = 0;
};
gamma_print::PrintPoint PlaceLogText(const LogText& text, int width, int height);

struct LogCurve {
    LogPen pen;
    std::vector<gamma_print::CurveSegment> segments;
};

// The header picture: kPictureWidth x kPictureHeight pixels, each printed 1/100 inch square.
inline constexpr int kPictureWidth = 97;
inline constexpr int kPictureHeight = 29;

struct LogPage {
    bool blank = true;  // nothing at all to draw
    bool picture = false;
    gamma_print::PrintPoint pictureAt;
    gamma_print::PrintPoint pictureSize;  // in device pixels
    std::vector<LogLine> lines;
    std::vector<LogText> texts;
    std::vector<LogCurve> curves;  // in drawing order
};

// Everything page (from 1) of the job draws.
LogPage LayoutGammaPrintPage(int page, const std::vector<GmPlotRecord>& points, const GammaPrintSettingsRecord& settings,
                             const GammaPrintJob& job);

}  // namespace curves
