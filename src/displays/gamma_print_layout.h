#pragma once
// The printed gamma log as pure geometry: the print header record and print vector the program
// keeps for its whole run, and everything a page needs computed from the device's measures
// (dots per inch and the full page size in device pixels). The page maths both programs share
// (scales, pages, curve groups) is shared/gamma_print_maths.h; here is what is Pelorin's own:
// the title block, the pens and the depth grid. The window side only turns the result into
// painter calls, so a page can be checked without a printer.

#include "displays/gamma_log.h"
#include "shared/gamma_print_maths.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The print header: one record for the whole program, changed only by the print settings dialog.
struct PrintHeader {
    float grFullScale = 0.0f;  // API at the right edge of the gamma track
    float depthScale = 0.0f;   // N of the depth scale 1 : N
    int32_t xAxisKind = 0;     // 0 gamma in API; kept for the settings dialog, not read here
    int32_t depthKind = 0;     // 0 measured depth, 1 true vertical depth
    std::string wellNumber;
    std::string crewNumber;
    std::string probeNumber;
};

// The numbers start at their values when the dial pane's printing is set up (SetPrintHeaderDefaults).
extern PrintHeader PrintHeaderSettings;
// What the gamma log prints, in table order; empty: one blank page.
extern std::vector<GammaPlotPoint> g_printPoints;

namespace displays {

// grFullScale 300, depthScale 500, both kinds 0; the three texts are left as they are.
void SetPrintHeaderDefaults(PrintHeader& header);

// ---- One page as drawing instructions

enum class PrintPen { Solid, GreyDot, GreyDashDotDot };
inline constexpr std::array<uint8_t, 3> kPrintGrey{192, 192, 192};

struct PrintLine {
    gamma_print::PrintPoint from;
    gamma_print::PrintPoint to;
    PrintPen pen = PrintPen::Solid;
};

enum class PrintFont { Title, Header, Caption, DepthLabel };
// Face and size (points) of each font, as the page asks for them.
const char* PrintFontFace(PrintFont font);
int PrintFontTenthsOfPoint(PrintFont font);

// A text placed by its top-left corner once its measured size is known.
struct PrintText {
    enum class Anchor {
        TopLeft,         // (x, y) is the top-left corner
        CentredX,        // x is the centre: left = x - width / 2 (integer halving)
        RightEndCentreY, // x is the right end, y the vertical centre: (x - width, y - height / 2)
        LeftCentreY,     // x is the left edge, y the vertical centre: (x, y - height / 2)
    };
    std::string text;  // UTF-8
    PrintFont font = PrintFont::Caption;
    Anchor anchor = Anchor::TopLeft;
    int x = 0;
    int y = 0;
};
// Where a text's top-left corner goes for its measured width and height.
gamma_print::PrintPoint PlaceText(const PrintText& text, int width, int height);

struct PrintPageLayout {
    bool blank = true;            // nothing at all to draw
    bool logo = false;            // the logo at logoAt, four times its size
    gamma_print::PrintPoint logoAt;
    std::vector<PrintLine> lines;
    std::vector<PrintText> texts;
    std::array<std::vector<gamma_print::CurveSegment>, 3> curves;  // total, up, down
    PrintPen CurvePen(int index) const
    {
        return index == 0 ? PrintPen::Solid : index == 1 ? PrintPen::GreyDot : PrintPen::GreyDashDotDot;
    }
    // Track edges and grid top, as the curves use them.
    int trackLeft = 0;
    int trackRight = 0;
    int gridTop = 0;
    int gridBottom = 0;
};

// Everything page (from 1) of a job draws.
PrintPageLayout LayoutPrintPage(int page, const std::vector<GammaPlotPoint>& points, const PrintHeader& header,
                                const gamma_print::PrintMeasures& device, const gamma_print::PrintJobRange& range);

}  // namespace displays
