/*
 * Turns survey values and data blocks into the labelled text lines that the dialog converts to
 * WITS records. HandOffText keeps the text between messages: a depth or a data block replaces it,
 * an inclination or azimuth adds a line, and a code outside the table empties it. The builders
 * return an empty string for a non-finite number, which the methods report as Refused with the
 * stored text unchanged. The clock is read when a depth or block is handled, so lines added later
 * carry no stamp of their own.
 */
#include "wits/value_hand_off.h"

#include "platform/byte_io.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>

namespace wits {

namespace {

// Field offsets in the gamma record (48 bytes) and the resistivity record (252 bytes).
constexpr std::size_t kGamma = 0;
constexpr std::size_t kUpGamma = 4;
constexpr std::size_t kDownGamma = 8;
constexpr std::size_t kLeftGamma = 12;
constexpr std::size_t kRightGamma = 16;
constexpr std::size_t kGammaDepth = 20;
// These offsets overlap the gamma ones because both layouts are read from the same kind of block;
// the table row chosen by the code decides which applies.
constexpr std::size_t kRs = 0;
constexpr std::size_t kRm = 20;
constexpr std::size_t kRd = 40;
constexpr std::size_t kRdu = 44;
constexpr std::size_t kRdd = 48;
constexpr std::size_t kRdl = 52;
constexpr std::size_t kRdr = 56;
constexpr std::size_t kResDepth = 220;

// Keep the row count equal to kWitsCodeCount: extra rows do not compile, but missing ones would
// leave zeroed entries that match code 0.
constexpr std::array<WitsCodeEntry, kWitsCodeCount> kCodes = {{
    {50, u"08", u"伽马深度:", u"自然伽马:", kGammaDepth, kGamma},
    {51, u"08", u"伽马深度:", u"上伽马:", kGammaDepth, kUpGamma},
    {52, u"08", u"伽马深度:", u"下伽马:", kGammaDepth, kDownGamma},
    {53, u"08", u"伽马深度:", u"左伽马:", kGammaDepth, kLeftGamma},
    {54, u"08", u"伽马深度:", u"右伽马:", kGammaDepth, kRightGamma},
    {194, u"56", u"aB伽马深度:", u"aB平均伽马:", kGammaDepth, kGamma},
    {198, u"56", u"aB伽马深度:", u"aB上伽马:", kGammaDepth, kUpGamma},
    {199, u"56", u"aB伽马深度:", u"aB下伽马:", kGammaDepth, kDownGamma},
    {200, u"56", u"aB伽马深度:", u"aB左伽马:", kGammaDepth, kLeftGamma},
    {201, u"56", u"aB伽马深度:", u"aB右伽马:", kGammaDepth, kRightGamma},
    {208, u"08", u"伽马深度:", u"自然伽马:", kGammaDepth, kGamma},
    {209, u"64", u"GIT深度:", u"AGR_GR_U:", kGammaDepth, kUpGamma},
    {210, u"64", u"GIT深度:", u"AGR_GR_R:", kGammaDepth, kRightGamma},
    {211, u"64", u"GIT深度:", u"AGR_GR_D:", kGammaDepth, kDownGamma},
    {212, u"64", u"GIT深度:", u"AGR_GR_L:", kGammaDepth, kLeftGamma},
    {213, u"63", u"RS深度:", u"RS_RT:", kResDepth, kRs},
    {218, u"62", u"RM深度:", u"RM_RT:", kResDepth, kRm},
    {223, u"62", u"RD深度:", u"RD_RT:", kResDepth, kRd},
    {224, u"62", u"RDU深度:", u"RDU_RT:", kResDepth, kRdu},
    {225, u"62", u"RDD深度:", u"RDD_RT:", kResDepth, kRdd},
    {226, u"62", u"RDL深度:", u"RDL_RT:", kResDepth, kRdl},
    {227, u"62", u"RDR深度:", u"RDR_RT:", kResDepth, kRdr},
}};

// The two depth fields have the highest offsets of their layouts, so checking them covers the
// other fields: 220 + 4 = 224 bytes, within 252.
static_assert(kResDepth + 4 <= kWitsBlockSize && kGammaDepth + 4 <= kWitsBlockSize);

// The value widened to double, in the C locale whatever the process locale is.
std::u16string Number(const char* format, float value)
{
    return platform::Utf8ToUtf16(platform::FormatC(format, static_cast<double>(value)));
}

// The closing line break lets SurveyValue append the next line to the stored text directly.
std::u16string Line(std::u16string_view nameWithColon, std::u16string_view value)
{
    std::u16string line(nameWithColon);
    line += value;
    line += u"\r\n";
    return line;
}

}  // namespace

LocalDateTime SystemLocalTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // The C library counts years from 1900 and months from 0, hence the two corrections.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

WitsStamp FormatWitsStamp(const LocalDateTime& when)
{
    // The remainder keeps the sign of the year, so 100 is added before reducing again: 2024 gives
    // 24, and -1 gives 99 rather than a minus sign in the stamp.
    const int yy = ((when.year % 100) + 100) % 100;
    return {platform::Utf8ToUtf16(platform::FormatC("%02d%02d%02d", yy, when.month, when.day)),
            platform::Utf8ToUtf16(
                platform::FormatC("%02d%02d%02d", when.hour, when.minute, when.second))};
}

const WitsCodeEntry* FindWitsCode(uint32_t code)
{
    const auto it = std::find_if(kCodes.begin(), kCodes.end(),
                                 [code](const WitsCodeEntry& e) { return e.code == code; });
    // The pointer refers to the constant table, so it stays valid for the whole run and the caller
    // must not free it.
    return it == kCodes.end() ? nullptr : &*it;
}

std::u16string SurveyDepthText(const WitsStamp& stamp, float depth)
{
    if (!std::isfinite(depth))
        return {};
    // For a depth of 1234.5 the last line reads "测斜深度:1234.50".
    return Line(u"07日期:", stamp.date) + Line(u"07时间:", stamp.time) +
           Line(u"测斜深度:", Number("%0.2f", depth));
}

std::u16string InclinationLine(float inclination)
{
    if (!std::isfinite(inclination))
        return {};
    return Line(u"井斜:", Number("%0.2f", inclination));
}

std::u16string AzimuthLine(float azimuth)
{
    if (!std::isfinite(azimuth))
        return {};
    return Line(u"方位:", Number("%0.1f", azimuth));
}

std::u16string CopyDataText(const WitsCodeEntry& entry, std::span<const uint8_t> block,
                            const WitsStamp& stamp)
{
    // Fields beyond a short block read as 0.0, which is finite and so still makes a text: with 8
    // bytes under code 51 the value comes from the block and the depth prints as 0.00.
    std::array<uint8_t, kWitsBlockSize> copy{};
    std::copy_n(block.begin(), std::min(block.size(), copy.size()), copy.begin());
    const float depth = platform::LoadF32(copy.data() + entry.depthOffset);
    const float value = platform::LoadF32(copy.data() + entry.valueOffset);
    if (!std::isfinite(depth) || !std::isfinite(value))
        return {};

    // The record number goes before the date and time names alone: code 209 gives "64日期:",
    // "64时间:", "GIT深度:" and "AGR_GR_U:".
    std::u16string record(entry.record);
    return Line(record + u"日期:", stamp.date) + Line(record + u"时间:", stamp.time) +
           Line(entry.depthName, Number("%0.2f", depth)) +
           Line(entry.valueName, Number("%0.1f", value));
}

HandOffText::HandOffText(WitsClock clock) : m_clock(std::move(clock))
{
    // Calling an empty std::function throws, so an empty clock is replaced by the system one.
    if (!m_clock)
        m_clock = SystemLocalTime;
}

HandOffResult HandOffText::SurveyValue(int32_t item, float value)
{
    // The action starts as Refused, so the early returns below need not set it.
    HandOffResult result;
    switch (item) {
    case kSurveyDepthItem: {
        std::u16string text = SurveyDepthText(FormatWitsStamp(m_clock()), value);
        if (text.empty())
            return result;
        m_text = std::move(text);
        result.action = HandOffAction::Start;
        break;
    }
    case kInclinationItem:
    case kAzimuthItem: {
        const std::u16string line =
            item == kInclinationItem ? InclinationLine(value) : AzimuthLine(value);
        if (line.empty())
            return result;
        // Items 15, 16 and 17 in turn build five lines. Item 16 already converts the first four,
        // and item 17 converts all five.
        m_text += line;
        result.action = HandOffAction::Convert;
        result.surveyMark = true;
        break;
    }
    default:
        result.action = HandOffAction::UnknownItem;
        return result;
    }
    result.text = m_text;
    return result;
}

HandOffResult HandOffText::CopyData(uint32_t code, std::span<const uint8_t> block)
{
    HandOffResult result;
    // The link refuses longer payloads too; taking the first 252 bytes would hide a fault.
    if (block.size() > kWitsBlockSize)
        return result;
    const WitsCodeEntry* entry = FindWitsCode(code);
    if (!entry) {
        // Emptied together with the dialog's receive text, so a following inclination starts from
        // nothing instead of joining an older record.
        m_text.clear();
        result.action = HandOffAction::Ignored;
        return result;
    }
    std::u16string text = CopyDataText(*entry, block, FormatWitsStamp(m_clock()));
    if (text.empty())
        return result;
    // Stored only once the text is known to be usable, so a refused block leaves the previous one
    // in place.
    m_text = std::move(text);
    result.action = HandOffAction::Convert;
    result.text = m_text;
    return result;
}

// The dialog calls this when it clears the receive box; otherwise the next inclination or azimuth
// would bring the old lines back.
void HandOffText::Clear()
{
    m_text.clear();
}

}  // namespace wits
