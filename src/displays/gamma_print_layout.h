#pragma once
// The printed gamma log as pure geometry: everything a page needs computed from the device's
// measures (dots per inch and the full page size in device pixels). The page maths both programs
// share (scales, pages, curve groups) is shared/gamma_print_maths.h; here is what is Pelorin's
// own: the title block, the pens and the depth grid. The header and the points printed are the
// frame's program variables (core/frame/program_variables.h). The window side only turns the
// result into painter calls, so a page can be checked without a printer.

#include "core/frame/program_variables.h"
#include "displays/gamma_log.h"
#include "shared/gamma_print_maths.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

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
