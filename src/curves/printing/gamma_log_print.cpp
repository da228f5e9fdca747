/*
 * Turns a gamma print job into lists of lines, texts and curves that a painter can draw without
 * further decisions about position. BeginGammaPrintJob runs first and fixes the scales, the depth
 * range and the last page; its result is then passed to LayoutGammaPrintPage for each page. That
 * call picks the well header or a log page, and both layouts add their shapes through PageBuilder,
 * which works in fractional pixels and converts to whole ones as it stores them. The font
 * functions and PlaceLogText serve the painting side, because a text's final corner depends on a
 * width known only there.
 */
#include "curves/printing/gamma_log_print.h"

#include "platform/text.h"

#include <cmath>
#include <utility>

namespace curves {
namespace {

using gamma_print::Px;

// Bounds the grid loop of one log page: offsets 0 to 399 metres from the first whole metre can get
// a line, whatever span the page covers.
constexpr int kMetreLineCap = 400;
// Measured from the top of the page, not from the frame's top edge at 0.8 inch, so the frame is
// 11.2 inches high. It does not follow the paper height or the content.
constexpr double kFrameBottomInches = 12.0;

using Anchor = LogText::Anchor;

// Collects one page's lines and texts with positions in inches (x by dpiX, y by dpiY).
class PageBuilder {
public:
    PageBuilder(LogPage& page, const gamma_print::PrintMeasures& device) : m_page(page), m_d(device) {}

    // X and Y turn inches into unrounded pixels, so offsets can be added up without gathering
    // rounding errors. W is already in pixels: write b.W() - b.X(1), not b.W() - 1.
    double X(double inches) const { return inches * m_d.dpiX; }
    double Y(double inches) const { return inches * m_d.dpiY; }
    double W() const { return m_d.physW; }

    // Takes pixels, not inches. A call without a pen gets the Thin default of LogPen.
    void Line(double x1, double y1, double x2, double y2, LogPen pen = {})
    {
        m_page.lines.push_back(LogLine{{Px(x1), Px(y1)}, {Px(x2), Px(y2)}, pen});
    }
    void Text(std::string text, LogFont font, Anchor anchor, double x, double y)
    {
        m_page.texts.push_back(LogText{std::move(text), font, anchor, Px(x), Px(y)});
    }

private:
    // Both references are borrowed, so the page and the measures must outlive the builder. The
    // layout functions keep it as a local, which satisfies this.
    LogPage& m_page;
    const gamma_print::PrintMeasures& m_d;
};

// The width is in device pixels and does not grow with the resolution: 3 pixels are 0.01 inch at
// 300 dpi and 0.005 inch at 600 dpi.
constexpr LogPen kThick{LogPenStyle::Solid, 3, kLogBlack};

// Rounds to a whole number instead of cutting off: 500.0 gives "500" and 30.4 gives "30".
std::string Whole(float value)
{
    return platform::FormatC("%0.0f", static_cast<double>(value));
}

// A label right-aligned and its value left-aligned at the same x, meeting there.
void LabelledRows(PageBuilder& b, double x, double top, std::initializer_list<std::pair<double, std::pair<const char*, const std::string*>>> rows)
{
    // Offsets are inches below top, while x and top are pixels. Rows need not be evenly spaced; a
    // gap such as 0.1 to 0.5 leaves an empty line. The gap between label and value comes from the
    // " : " that ends each label. The pointed-to strings are copied into the page, so they need to
    // live only for this call.
    for (const auto& [offset, row] : rows) {
        b.Text(row.first, LogFont::Header, Anchor::TopRight, x, top + b.Y(offset));
        b.Text(*row.second, LogFont::Header, Anchor::TopLeft, x, top + b.Y(offset));
    }
}

// The borehole or casing record: a title, eight rules, two column rules, heads and six rows.
void RecordBand(PageBuilder& b, double top, const char* title, const char* sizeHead,
                const std::array<std::string, GammaPrintSettingsRecord::kRows>& size,
                const std::array<std::string, GammaPrintSettingsRecord::kRows>& from,
                const std::array<std::string, GammaPrintSettingsRecord::kRows>& to)
{
    const double left = b.X(1);
    const double right = b.W() - b.X(1);
    b.Text(title, LogFont::HeaderBand, Anchor::TopCentre, b.W() / 2, top + b.Y(0.1));
    // The rules run from 0.3 to 1.7 inches below top and enclose seven rows, one of heads and six
    // of values. The last one, at 0.3 + 0.2 * 7 = 1.7, is the height the caller moves down by, so
    // it also closes the band where the next one begins.
    for (int i = 0; i < 8; ++i)
        b.Line(left, top + b.Y(0.3 + 0.2 * i), right, top + b.Y(0.3 + 0.2 * i));
    // The column rules stand at thirds of the width between the one-inch margins. On a page 8
    // inches wide that is 6 inches, with rules at 3 and 5 inches.
    const double inner = b.W() - b.X(2);
    for (double x : {left + inner / 3, left + 2 * inner / 3})
        b.Line(x, top + b.Y(0.3), x, top + b.Y(1.7));
    // Texts are centred on quarters of the full page width. For an 8 inch page these are 2, 4 and
    // 6 inches, the middles of the cells 1 to 3, 3 to 5 and 5 to 7.
    const std::array<double, 3> columns{b.W() / 4, b.W() / 2, 3 * b.W() / 4};
    const std::array<const char*, 3> heads{sizeHead, "FROM  m", "TO  m"};
    for (std::size_t c = 0; c < 3; ++c)
        b.Text(heads[c], LogFont::HeaderTable, Anchor::TopCentre, columns[c], top + b.Y(0.33));
    // Row 0 starts at 0.53, just below the rule at 0.5, and row 5 at 1.53, below the rule at 1.5.
    // A different kRows would also need another rule count and another band height.
    for (std::size_t row = 0; row < GammaPrintSettingsRecord::kRows; ++row) {
        const double y = top + b.Y(0.53 + 0.2 * static_cast<double>(row));
        b.Text(size[row], LogFont::HeaderTable, Anchor::TopCentre, columns[0], y);
        b.Text(from[row], LogFont::HeaderTable, Anchor::TopCentre, columns[1], y);
        b.Text(to[row], LogFont::HeaderTable, Anchor::TopCentre, columns[2], y);
    }
}

// Works down the page with rule and tb, each band starting from the end of the one above. Changing
// one height therefore moves everything below it, while the frame's bottom stays where it is.
void LayoutHeaderPage(LogPage& page, const GammaPrintSettingsRecord& s, const gamma_print::PrintMeasures& device)
{
    PageBuilder b(page, device);
    const double left = b.X(1);
    const double right = b.W() - b.X(1);
    const double t0 = b.Y(0.8);
    const double frameBottom = b.Y(kFrameBottomInches);
    b.Line(left, t0, right, t0, kThick);
    b.Line(right, t0, right, frameBottom, kThick);
    b.Line(right, frameBottom, left, frameBottom, kThick);
    b.Line(left, frameBottom, left, t0, kThick);

    page.picture = true;
    page.pictureAt = {Px(left), Px(t0)};
    // At 600 dpi the picture becomes 97 * 600 / 100 = 582 by 174 pixels.
    page.pictureSize = {Px(kPictureWidth * device.dpiX / 100.0), Px(kPictureHeight * device.dpiY / 100.0)};

    // The three title lines end 1/30 inch inside the right frame edge and are 1/6 inch apart,
    // which is 12 points and so just clears the 11 point Header font.
    const double titleX = right - b.X(1.0 / 30);
    const double y1 = t0 + b.Y(1.0 / 60);
    const double y2 = y1 + b.Y(1.0 / 6);
    const double y3 = y2 + b.Y(1.0 / 6);
    b.Text(s.xAxis != 0 ? "AZI GAMMA - RAY" : "GAMMA - RAY", LogFont::Header, Anchor::TopRight, titleX, y1);
    b.Text("1 : " + Whole(s.scale), LogFont::Header, Anchor::TopRight, titleX, y2);
    b.Text(s.yAxis == 1 ? "METERS  TVD" : "METERS  MD", LogFont::Header, Anchor::TopRight, titleX, y3);
    b.Text(s.well, LogFont::Header, Anchor::TopCentre, b.W() / 2, y3);
    b.Text(s.company, LogFont::Header, Anchor::TopCentre, b.W() / 2, y3 + b.Y(1.0 / 6));
    double rule = y3 + b.Y(0.6);
    b.Line(left, rule, right, rule);

    double tb = rule + b.Y(1.0 / 60);
    LabelledRows(b, b.X(2.1), tb,
                 {{0.1, {"COMPANY : ", &s.company}}, {0.3, {"WELL : ", &s.well}}, {0.5, {"FIELD : ", &s.field}},
                  {0.7, {"LOCATION : ", &s.location}}, {0.9, {"RIG : ", &s.rig}}, {1.1, {"COUNTRY : ", &s.country}}});
    // The band is 1.3 inches high for rows at 0.1 to 1.1, which leaves 0.2 inch for the last one.
    // A further row needs a larger height here.
    rule = tb + b.Y(1.3);
    b.Line(left, rule, right, rule);

    tb = rule + b.Y(1.0 / 60);
    LabelledRows(b, b.X(3.5), tb,
                 {{0.1, {"REF. COORDINATES : ", &s.refCoordinates}},
                  {0.3, {"GEO. COORDINATES : ", &s.geoCoordinates}},
                  {0.5, {"SURFACE COORDINATES : ", &s.surfaceCoordinates}},
                  {0.7, {"BACKGROUND COORDINATES : ", &s.backgroundCoordinates}}});
    rule = tb + b.Y(0.9);
    b.Line(left, rule, right, rule);

    tb = rule + b.Y(1.0 / 60);
    LabelledRows(b, b.W() - b.X(2.5), tb,
                 {{0.1, {"TO ROTARY TABLE : ", &s.toRotaryTable}}, {0.5, {"GROUND LEVEL : ", &s.groundLevel}}});
    rule = tb + b.Y(0.7);
    b.Line(left, rule, right, rule);

    // No 1/60 inch gap here, because RecordBand leaves its own space above the title.
    tb = rule;
    RecordBand(b, tb, "BOREHOLE RECORD", "HOLE SIZE  mm", s.holeSize, s.holeFrom, s.holeTo);
    tb += b.Y(1.7);
    RecordBand(b, tb, "CASING RECORD", "CASING SIZE  mm", s.casingSize, s.casingFrom, s.casingTo);
    tb += b.Y(1.7);

    // By now tb is about 8.1 inches from the page top, leaving 3.9 inches for the two halves. The
    // lowest row, 1.7 further down, starts at about 9.8.
    b.Line(b.W() / 2, tb, b.W() / 2, frameBottom, kThick);
    LabelledRows(b, b.X(2.5), tb,
                 {{0.3, {"DEPTH LOGGED : ", &s.depthLogged}}, {0.5, {"SCALE : ", &s.scaleText}},
                  {0.7, {"HOLE.T : ", &s.holeT}}, {0.9, {"G.R : ", &s.gr}}, {1.1, {"M.W : ", &s.mw}},
                  {1.3, {"P.V : ", &s.pv}}, {1.5, {"LOST.W : ", &s.lostW}}, {1.7, {"SPUD DATE : ", &s.spudDate}}});
    LabelledRows(b, b.W() / 2 + b.X(1.3), tb,
                 {{0.5, {"GEOLOGIST : ", &s.geologist}}, {1.1, {"MWD/LWD : ", &s.mwdLwd}}});
}

// The head above the first log page's track.
void LayoutLogHead(PageBuilder& b, const GammaPrintSettingsRecord& s)
{
    b.Text(s.yAxis == 1 ? "垂深-伽马曲线图" : "井深-伽马曲线图", LogFont::Title, Anchor::TopCentre, b.W() / 2, b.Y(0.1));
    // The same test adds the Up and Down curves in LayoutLogPage, so the legend appears just when
    // there are several curves to tell apart.
    if (s.xAxis == 1) {
        b.Text("GR_Total:", LogFont::Legend, Anchor::TopLeft, b.X(1), b.Y(0.7));
        b.Text("GR_H:", LogFont::Legend, Anchor::TopLeft, b.X(2.5), b.Y(0.7));
        b.Text("GR_L:", LogFont::Legend, Anchor::TopLeft, b.X(4), b.Y(0.7));
        b.Line(b.X(1.7), b.Y(0.8), b.X(2.2), b.Y(0.8), kThick);
        b.Line(b.X(3.0), b.Y(0.8), b.X(3.5), b.Y(0.8), LogPen{LogPenStyle::Dot, 5, {225, 0, 0}});
        b.Line(b.X(4.5), b.Y(0.8), b.X(5.0), b.Y(0.8), LogPen{LogPenStyle::Solid, 1, {0, 0, 225}});
    }
    b.Text("探管编号:" + s.probeNumber, LogFont::Legend, Anchor::TopLeft, b.X(6), b.Y(0.7));

    const double left = b.X(1);
    const double right = b.W() - b.X(1);
    b.Line(left, b.Y(1.0), right, b.Y(1.0), kThick);
    // These verticals end at 1.4 inches, where LayoutLogPage starts its own at the same x
    // positions, so head and track join up. The 1.4 here and there, and the 1.8 inch track margin,
    // must change together.
    b.Line(left, 0, left, b.Y(1.4), kThick);
    b.Line(right, 0, right, b.Y(1.4), kThick);
    b.Line(b.X(1.8), b.Y(1.0), b.X(1.8), b.Y(1.4), kThick);
    b.Line(b.W() - b.X(1.8), b.Y(1.0), b.W() - b.X(1.8), b.Y(1.4), kThick);

    b.Text(s.yAxis == 1 ? "垂深 TVD(m)" : "井深 MD(m)", LogFont::Caption, Anchor::TopLeft, b.X(1.05), b.Y(1.15));
    b.Text("1 : " + Whole(s.scale), LogFont::Caption, Anchor::TopLeft, b.X(1.22), b.Y(1.01));
    b.Text("0", LogFont::Caption, Anchor::TopLeft, b.X(1.85), b.Y(1.2));
    b.Text("GR  API", LogFont::Caption, Anchor::TopCentre, b.W() / 2, b.Y(1.02));
    b.Text(Whole(s.range), LogFont::Caption, Anchor::TopLeft, b.W() - b.X(2.1), b.Y(1.2));
    // The track is the page less a 1.8 inch margin on both sides. The inner labels stand on its
    // fifths, where the grid lines fall: a range of 300 gives 60, 120, 180 and 240, with 0 and 300
    // written separately at the ends.
    const double track = b.W() - b.X(3.6);
    for (int i = 1; i <= 4; ++i)
        b.Text(Whole(static_cast<float>(i) * s.range / 5.0f), LogFont::Caption, Anchor::TopCentre,
               b.X(1.8) + i * track / 5, b.Y(1.2));
    b.Line(left, b.Y(1.4), b.W() - b.X(1.8), b.Y(1.4), LogPen{LogPenStyle::Solid, 1, kLogBlack});
}

// Depth maps to y as y0 + (depth - depths.start) * ky. Grid lines, labels and the curves' frame
// all use this origin and scale; changing one alone would shift the curves against the depths
// printed beside them.
void LayoutLogPage(LogPage& page, int logPage, const std::vector<GmPlotRecord>& points,
                   const GammaPrintSettingsRecord& s, const GammaPrintJob& job)
{
    PageBuilder b(page, job.device);
    const gamma_print::PageDepths depths = gamma_print::PageDepthRange(logPage, job.range, job.scales);
    const double p = job.scales.ky;
    double y0 = 0;
    // The head belongs to the first log page only, and its depths start 1.4 inches lower to make
    // room for it.
    if (logPage == 1) {
        LayoutLogHead(b, s);
        y0 = b.Y(1.4);
    }
    const float span = depths.end - depths.start;
    // The track is as long as the page's depth span requires, so a short span gives a short track
    // instead of a stretched one.
    const double bottom = y0 + span * p;
    const double trackLeft = b.X(1.8);
    const double trackRight = b.W() - b.X(1.8);
    for (double x : {b.X(1), trackLeft, trackRight, b.W() - b.X(1)})
        b.Line(x, y0, x, bottom, kThick);

    // Lines belong on whole metres even if the page starts between two. With a start of 1000.4 the
    // first is 1001, drawn 0.6 * p below y0.
    const float first = std::ceil(depths.start);
    for (int i = 0; i < kMetreLineCap && static_cast<float>(i) <= span; ++i) {
        const int d = static_cast<int>(first) + i;
        const double y = y0 + (first + static_cast<float>(i) - depths.start) * p;
        // Multiples of five get a thin black line and a label on both sides, the others only a
        // dotted grey line: 1003 is dotted, 1005 is labelled.
        if (d % 5 != 0) {
            b.Line(trackLeft, y, trackRight, y, LogPen{LogPenStyle::Dot, 2, kLogGrey});
            continue;
        }
        b.Line(trackLeft, y, trackRight, y);
        const std::string label = gamma_print::DepthLabelText(d);
        // The distances of 20 and 50 are device pixels, so the printed gap narrows as the
        // resolution rises.
        b.Text(label, LogFont::DepthLabel, Anchor::RightEndCentreY, trackLeft - 20, y);
        b.Text(label, LogFont::DepthLabel, Anchor::LeftCentreY, trackRight + 50, y);
    }
    const double track = trackRight - trackLeft;
    for (int j = 1; j <= 4; ++j)
        b.Line(trackLeft + j * track / 5, y0, trackLeft + j * track / 5, bottom,
               LogPen{LogPenStyle::DashDotDot, 2, kLogGrey});

    // One frame serves all the curves of the page, which keeps them aligned. Note that maxDepth is
    // the whole job's, whereas start and end are this page's.
    gamma_print::CurveFrame frame;
    frame.start = depths.start;
    frame.end = depths.end;
    frame.maxDepth = job.range.maxDepth;
    frame.left = Px(trackLeft);
    frame.top = Px(y0);
    frame.kx = job.scales.kx;
    frame.ky = job.scales.ky;
    page.curves.push_back(LogCurve{LogPen{LogPenStyle::Dash, 3, kLogBlack},
                                   gamma_print::CurveSegments(points, gamma_print::PrintCurve::Total, frame)});
    if (s.xAxis == 1) {
        page.curves.push_back(LogCurve{LogPen{LogPenStyle::Dot, 5, {255, 0, 0}},
                                       gamma_print::CurveSegments(points, gamma_print::PrintCurve::Up, frame)});
        page.curves.push_back(LogCurve{LogPen{LogPenStyle::Solid, 1, {0, 0, 255}},
                                       gamma_print::CurveSegments(points, gamma_print::PrintCurve::Down, frame)});
    }
}

}  // namespace

GammaPrintJob BeginGammaPrintJob(const gamma_print::PrintMeasures& device, const std::vector<GmPlotRecord>& points,
                                 const GammaPrintSettingsRecord& settings)
{
    GammaPrintJob job;
    job.device = device;
    job.scales = gamma_print::ComputePrintScales(device, settings.scale, settings.range);
    // The range needs the scales, so they come first. Three log pages give a lastPage of 4, and an
    // empty vector still gives one page, which LayoutGammaPrintPage returns blank.
    job.range = gamma_print::ComputePrintJobRange(points, job.scales);
    // A refused job has no pages; the header page goes with its log pages.
    job.lastPage = points.empty() ? 1 : job.range.pages == 0 ? 0 : job.range.pages + 1;
    return job;
}

// The names are UTF-8, one of them Chinese, and have to be decoded as such. A new LogFont value
// needs a case here and in LogFontPoints, or it falls through to the closing return.
const char* LogFontFace(LogFont font)
{
    switch (font) {
    case LogFont::Header:
    case LogFont::HeaderBand:
    case LogFont::HeaderTable: return "Courier New";
    case LogFont::Title: return "黑体";
    case LogFont::Legend:
    case LogFont::Caption: return "Arial";
    case LogFont::DepthLabel: return "Times New Roman";
    }
    return "Arial";
}

// Points keep the printed size of a text the same at any resolution, unlike the pen widths.
int LogFontPoints(LogFont font)
{
    switch (font) {
    case LogFont::Header: return 11;
    case LogFont::HeaderBand: return 12;
    case LogFont::HeaderTable: return 9;
    case LogFont::Title: return 24;
    case LogFont::Legend: return 10;
    case LogFont::Caption: return 9;
    case LogFont::DepthLabel: return 10;
    }
    return 10;
}

// Returns the top-left corner of the text box, not the baseline. Width and height must be measured
// in the page's own pixels. Halves are integer divisions: a centred text of width 101 at x 300
// starts at 250.
gamma_print::PrintPoint PlaceLogText(const LogText& text, int width, int height)
{
    switch (text.anchor) {
    case Anchor::TopLeft: return {text.x, text.y};
    case Anchor::TopRight: return {text.x - width, text.y};
    case Anchor::TopCentre: return {text.x - width / 2, text.y};
    case Anchor::RightEndCentreY: return {text.x - width, text.y - height / 2};
    case Anchor::LeftCentreY: return {text.x, text.y - height / 2};
    }
    return {text.x, text.y};
}

// Page 2 is log page 1, hence the page - 1. The number is not compared with job.lastPage, so the
// caller keeps within it, and job must come from the same points and settings.
LogPage LayoutGammaPrintPage(int page, const std::vector<GmPlotRecord>& points, const GammaPrintSettingsRecord& settings,
                             const GammaPrintJob& job)
{
    LogPage out;
    if (points.empty())
        return out;
    // LogPage starts out blank and PaintPage skips such a page, so this has to be cleared before
    // anything is laid out.
    out.blank = false;
    if (page <= 1)
        LayoutHeaderPage(out, settings, job.device);
    else
        LayoutLogPage(out, page - 1, points, settings, job);
    return out;
}

}  // namespace curves
