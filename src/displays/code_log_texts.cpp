/*
 * Formats decode records for three outputs: the cells of a list row, the workbook row made from
 * those cells, and a fixed-layout GBK text line. The parameter code drives it all: range tests and
 * one lookup sort a code into LWD gamma, LWD single-channel, LWD multi-channel or plain, and the
 * value and precision texts must sort it the same way to describe the same data. LWD codes are
 * computed from the raw symbols through the converter, other codes from the record's stored value
 * and resolution. The text export always prints the stored value and resolution, for LWD codes
 * too. Edited cell text comes back through a separate strict number reader.
 */
#include "displays/code_log_texts.h"

#include "core/survey/parameter_codes.h"
#include "platform/ole_datetime.h"
#include "platform/text.h"
#include "shared/typed_number.h"
#include "shared/utilities.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace displays::code_log {

namespace {

// Each name table is indexed by the code minus the first code of its range, so the entries must
// stay in code order without gaps. Inserting a name in the middle shifts every later code to the
// wrong name.
constexpr std::array<const char*, 9> kSurveyNames = {"井斜", "方位", "工具面", "重力工具面", "磁性工具面",
                                                     "地磁倾角", "探管温度", "电池电压", "参考值"};  // 16..24
constexpr std::array<const char*, 14> kSensorNames = {"Gx", "Gy", "Gz", "Mx", "My", "Mz", "GT",
                                                      "MT", "gx", "gy", "gz", "mx", "my", "mz"};  // 25..38
constexpr std::array<const char*, 3> kGammaNames = {"GAMMA", "上GAMMA", "下GAMMA"};  // 50..52
// These names are more than display text: ValueText also passes them to the converter as channel
// names for the single-channel codes, so rewording one changes which channel is asked for.
constexpr std::array<const char*, 30> kLwdNames = {
    "AGR_GRA", "AGR_GR_U", "AGR_GR_R", "AGR_GR_D", "AGR_GR_L",                          // 208..212
    "RS_RT",   "RSU_RT",   "RSD_RT",   "RSL_RT",   "RSR_RT",   "RM_RT", "RMU_RT",       // 213..219
    "RMD_RT",  "RML_RT",   "RMR_RT",   "RD_RT",    "RDU_RT",   "RDD_RT", "RDL_RT",      // 220..226
    "RDR_RT",  "R_RT",     "AR_RT",    "RIMAG_RT", "ST_RT",                             // 227..231
    "GA_RT",   "GU_RT",    "GD_RT",    "GL_RT",    "GR_RT",    "GIMAG_RT"};             // 232..237

// Codes with several channels in their raw symbols.
struct MultiChannelText {
    // The label opens both the value and the precision text. Loops must stop at channels, not at
    // the array's size: with 7 channels the eighth name is a null pointer.
    const char* label;
    std::size_t channels;
    std::array<const char*, 8> names;  // one CalVAR channel per channel
};

// Null means that the code is not multi-channel, which callers use as the test itself. The entries
// are function-local statics, so the returned pointer stays valid for the whole run.
const MultiChannelText* MultiChannelOf(uint8_t code)
{
    static const MultiChannelText kR{"1~7:", 7, {"R1_RT", "R2_RT", "R3_RT", "R4_RT", "R5_RT", "R6_RT", "R7_RT"}};
    static const MultiChannelText kAr{
        "1~7:", 7, {"AR1_RT", "AR2_RT", "AR3_RT", "AR4_RT", "AR5_RT", "AR6_RT", "AR7_RT"}};
    static const MultiChannelText kRimag{"1~8:", 8, {"RIMAG_4_RT", "RIMAG_4_RT", "RIMAG_4_RT", "RIMAG_4_RT",
                                                     "RIMAG_4_RT", "RIMAG_4_RT", "RIMAG_4_RT", "RIMAG_4_RT"}};
    static const MultiChannelText kGimag{"1~8:", 8, {"GIMAG_RT", "GIMAG_RT", "GIMAG_RT", "GIMAG_RT", "GIMAG_RT",
                                                     "GIMAG_RT", "GIMAG_RT", "GIMAG_RT"}};
    switch (code) {
    case param_code::kLwdResNormal: return &kR;
    case param_code::kLwdResBoundary: return &kAr;
    case param_code::kLwdResImage: return &kRimag;
    case param_code::kLwdGammaImage: return &kGimag;
    default: return nullptr;
    }
}

bool IsLwdGamma(uint8_t code)
{
    return code >= param_code::kLwdGammaAverage && code <= param_code::kLwdGammaLeft;
}

// Codes between the two ranges are not single-channel. They go on to MultiChannelOf or end up
// showing the stored value.
bool IsLwdSingle(uint8_t code)
{
    using namespace param_code;
    return (code >= kLwdResShallow && code <= kLwdResDeepRight) ||
           (code >= kLwdResGammaAverage && code <= kLwdResGammaRight);
}

// The CalVAR channel of codes 208..212.
const char* LwdGammaChannel(uint8_t code)
{
    // The average and the up sector share one channel. The default answers for the one gamma code
    // left over, which is right only because callers test IsLwdGamma first.
    switch (code) {
    case param_code::kLwdGammaAverage:
    case param_code::kLwdGammaUp: return "AGR_GR1";
    case param_code::kLwdGammaRight: return "AGR_GR2";
    case param_code::kLwdGammaDown: return "AGR_GR3";
    default: return "AGR_GR4";
    }
}

// The precision column: the survey depth for an inclination that carries it in its resolution
// (anything above 1.0), otherwise ± half the resolution.
std::string ResolutionText(const _uPulseCode& record)
{
    // An inclination with resolution 1250.5 shows "1250.50", while one with 0.2 shows "±0.100".
    // Exactly 1.0 still counts as a resolution and shows "±0.500".
    if (record.code == param_code::kInclination && record.resolution > 1.0f)
        return platform::FormatC("%.2f", static_cast<double>(record.resolution));
    return platform::FormatC("±%0.3f", static_cast<double>(record.resolution / 2));
}

}  // namespace

const char* GetParamName(uint8_t code)
{
    using namespace param_code;
    // Each range must be exactly as long as its table. Widening a range without adding names would
    // read past the end of the array.
    if (code >= kInclination && code <= kReferenceValue)
        return kSurveyNames[code - kInclination];
    if (code >= kGravityX && code <= kSecondMagneticZ)
        return kSensorNames[code - kGravityX];
    if (code >= kGammaTotal && code <= kGammaDown)
        return kGammaNames[code - kGammaTotal];
    if (code >= kLwdGammaAverage && code <= kLwdGammaImage)
        return kLwdNames[code - kLwdGammaAverage];
    return "";
}

int RawByte(const _uPulseCode& record, std::size_t k)
{
    // Symbols 3 and 10 give 0x3A, or 58. With symbols 1 and 16 the OR gives 16 where a sum would
    // give 32. Channel k reads raw[2k + 1], so k must stay below half the number of raw symbols.
    return (int{record.raw[2 * k]} << 4) | int{record.raw[2 * k + 1]};
}

std::string IndexText(std::size_t row)
{
    return platform::FormatC("%4d", static_cast<int>(row));
}

std::string ValueText(const _uPulseCode& record, const LwdConverter& convert)
{
    const uint8_t code = record.code;
    if (code == param_code::kGravityTotal || code == param_code::kMagneticTotal)
        return platform::FormatC("%0.4f", static_cast<double>(record.value));
    // Gamma bytes go through BcdToInt before the conversion, whereas the single-channel and
    // multi-channel codes below pass the byte as it is.
    if (IsLwdGamma(code))
        return platform::FormatC("%.2f", ConvertLwd(convert, BcdToInt(RawByte(record)), LwdGammaChannel(code)));
    if (IsLwdSingle(code))
        return platform::FormatC("%.2f", ConvertLwd(convert, RawByte(record), GetParamName(code)));
    if (const MultiChannelText* multi = MultiChannelOf(code)) {
        std::string text = multi->label;
        // Every channel adds a blank, two decimals and a bar, so the text runs like "1~7: 2.50 |
        // 3.10 | ..." and ends with a bar.
        for (std::size_t k = 0; k < multi->channels; ++k)
            text += platform::FormatC(" %.2f |", ConvertLwd(convert, RawByte(record, k), multi->names[k]));
        return text;
    }
    return platform::FormatC("%0.2f", static_cast<double>(record.value));
}

std::string PrecisionText(const _uPulseCode& record)
{
    const uint8_t code = record.code;
    // A single byte is shown as bare hex without padding, so 0x0A reads "A". In the multi-channel
    // form below, each byte has two digits and only the first carries "0x".
    if (IsLwdGamma(code) || IsLwdSingle(code))
        return platform::FormatC("%X", RawByte(record));
    if (const MultiChannelText* multi = MultiChannelOf(code)) {
        std::string text = multi->label;
        text += platform::FormatC("0x%02X ", RawByte(record, 0));
        for (std::size_t k = 1; k < multi->channels; ++k)
            text += platform::FormatC("%02X ", RawByte(record, k));
        return text;
    }
    return ResolutionText(record);
}

std::string TimeText(const _uPulseCode& record)
{
    return platform::FormatDateTime(record.time, kTimeFormat);
}

std::string TypeText(const _uPulseCode& record)
{
    return record.IsSurvey() ? kSurveyText : "";
}

RowTexts BuildRowTexts(std::size_t row, const _uPulseCode& record, const LwdConverter& convert)
{
    // The order here must follow the column constants, because ExcelRow picks cells by those
    // indexes.
    return {IndexText(row),          GetParamName(record.code), ValueText(record, convert),
            PrecisionText(record),   TimeText(record),          TypeText(record)};
}

std::vector<std::string> ExcelColumns()
{
    std::vector<std::string> columns;
    for (const char* heading : kHeadings)
        columns.push_back(std::string(heading) + " Text");
    return columns;
}

std::vector<std::string> ExcelRow(const RowTexts& shown)
{
    std::vector<std::string> row(shown.begin(), shown.end());
    // A code without a name has an empty name text, so its workbook cell becomes "0". The time
    // column lies outside this range and stays empty if it is empty.
    for (int c = kIndexColumn; c <= kPrecisionColumn; ++c)
        if (row[static_cast<std::size_t>(c)].empty())
            row[static_cast<std::size_t>(c)].assign(1, '0');
    // Not = "..." into the empty cells: GCC 12 warns (-Wrestrict) of an overlap that cannot be.
    if (row[kTypeColumn].empty())
        row[kTypeColumn] = std::string("n/a");
    return row;
}

std::string TextExportLine(const _uPulseCode& record)
{
    // The names are all in GBK, so the conversion never loses a character.
    std::string line = platform::Utf8ToGbk(GetParamName(record.code)).bytes;
    // The width is counted in GBK bytes, so the conversion has to come first: "井斜" is 4 bytes and
    // gets 12 blanks. The test also keeps the unsigned subtraction from wrapping, and a longer
    // name is not cut.
    if (line.size() < 16)
        line.append(16 - line.size(), ' ');
    line += platform::FormatC("%-10.3f", static_cast<double>(record.value));
    // The sign is not ASCII, so this piece needs converting. The time text below is appended
    // unconverted because its format holds only numeric fields and ASCII marks, which have the
    // same bytes in GBK.
    line += platform::Utf8ToGbk(platform::FormatC("±%-10.4f", static_cast<double>(record.resolution / 2))).bytes;
    line += TimeText(record);
    if (record.IsSurvey())
        line += platform::Utf8ToGbk(std::string("    ") + kSurveyText).bytes;
    line += "\r\n";
    return line;
}

std::string TextExport(const uint8_t* bytes, std::size_t size)
{
    std::string text;
    // Testing the end of the record before reading keeps Read inside the buffer. With 44-byte
    // records, 100 bytes give records at 0 and 44, and the last 12 bytes are dropped.
    for (std::size_t offset = 0; offset + _uPulseCode::kSize <= size; offset += _uPulseCode::kSize)
        text += TextExportLine(_uPulseCode::Read(bytes + offset));
    return text;
}

std::optional<float> EditedNumber(std::string_view text)
{
    const TypedNumber typed = ReadTypedNumber(text, kFloatRange);
    if (!typed)
        return std::nullopt;
    // The range check has to come before this cast, since converting a double beyond float's range
    // is undefined. Underflow is caught afterwards: "1e-50" is nonzero as a double but 0 as a
    // float and is refused, while a typed "0" passes.
    const auto number = static_cast<float>(typed.value);
    // The cell keeps the typed text: a number too small for a float would show what was not written.
    if (number == 0.0f && typed.value != 0.0)
        return std::nullopt;
    return number;
}

}  // namespace displays::code_log
