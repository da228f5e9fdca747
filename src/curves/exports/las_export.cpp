#include "curves/exports/las_export.h"

#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace curves {

namespace {

constexpr std::size_t kValueWidth = 12;     // "%12s"
constexpr std::size_t kValueMaxChars = 11;  // leaves at least one blank before every field
constexpr double kNullBelow = 6.0;          // API values below this are no reading
constexpr double kStepTolerance = 0.0005;   // metres
constexpr const char* kIrregularStep = "0.0000";

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A text that is an optional minus, digits and, optionally, a '.' followed by digits, read in
// one pass.
struct PlainDecimal {
    bool negative = false;
    bool point = false;
    int digits = 0;        // before and after the point
    int fraction = 0;      // after the point
    int64_t mantissa = 0;  // the first 15 digits as an integer
    int64_t whole = 0;     // the part before the point, held at 10^6 once it is that large

    // The number, worked out without the general reader while there are at most 15 digits: the
    // digits as an integer (exact in a double) divided by a power of ten give the correctly
    // rounded value, as the general reader would.
    std::optional<double> Value() const
    {
        static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10,
                                             1e11, 1e12, 1e13, 1e14, 1e15};
        if (digits > 15)
            return std::nullopt;
        const double value = static_cast<double>(mantissa) / kPowers[fraction];
        return negative ? -value : value;
    }
};

std::optional<PlainDecimal> ReadPlainDecimal(std::string_view text)
{
    constexpr int64_t kWholeCap = 1000000;
    PlainDecimal d;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        d.negative = true;
        ++i;
    }
    const auto takeDigit = [&d](char c) {
        if (++d.digits <= 15)
            d.mantissa = d.mantissa * 10 + (c - '0');
    };
    const std::size_t intStart = i;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        takeDigit(text[i]);
        if (d.whole < kWholeCap)
            d.whole = d.whole * 10 + (text[i] - '0');
    }
    if (i == intStart)
        return std::nullopt;
    if (i == text.size())
        return d;
    if (text[i] != '.')
        return std::nullopt;
    const std::size_t fracStart = ++i;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        takeDigit(text[i]);
        if (d.digits <= 15)
            ++d.fraction;
    }
    if (i == fracStart || i != text.size())
        return std::nullopt;
    d.point = true;
    return d;
}

// The number of a text by the lax rule, the plain reading given; nothing when it holds none.
std::optional<double> NumberOf(std::string_view text, const std::optional<PlainDecimal>& plain)
{
    if (plain)
        if (const std::optional<double> value = plain->Value())
            return value;
    return platform::ParseDoubleLeading(text);
}

// The depth field of a cell (see LasDepthField), as a view of the cell or of formatted; with
// depth, also the depth a reader takes from the field. Nothing when the cell holds no number.
std::optional<std::string_view> DepthField(std::string_view cell, std::string& formatted, double* depth)
{
    if (const std::optional<PlainDecimal> plain = ReadPlainDecimal(cell); plain && plain->point) {
        if (depth)
            *depth = NumberOf(cell, plain).value_or(0.0);
        return cell;
    }
    const std::optional<double> number = platform::ParseDoubleLeading(cell);
    if (!number)
        return std::nullopt;
    formatted = platform::FormatC("%0.2f", *number);
    if (depth)
        *depth = NumberOf(formatted, ReadPlainDecimal(formatted)).value_or(0.0);
    return std::string_view(formatted);
}

// A value field before its padding (see LasValueField), as a view of the cell, of formatted or
// of the null value.
std::string_view ValueField(std::string_view cell, std::string& formatted)
{
    const std::optional<PlainDecimal> plain = ReadPlainDecimal(cell);
    if (plain && cell.size() <= kValueMaxChars) {
        // At most ten digits: the number is below 6.0 exactly when its whole part is (no such
        // decimal rounds to 6.0).
        return plain->whole < static_cast<int64_t>(kNullBelow) ? std::string_view(kLasNull) : cell;
    }
    const std::optional<double> number = NumberOf(cell, plain);
    if (!number || std::fabs(*number) < kNullBelow)
        return kLasNull;
    formatted = platform::FormatC("%0.2f", *number);
    return formatted.size() <= kValueMaxChars ? std::string_view(formatted) : std::string_view(kLasNull);
}

struct Curve {
    const char* mnemonic;
    const char* unit;
    const char* description;
    LasColumn column;
};

// The curves after DEPT in the order of the file.
constexpr std::array<Curve, 5> kCurves = {{
    {"MG1", ".API", "\tGAMMA RAY", LasColumn::Gamma},
    {"GITIMG1", ".API", "\tHigh side Gamma", LasColumn::Upper},
    {"GITIMG4", ".API", "\tRight side Gamma", LasColumn::Right},
    {"GITIMG3", ".API", "\tLow side Gamma", LasColumn::Lower},
    {"GITIMG2", ".API", "\tLeft side Gamma", LasColumn::Left},
}};

bool CurvePresent(const LasSettings& settings, LasColumn column)
{
    switch (column) {
    case LasColumn::Gamma:
        return settings.gamma;
    case LasColumn::Upper:
    case LasColumn::Lower:
        return settings.highLow;
    case LasColumn::Left:
    case LasColumn::Right:
        return settings.leftRight;
    default:
        return false;
    }
}

LasColumn DepthColumn(const LasSettings& settings)
{
    return settings.yAxis == 0 ? LasColumn::MeasuredDepth : LasColumn::VerticalDepth;
}

// Calls each(row, depth field, depth) for every row whose depth cell holds a number, in table
// order, until each returns false; false then. The depth is worked out only withDepth.
template <bool withDepth, class Each>
bool ForEachDepthRow(const LasSettings& settings, const LasTable& table, Each&& each)
{
    const LasColumn column = DepthColumn(settings);
    std::string cell;
    std::string formatted;
    double depth = 0.0;
    for (std::size_t row = 0; row < table.rows; ++row) {
        table.cell(row, column, cell);
        const std::optional<std::string_view> field = DepthField(cell, formatted, withDepth ? &depth : nullptr);
        if (field && !each(row, *field, depth))
            return false;
    }
    return true;
}

// "%-19s%-13s%-24s%s", the value padded by its code-page-936 bytes. The value is known to be
// encodable (LasHeaderEncodable).
std::string WellLine(const char* mnemonic, const char* unit, std::string_view value, const char* description)
{
    const std::string gbk = platform::Utf8ToGbk(LasHeaderText(value)).bytes;
    return platform::GbkToUtf8(platform::FormatC("%-19s%-13s%-24s%s", mnemonic, unit, gbk.c_str(), description));
}

std::string CurveLine(const char* mnemonic, const char* unit, int number, const char* description)
{
    return platform::FormatC("%-19s%-13s:%d%s", mnemonic, unit, number, description);
}

}  // namespace

std::optional<std::string> LasDepthField(std::string_view cell)
{
    std::string formatted;
    if (const std::optional<std::string_view> field = DepthField(cell, formatted, nullptr))
        return std::string(*field);
    return std::nullopt;
}

std::string LasValueField(std::string_view cell)
{
    std::string formatted;
    return std::string(ValueField(cell, formatted));
}

std::string LasHeaderText(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return out;
}

std::string LasProposedName(std::string_view savedWell, const platform::OleDateTime& date, int yAxis)
{
    std::string name(savedWell);
    for (char& c : name)
        if (c == '/')
            c = '_';
    name += platform::FormatDateTime(date, "_%Y%m%d");
    name += yAxis == 0 ? "_MD" : "_TVD";
    return name;
}

bool LasHeaderEncodable(const LasSettings& settings)
{
    for (const std::string* text :
         {&settings.company, &settings.well, &settings.field, &settings.location, &settings.country})
        if (!platform::Utf8ToGbk(LasHeaderText(*text)).lossless)
            return false;
    return true;
}

std::optional<LasDepthRange> ScanLasDepths(const LasSettings& settings, const LasTable& table)
{
    LasDepthRange range;
    double first = 0.0;
    double previous = 0.0;
    double smallestStep = 0.0;
    double largestStep = 0.0;
    ForEachDepthRow<true>(settings, table, [&](std::size_t, std::string_view field, double depth) {
        if (range.rows == 0) {
            range.start = field;
            first = depth;
        } else {
            const double step = depth - previous;
            smallestStep = range.rows == 1 ? step : std::min(smallestStep, step);
            largestStep = range.rows == 1 ? step : std::max(largestStep, step);
        }
        previous = depth;
        range.stop = field;
        ++range.rows;
        return true;
    });
    if (range.rows == 0)
        return std::nullopt;
    if (range.rows == 1) {
        const double interval = platform::ParseDoubleLax(settings.interval);
        range.step = interval > 0.0 ? platform::FormatC("%0.4f", interval) : std::string(kIrregularStep);
        return range;
    }
    // Evenly spaced when no step strays from the mean spacing by more than the tolerance (NaN
    // or infinite depths never are).
    const double spacing = (previous - first) / static_cast<double>(range.rows - 1);
    const bool even = largestStep - spacing <= kStepTolerance && spacing - smallestStep <= kStepTolerance;
    range.step = even ? platform::FormatC("%0.4f", spacing) : std::string(kIrregularStep);
    if (range.step == "-0.0000")
        range.step = kIrregularStep;
    return range;
}

bool WriteLasLines(const LasSettings& settings, const LasDepthRange& range, const LasTable& table,
                   const LasLineSink& sink)
{
    const std::string dateText = platform::FormatDateTime(settings.date, "%Y-%m-%d");
    const std::string header[] = {
        "~VERSION INFORMATION SECTION",
        "VERS.                                    2.0    :CWLS LOG ASCII STANDARD - VERSION 2.0",
        "WRAP.                                     NO    :One Line per Depth step",
        "#" + std::string(85, '-'),
        "~WELL INFORMATION SECTION",
        "#MNEM              .UNIT       Value/Name\t\t\t\t:Description",
        "#----\t\t\t\t-----\t\t----------\t\t\t\t------------",
        WellLine("STRT", ".M", range.start, ":Start Depth"),
        WellLine("STOP", ".M", range.stop, ":Stop Depth"),
        WellLine("STEP", ".M", range.step, ":Step"),
        WellLine("NULL", ".", kLasNull, ":Null Value"),
        WellLine("COMP", ".", settings.company, ":Company"),
        WellLine("WELL", ".", settings.well, ":Well"),
        WellLine("FLD", ".", settings.field, ":Field"),
        WellLine("LOC", ".", settings.location, ":Location"),
        WellLine("CTRY", ".", settings.country, ":Country"),
        WellLine("SRVC", ".", settings.company, ":Service Company"),
        WellLine("DATE", ".", dateText, ":Log Date"),
        WellLine("UWI", ".", "", ":Unique Well ID"),
        "~CURVE INFORMATION SECTION",
        "#MNEM              .UNIT       :Curves Description",
        "#----              -----       -------------------",
        CurveLine("DEPT", ".M", 1, settings.yAxis == 0 ? "\tMeasured Depth" : "\tTrue Vertical Depth"),
    };
    for (const std::string& line : header)
        if (!sink(line, LasLineText::Any))
            return false;

    std::array<LasColumn, kCurves.size()> present{};
    std::size_t presentCount = 0;
    for (const Curve& curve : kCurves) {
        if (!CurvePresent(settings, curve.column))
            continue;
        present[presentCount++] = curve.column;
        if (!sink(CurveLine(curve.mnemonic, curve.unit, static_cast<int>(presentCount + 1), curve.description),
                  LasLineText::Any))
            return false;
    }
    if (!sink("~A", LasLineText::Ascii))
        return false;

    std::string cell;
    std::string formatted;
    std::string line;
    return ForEachDepthRow<false>(settings, table, [&](std::size_t row, std::string_view depth, double) {
        line = depth;
        for (std::size_t i = 0; i < presentCount; ++i) {
            table.cell(row, present[i], cell);
            const std::string_view value = ValueField(cell, formatted);
            line.append(kValueWidth - value.size(), ' ');
            line += value;
        }
        return sink(line, LasLineText::Ascii);
    });
}

}  // namespace curves
