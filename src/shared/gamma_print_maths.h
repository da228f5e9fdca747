#pragma once
// The page maths of a printed gamma log, the same in both programs: the scales a device and the
// two print numbers give, the job's depth range and page count, the depth range of each log
// page, the Bézier groups of a curve on a page, and the depth label's text. Pelorin's log pages
// are its pages 1, 2, ...; Tessaly prints a well header first, so its page n is log page n - 1
// here. The title block, pens and grid each program draws stay with that program.

#include "shared/gamma_plot_point.h"

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace gamma_print {

// The device as printing sees it: logical dots per inch and the full page in device pixels.
struct PrintMeasures {
    int dpiX = 0;
    int dpiY = 0;
    int physW = 0;
    int physH = 0;
};

struct PrintScales {
    float ky = 0.0f;      // device pixels per metre of depth
    float kx = 0.0f;      // device pixels per API
    float pageM = 0.0f;   // metres on a full page
    float firstM = 0.0f;  // metres on the first log page (below the 2.1-inch title block)
};
// depthScale is N of the depth scale 1 : N; grFullScale the API at the gamma track's right edge.
PrintScales ComputePrintScales(const PrintMeasures& device, float depthScale, float grFullScale);

// A job of more log pages than this is refused: a 10 km log at 1 : 100 takes some 340 pages, while
// one stray depth far from the rest would make thousands.
inline constexpr int kMaxPrintPages = 1000;

// Why a print job is refused.
enum class PrintJobFault {
    None,
    BadDepth,      // a depth that is no number or lies beyond kPlotDepthLimit
    TooManyPages,  // more than kMaxPrintPages log pages
};

// The depth range of a print job (whole metres) and its count of log pages.
struct PrintJobRange {
    int minDepth = 0;
    int maxDepth = 0;
    int pages = 1;
    PrintJobFault fault = PrintJobFault::None;
    std::size_t badRecord = 0;  // BadDepth: the record's index
    float badDepth = 0.0f;      // BadDepth: its depth
    double wantedPages = 0.0;   // TooManyPages: the pages the range would take
};
// From the floor of the shallowest to the ceiling of the deepest record, in any order. An empty
// vector gives one page and leaves the depths at 0. Every depth is checked before any is
// converted: the first one that is no number or lies beyond kPlotDepthLimit refuses the job
// (BadDepth, depths 0, no pages), and so does a range of more than kMaxPrintPages log pages
// (TooManyPages, its depths kept, no pages).
PrintJobRange ComputePrintJobRange(std::span<const GammaPlotPoint> points, const PrintScales& scales);

// The text of a refused job's box, naming the record (numbered from 1, as the table's rows) or the
// pages; empty when the job is not refused.
std::string PrintJobRefusalText(const PrintJobRange& range);

// Depth range of log page (from 1); its end is never below the job's deepest whole metre.
struct PageDepths {
    float start = 0.0f;
    float end = 0.0f;
};
PageDepths PageDepthRange(int page, const PrintJobRange& range, const PrintScales& scales);

// ---- Curves

// A computed position as the whole device pixel the drawing calls take, cut towards zero; one
// far off the page is held at +-2^30 (NaN at 0), so no conversion overflows.
int Px(double v);

struct PrintPoint {
    int x = 0;
    int y = 0;
    bool operator==(const PrintPoint&) const = default;
};

// One piece of a curve: a cubic Bézier segment through p[0]..p[3], or a straight line p[0]-p[1].
struct CurveSegment {
    std::array<PrintPoint, 4> p{};
    bool straight = false;
};

enum class PrintCurve { Total, Up, Down };

struct CurveFrame {
    float start = 0.0f;  // page depths
    float end = 0.0f;
    int maxDepth = 0;    // the job's deepest whole metre
    int left = 0;        // the gamma track's left edge
    int top = 0;         // the grid's top (depth start)
    float kx = 0.0f;
    float ky = 0.0f;
};
// The segments of one curve on one page, in drawing order. Groups of four points start at record
// indexes that are multiples of three; records whose value is 0 or less give no point. The curve
// ends after the segment that reaches the page's end, at a record on the job's deepest whole
// metre, or when the records run out; a group left waiting then is finished: three points give a
// segment whose last point is repeated, two a straight segment, one nothing more.
std::vector<CurveSegment> CurveSegments(std::span<const GammaPlotPoint> points, PrintCurve curve,
                                        const CurveFrame& frame);

// "%-5.0f" of a depth label (trailing blanks kept, they count in its width).
std::string DepthLabelText(int metres);

}  // namespace gamma_print
