/*
 * Turns table rows into the lines of a LAS 2.0 text: a header, the curve list and one line of
 * blank-padded values per depth row. ScanLasDepths runs first and supplies the start, stop and
 * step that WriteLasLines puts in the header. Both walk the table through ForEachDepthRow, so they
 * agree on which rows count as long as settings and table stay the same between the calls.
 * LasHeaderEncodable has to be true before writing. Lines go to the sink one by one, and the first
 * false from it ends the export.
 */
#include "curves/las_export.h"

#include "platform/text.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace curves {

namespace {

// Width of one value column, filled with blanks on the left in WriteLasLines. A field must never
// be longer than this, kLasNull included, because the padding is an unsigned subtraction.
constexpr std::size_t kValueWidth = 12;     // "%12s"
constexpr std::size_t kValueMaxChars = 11;  // leaves at least one blank before every field
// Compared with the absolute value, so -3 becomes the null value too while -10 is kept.
constexpr double kNullBelow = 6.0;          // API values below this are no reading
// Largest difference between a depth step and the set interval that still counts as regular.
constexpr double kStepTolerance = 0.0005;   // metres

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// An optional minus, digits and, when pointRequired, a '.' followed by digits; nothing else.
bool IsPlainDecimal(std::string_view text, bool pointRequired)
{
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-')
        ++i;
    const std::size_t intStart = i;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    // At least one digit is required on each side of the point: ".5" and "5." are refused, as are
    // a plus sign and an exponent.
    if (i == intStart)
        return false;
    if (i == text.size())
        return !pointRequired;
    if (text[i] != '.')
        return false;
    const std::size_t fracStart = ++i;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    return i > fracStart && i == text.size();
}

// The value of a plain decimal text of at most 15 digits, worked out without the general
// reader: the digits as an integer (exact in a double) divided by a power of ten gives the
// correctly rounded value, as the general reader would. Nothing for any other text.
std::optional<double> PlainDecimalValue(std::string_view text)
{
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10,
                                         1e11, 1e12, 1e13, 1e14, 1e15};
    if (!IsPlainDecimal(text, false))
        return std::nullopt;
    // front() needs a non-empty text, which IsPlainDecimal has just ensured.
    const bool negative = text.front() == '-';
    int64_t digits = 0;
    int count = 0;
    int fraction = -1;  // digits after the point, -1 before it
    for (char c : text.substr(negative ? 1 : 0)) {
        if (c == '.') {
            fraction = 0;
            continue;
        }
        // Leading zeros count as digits too. The limit keeps the integer below 2^53, so its
        // conversion to double is exact, and keeps fraction inside kPowers.
        if (++count > 15)
            return std::nullopt;
        digits = digits * 10 + (c - '0');
        if (fraction >= 0)
            ++fraction;
    }
    // "-12.50" gives digits 1250 and fraction 2, so 1250 / 100 = 12.5, then the sign. Both
    // operands are exact, which leaves a single rounding in the division.
    const double value = static_cast<double>(digits) / kPowers[fraction < 0 ? 0 : fraction];
    return negative ? -value : value;
}

// The cell's number by the lax rule, nothing when it holds none.
std::optional<double> CellValue(std::string_view text)
{
    if (std::optional<double> plain = PlainDecimalValue(text))
        return plain;
    return platform::ParseDoubleLeading(text);
}

// The unit brings its own leading point and the description its own tab, because CurveLine adds
// neither.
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

// Upper and lower are switched together, as are left and right. The depth columns fall to the
// default, since DEPT is written separately.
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
    // 0 selects measured depth and any other value vertical depth. LasProposedName and the DEPT
    // line make the same test and have to change with it.
    return settings.yAxis == 0 ? LasColumn::MeasuredDepth : LasColumn::VerticalDepth;
}

// Calls each(row, depth field) for every row whose depth cell holds a number, in table order,
// until each returns false; false then.
template <class Each>
bool ForEachDepthRow(const LasSettings& settings, const LasTable& table, Each&& each)
{
    const LasColumn column = DepthColumn(settings);
    std::string cell;
    for (std::size_t row = 0; row < table.rows; ++row) {
        table.cell(row, column, cell);
        std::optional<std::string> field = LasDepthField(cell);
        // A row without a depth is skipped and does not end the walk. The field is passed as an
        // lvalue that each may move from, as ScanLasDepths does.
        if (field && !each(row, *field))
            return false;
    }
    return true;
}

// "%-19s%-13s%-24s%s", the value padded by its code-page-936 bytes. The value is known to be
// encodable (LasHeaderEncodable).
std::string WellLine(const char* mnemonic, const char* unit, std::string_view value, const char* description)
{
    // The format pads by bytes, and a Chinese character takes 2 bytes in GBK but 3 in UTF-8. Four
    // of them get 16 blanks here, where UTF-8 would give 12 and shift the description.
    // LasHeaderText has already blanked any NUL, so c_str() is not cut short.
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
    // A depth that already has a decimal point is copied as typed, keeping its digits: "1234.5"
    // stays, while "1234" becomes "1234.00".
    if (IsPlainDecimal(cell, true))
        return std::string(cell);
    const std::optional<double> number = platform::ParseDoubleLeading(cell);
    if (!number)
        return std::nullopt;
    return platform::FormatC("%0.2f", *number);
}

std::string LasValueField(std::string_view cell)
{
    const std::optional<double> plain = PlainDecimalValue(cell);
    const std::optional<double> number = plain ? plain : platform::ParseDoubleLeading(cell);
    // The null test comes before the choice of text, so a small reading is dropped however it is
    // written.
    if (!number || std::fabs(*number) < kNullBelow)
        return kLasNull;
    // A plain number is kept as typed when it fits: "45.678" stays, but the 12 characters of
    // "45.123456789" become "45.12". If two decimals are still too long, as for "1234567890.12",
    // the null value stands in.
    if (plain && cell.size() <= kValueMaxChars)
        return std::string(cell);
    std::string formatted = platform::FormatC("%0.2f", *number);
    return formatted.size() <= kValueMaxChars ? formatted : std::string(kLasNull);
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
    // A slash would be read as a directory separator in a file name, so "A/1" becomes "A_1".
    for (char& c : name)
        if (c == '/')
            c = '_';
    name += platform::FormatDateTime(date, "_%Y%m%d");
    name += yAxis == 0 ? "_MD" : "_TVD";
    return name;
}

bool LasHeaderEncodable(const LasSettings& settings)
{
    // Tests the same cleaned text that WellLine converts. WellLine ignores the lossless flag, so
    // this is where a character without a GBK form is noticed.
    for (const std::string* text :
         {&settings.company, &settings.well, &settings.field, &settings.location, &settings.country})
        if (!platform::Utf8ToGbk(LasHeaderText(*text)).lossless)
            return false;
    return true;
}

std::optional<LasDepthRange> ScanLasDepths(const LasSettings& settings, const LasTable& table)
{
    const double interval = platform::ParseDoubleLax(settings.interval);
    // An interval of 0 or less is never regular and gives step "0.0000".
    bool regular = interval > 0.0;
    LasDepthRange range;
    double previous = 0.0;
    ForEachDepthRow(settings, table, [&](std::size_t, std::string& field) {
        // The depth a reader takes from the field as written.
        const double depth = CellValue(field).value_or(0.0);
        // The first row has no previous depth to compare with. At interval 0.1, depths 100.00,
        // 100.10, 100.20 keep step "0.1000"; a following 100.40 differs by 0.2 and makes it
        // "0.0000" for good. The difference is signed, so decreasing depths are irregular as well.
        if (range.rows == 0)
            range.start = field;
        else if (regular && std::fabs((depth - previous) - interval) > kStepTolerance)
            regular = false;
        previous = depth;
        // The move empties field, so it has to come after the depth is read and start is copied.
        range.stop = std::move(field);
        ++range.rows;
        return true;
    });
    if (range.rows == 0)
        return std::nullopt;
    range.step = regular ? platform::FormatC("%0.4f", interval) : std::string("0.0000");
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
        if (!sink(line))
            return false;

    // Remembers the columns in the order their curve lines are written, so the values of each data
    // line follow the same order.
    std::array<LasColumn, kCurves.size()> present{};
    std::size_t presentCount = 0;
    for (const Curve& curve : kCurves) {
        if (!CurvePresent(settings, curve.column))
            continue;
        present[presentCount++] = curve.column;
        // DEPT is curve 1 and presentCount is already raised, so the first present curve gets 2.
        // With only highLow set, GITIMG1 is 2 and GITIMG3 is 3.
        if (!sink(CurveLine(curve.mnemonic, curve.unit, static_cast<int>(presentCount + 1), curve.description)))
            return false;
    }
    if (!sink("~A"))
        return false;

    std::string cell;
    std::string line;
    return ForEachDepthRow(settings, table, [&](std::size_t row, const std::string& depth) {
        line = depth;
        for (std::size_t i = 0; i < presentCount; ++i) {
            table.cell(row, present[i], cell);
            const std::string value = LasValueField(cell);
            // "45.6" gets 8 blanks in front, making 12 characters. LasValueField limits its own
            // texts to 11, so neighbouring values never touch.
            line.append(kValueWidth - value.size(), ' ');
            line += value;
        }
        return sink(line);
    });
}

}  // namespace curves
