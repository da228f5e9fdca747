/*
 * Turns the gamma print settings into a fixed list of text lines and back, and holds the ranges
 * and scales that may be chosen. Writing runs through PrintSettingsLines and reading through
 * ApplyPrintSettingsLines; both walk the same ordered list of pointers into the record, so a text
 * is read back into the member it was written from. The first four lines are numbers and are
 * handled apart from the texts. Reading accepts a range or scale that is not among the choices, so
 * ValidateRangeAndScale has to be called afterwards to replace it.
 */
#include "curves/printing/print_settings_file.h"

#include "platform/text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace curves {

namespace {

// The integer part of a line, 0 when it does not fit.
int32_t AxisOf(double value)
{
    // The negated test also catches NaN, which fails every comparison. The bound is 2 to the power
    // 31, beyond which the cast would be undefined: 2147483647.9 is cut to 2147483647, while
    // 2147483648.0 gives 0.
    if (!(std::fabs(value) < 2147483648.0))
        return 0;
    return static_cast<int32_t>(value);
}

float FloatOf(double value)
{
    // A double beyond the float range must not be cast, so such a value, an infinity or NaN
    // becomes 0.
    return std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max()) ? static_cast<float>(value)
                                                                                        : 0.0f;
}

// One body serves the writable and the const record, so the two orders cannot drift apart. The
// order here is the file format: moving an entry makes existing files load into the wrong members.
template <class Record, class Pointer>
std::array<Pointer, kPrintTextCount> TextsInFileOrder(Record& s)
{
    std::array<Pointer, kPrintTextCount> texts{};
    std::size_t n = 0;
    for (Pointer p : {&s.company, &s.well, &s.field, &s.location, &s.rig, &s.country, &s.refCoordinates,
                      &s.geoCoordinates, &s.surfaceCoordinates, &s.backgroundCoordinates, &s.toRotaryTable,
                      &s.groundLevel, &s.geologist, &s.mwdLwd, &s.depthLogged, &s.scaleText, &s.holeT, &s.gr, &s.mw,
                      &s.pv, &s.lostW, &s.spudDate})
        texts[n++] = p;
    // The counts must add up to kPrintTextCount: 22 single texts, 18 for the hole rows, 18 for the
    // casing rows and the last 2 make 60. A text added here needs that constant and
    // kPrintSettingsLines raised with it, since n is not checked against the array size.
    for (std::size_t row = 0; row < GammaPrintSettingsRecord::kRows; ++row)
        for (Pointer p : {&s.holeSize[row], &s.holeFrom[row], &s.holeTo[row]})
            texts[n++] = p;
    for (std::size_t row = 0; row < GammaPrintSettingsRecord::kRows; ++row)
        for (Pointer p : {&s.casingSize[row], &s.casingFrom[row], &s.casingTo[row]})
            texts[n++] = p;
    texts[n++] = &s.probeNumber;
    texts[n++] = &s.interval;
    return texts;
}

constexpr char kDefaultInterval[] = "0.1000";

}  // namespace

std::array<std::string*, kPrintTextCount> PrintTextsInFileOrder(GammaPrintSettingsRecord& settings)
{
    return TextsInFileOrder<GammaPrintSettingsRecord, std::string*>(settings);
}

std::array<const std::string*, kPrintTextCount> PrintTextsInFileOrder(const GammaPrintSettingsRecord& settings)
{
    return TextsInFileOrder<const GammaPrintSettingsRecord, const std::string*>(settings);
}

std::vector<std::string> PrintSettingsLines(const GammaPrintSettingsRecord& settings)
{
    std::vector<std::string> lines;
    lines.reserve(kPrintSettingsLines);
    // Range, X axis, scale and Y axis alternate, and ApplyPrintSettingsLines relies on these
    // positions 0 to 3. Range 300, X axis 0, scale 500 and Y axis 1 give "300", "0", "500", "1".
    lines.push_back(platform::FormatC("%0.0f", static_cast<double>(settings.range)));
    lines.push_back(platform::FormatC("%X", settings.xAxis));
    lines.push_back(platform::FormatC("%0.0f", static_cast<double>(settings.scale)));
    lines.push_back(platform::FormatC("%X", settings.yAxis));
    for (const std::string* text : PrintTextsInFileOrder(settings))
        lines.push_back(*text);
    return lines;
}

void ApplyPrintSettingsLines(const std::vector<std::string>& lines, GammaPrintSettingsRecord& settings)
{
    const auto line = [&lines](std::size_t i) -> const std::string* { return i < lines.size() ? &lines[i] : nullptr; };
    // No value means that the line is missing or empty; the caller then leaves the member as it
    // was, so the record should hold usable numbers beforehand.
    const auto number = [&](std::size_t i) -> std::optional<double> {
        const std::string* text = line(i);
        if (!text || text->empty())
            return std::nullopt;
        return platform::ParseDoubleLax(*text);
    };
    if (const auto v = number(0))
        settings.range = FloatOf(*v);
    if (const auto v = number(1))
        settings.xAxis = AxisOf(*v);
    if (const auto v = number(2))
        settings.scale = FloatOf(*v);
    if (const auto v = number(3))
        settings.yAxis = AxisOf(*v);
    const auto texts = PrintTextsInFileOrder(settings);
    for (std::size_t t = 0; t < kPrintTextCount; ++t) {
        // The texts follow the four numbers: t = 0 reads index 4, the company, and t = 59 reads
        // index 63, the interval.
        const std::string* text = line(4 + t);
        *texts[t] = text ? *text : std::string();
    }
    // Has to follow the loop, which has just overwritten the interval, possibly with an empty
    // text.
    if (settings.interval.empty())
        settings.interval = kDefaultInterval;
}

bool ReadPrintSettings(const std::filesystem::path& path, GammaPrintSettingsRecord& settings)
{
    LineReadLimits limits;
    limits.maxLines = kPrintSettingsLines;
    const auto lines = ReadGbkLines(path, limits);
    if (!lines)
        return false;
    ApplyPrintSettingsLines(*lines, settings);
    return true;
}

LineWriteResult WritePrintSettings(const std::filesystem::path& path, const GammaPrintSettingsRecord& settings,
                                   std::string* error)
{
    return WriteGbkLines(path, PrintSettingsLines(settings), error);
}

std::string DepthLoggedText(const std::string& firstMd, const std::string& lastMd)
{
    return firstMd + "m To " + lastMd + "m";
}

const std::array<float, 6>& PrintRanges()
{
    static constexpr std::array<float, 6> kRanges = {100.0f, 150.0f, 300.0f, 500.0f, 800.0f, 1000.0f};
    return kRanges;
}

const std::array<float, 3>& PrintScales()
{
    static constexpr std::array<float, 3> kScales = {100.0f, 200.0f, 500.0f};
    return kScales;
}

int PrintRangeIndex(float range)
{
    // Exact comparison works because whole numbers of this size have an exact float form: 300 is
    // found at index 2, while 300.5 or NaN gives -1.
    const auto& ranges = PrintRanges();
    const auto it = std::find(ranges.begin(), ranges.end(), range);
    return it == ranges.end() ? -1 : static_cast<int>(it - ranges.begin());
}

int PrintScaleIndex(float scale)
{
    const auto& scales = PrintScales();
    const auto it = std::find(scales.begin(), scales.end(), scale);
    return it == scales.end() ? -1 : static_cast<int>(it - scales.begin());
}

// The two values are judged separately: range 250 with scale 200 becomes range 300 and keeps scale
// 200.
void ValidateRangeAndScale(GammaPrintSettingsRecord& settings)
{
    if (PrintRangeIndex(settings.range) < 0)
        settings.range = 300.0f;
    if (PrintScaleIndex(settings.scale) < 0)
        settings.scale = 500.0f;
}

std::string ScaleText(float scale)
{
    return platform::FormatC("1 : %0.0f", static_cast<double>(scale));
}

}  // namespace curves
