/*
 * Checks how one decoded record is turned into text for the dialog's list, the Excel export and
 * the text export, and how typed text is turned back into a float. Record() builds the input, and
 * StandIn() replaces the conversion library, so expected values can be worked out by hand. The
 * code picks the rule: most codes print the value and resolution fields, while the LWD codes
 * combine raw symbols into integers and pass them to the converter with a channel name. The list
 * row, the Excel row and the GBK line each have their own formats, so each is compared literally.
 */
#include "displays/code_log_texts.h"

#include "platform/ole_datetime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace cl = displays::code_log;

// The stand-in LWD library's rule: value * 0.5 + the length of the channel's name.
double StandIn(int value, const char* channel)
{
    // The name's length makes the channel visible in the result: 40 under AGR_GR1 gives 20 + 7 =
    // 27, and 18 under RS_RT gives 9 + 5 = 14.
    return value * 0.5 + static_cast<double>(std::strlen(channel));
}

// 2023-05-06 07:08:09
const platform::OleDateTime kTime{45052.297326388885, platform::OleDateTime::Valid};

// Builds a record with the fixed time above. Symbols not given keep the record's defaults, which
// the expected texts take as zero. The copy is bounded by raw alone, so raw must not be longer
// than the record's own array.
_uPulseCode Record(uint8_t code, float value = 0.f, float resolution = 0.f, std::vector<uint8_t> raw = {},
                   uint8_t flags = 0)
{
    _uPulseCode r;
    r.code = code;
    r.value = value;
    r.resolution = resolution;
    r.flags = flags;
    r.time = kTime;
    for (std::size_t i = 0; i < raw.size(); ++i)
        r.raw[i] = raw[i];
    return r;
}

TEST(CodeLogTexts, NameTableIsTheDialogsOwn)
{
    // The cases sit on the edges of the named ranges 16 to 38, 50 to 52 and 208 to 237, with the
    // neighbours on both sides giving an empty name. Names differ by case alone, as Gx for 25 and
    // gx for 33, so a comparison that ignores case would hide a mix-up.
    const std::vector<std::pair<int, std::string>> cases = {
        {0, ""},          {15, ""},         {16, "井斜"},      {19, "重力工具面"}, {24, "参考值"},
        {25, "Gx"},       {31, "GT"},       {32, "MT"},        {33, "gx"},        {38, "mz"},
        {39, ""},         {49, ""},         {50, "GAMMA"},     {51, "上GAMMA"},    {52, "下GAMMA"},
        {53, ""},         {54, ""},         {207, ""},         {208, "AGR_GRA"},  {212, "AGR_GR_L"},
        {213, "RS_RT"},   {222, "RMR_RT"},  {227, "RDR_RT"},   {228, "R_RT"},     {229, "AR_RT"},
        {230, "RIMAG_RT"}, {231, "ST_RT"},  {232, "GA_RT"},    {236, "GR_RT"},    {237, "GIMAG_RT"},
        {238, ""},        {255, ""},
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(cl::GetParamName(static_cast<uint8_t>(code)), name) << "code " << code;
}

// Value and precision texts by rule, over a stand-in converter.
TEST(CodeLogTexts, ValueAndPrecisionByRule)
{
    struct Case {
        const char* what;
        _uPulseCode record;
        std::string value;
        std::string precision;
    };
    // Plain precision is half the resolution with three decimals. Code 16 differs when its
    // resolution is not 1.0: the field is then a depth, shown whole, so 1.5 gives 1.50 while code
    // 17 gives ±0.750. LWD symbols join as first << 4 | second, so {3, 10} is 0x3A; codes 208 to
    // 212 instead count tens and units, 3 * 10 + 10 = 40. A symbol of 16 spills into its
    // neighbour: {1, 16} gives 16 | 16 = 16, and {16, 1} gives 257, or 0x101.
    const std::vector<Case> cases = {
        {"inclination, resolution 1.0: half of it", Record(16, 90.0f, 1.0f), "90.00", "±0.500"},
        {"inclination carrying a survey depth", Record(16, 45.5f, 1.5f), "45.50", "1.50"},
        {"depth of exactly 1.0 is a resolution", Record(16, 3.f, 1.0f), "3.00", "±0.500"},
        {"azimuth never carries a depth", Record(17, 12.f, 1.5f), "12.00", "±0.750"},
        {"GT four decimals", Record(31, 1.25f, 0.002f), "1.2500", "±0.001"},
        {"MT four decimals", Record(32, -0.5f, 0.f), "-0.5000", "±0.000"},
        {"gx (33) two decimals", Record(33, 1.25f, 0.f), "1.25", "±0.000"},
        {"unnamed code", Record(0, 7.f, 0.5f), "7.00", "±0.250"},
        {"gamma count", Record(50, 123.f, 1.f), "123.00", "±0.500"},
        {"AGR_GR_U: BCD of 0x3A under AGR_GR1", Record(209, 0, 0, {3, 10}), "27.00", "3A"},
        {"AGR_GRA under AGR_GR1", Record(208, 0, 0, {1, 2}), "13.00", "12"},
        {"AGR_GR_R under AGR_GR2", Record(210, 0, 0, {1, 2}), "13.00", "12"},
        {"AGR_GR_L under AGR_GR4", Record(212, 0, 0, {0, 9}), "11.50", "9"},
        {"RS_RT under its own name", Record(213, 0, 0, {1, 2}), "14.00", "12"},
        {"RDR_RT", Record(227, 0, 0, {15, 15}), "133.50", "FF"},
        {"GR_RT", Record(236, 0, 0, {0, 5}), "7.50", "5"},
        {"shift-or: a symbol of 16 overlaps", Record(236, 0, 0, {1, 16}), "13.00", "10"},
        {"shift-or: a first symbol of 16", Record(213, 0, 0, {16, 1}), "133.50", "101"},
        {"R_RT seven channels", Record(228, 0, 0, {3, 10, 0, 15, 1, 2}),
         "1~7: 34.00 | 12.50 | 14.00 | 5.00 | 5.00 | 5.00 | 5.00 |", "1~7:0x3A 0F 12 00 00 00 00 "},
        {"AR_RT seven channels", Record(229, 0, 0, {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}),
         "1~7: 7.00 | 6.00 | 6.00 | 6.00 | 6.00 | 6.00 | 14.00 |", "1~7:0x02 00 00 00 00 00 10 "},
        {"RIMAG_RT eight channels under one name", Record(230, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}),
         "1~8: 10.00 | 10.00 | 10.00 | 10.00 | 10.00 | 10.00 | 10.00 | 12.00 |", "1~8:0x00 00 00 00 00 00 00 04 "},
        {"GIMAG_RT eight channels", Record(237, 0, 0, {15, 15}),
         "1~8: 135.50 | 8.00 | 8.00 | 8.00 | 8.00 | 8.00 | 8.00 | 8.00 |", "1~8:0xFF 00 00 00 00 00 00 00 "},
        // The record's value and resolution play no part in the LWD texts.
        {"ST_RT is plain", Record(231, 2.5f, 1.f, {9, 9}), "2.50", "±0.500"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cl::ValueText(c.record, &StandIn), c.value) << c.what;
        EXPECT_EQ(cl::PrecisionText(c.record), c.precision) << c.what;
    }
}

TEST(CodeLogTexts, LwdConversionsAskTheConverterForTheRightChannel)
{
    std::vector<std::pair<int, std::string>> calls;
    const displays::LwdConverter record = [&](int v, const char* channel) {
        calls.emplace_back(v, channel);
        return 0.0;
    };
    // The 99s in value and resolution must not reach the converter. {3, 10} counts as tens and
    // units and gives 40, {9, 9} gives 99, and code 232 shifts instead, so {2, 0} gives 32.
    cl::ValueText(Record(209, 99.f, 99.f, {3, 10}), record);
    cl::ValueText(Record(211, 0, 0, {9, 9}), record);
    cl::ValueText(Record(232, 0, 0, {2, 0}), record);
    EXPECT_EQ(calls, (std::vector<std::pair<int, std::string>>{{40, "AGR_GR1"}, {99, "AGR_GR3"}, {32, "GA_RT"}}));

    // Without a library (or with a result that is no number) every channel shows -1.00.
    EXPECT_EQ(cl::ValueText(Record(228, 0, 0, {3, 10}), {}),
              "1~7: -1.00 | -1.00 | -1.00 | -1.00 | -1.00 | -1.00 | -1.00 |");
    EXPECT_EQ(cl::ValueText(Record(213), [](int, const char*) { return std::nan(""); }), "-1.00");
    // Codes outside the LWD rules never convert.
    calls.clear();
    // Code 231 lies between 230 and 232, which both convert, so a simple range test on the code
    // would wrongly include it.
    cl::ValueText(Record(231, 0, 0, {1, 1}), record);
    cl::ValueText(Record(50), record);
    EXPECT_TRUE(calls.empty());
}

TEST(CodeLogTexts, RowTextsOfASurveyValue)
{
    // Bit 0x01 of the flags alone fills the last cell. The index is padded to four places, so 0
    // has three blanks before it.
    const cl::RowTexts row = cl::BuildRowTexts(0, Record(16, 90.f, 1.f, {}, 0x01), &StandIn);
    EXPECT_EQ(row, (cl::RowTexts{"   0", "井斜", "90.00", "±0.500", "2023-05-06 07:08:09", "测斜数据"}));

    // Other flag bits do not make a survey value; the index is "%4d" and grows past 4 digits.
    const cl::RowTexts plain = cl::BuildRowTexts(12345, Record(17, 1.f, 0.f, {}, 0x02), &StandIn);
    EXPECT_EQ(plain[0], "12345");
    EXPECT_EQ(plain[5], "");

    _uPulseCode invalid = Record(17);
    invalid.time.status = platform::OleDateTime::Invalid;
    EXPECT_EQ(cl::TimeText(invalid), "Invalid DateTime");
}

TEST(CodeLogTexts, ExcelRowsFillEmptyCells)
{
    EXPECT_EQ(cl::ExcelColumns(),
              (std::vector<std::string>{"序号 Text", "参数 Text", "解码值 Text", "精度 Text", "时间 Text", "类型 Text"}));
    // An empty cell is filled by its column: the first four take 0 and the type takes n/a.
    EXPECT_EQ(cl::ExcelRow({"   3", "", "7.00", "±0.250", "2023-05-06 07:08:09", ""}),
              (std::vector<std::string>{"   3", "0", "7.00", "±0.250", "2023-05-06 07:08:09", "n/a"}));
    // Typed texts go as they are shown; an empty time stays empty.
    EXPECT_EQ(cl::ExcelRow({"", "", "", "", "", "测斜数据"}),
              (std::vector<std::string>{"0", "0", "0", "0", "", "测斜数据"}));
    // A single blank is not empty and stays as it is.
    EXPECT_EQ(cl::ExcelRow({"   1", "井斜", "=1+2", " ", "x", "y"}),
              (std::vector<std::string>{"   1", "井斜", "=1+2", " ", "x", "y"}));
}

TEST(CodeLogTexts, TextExportLineIsGbkWithFixedFields)
{
    // Fields are padded by bytes, not characters: the two-character name takes 4 GBK bytes and 12
    // blanks to reach 16. Value and precision are padded to 10, with three and four decimals, and
    // the plus-minus sign (A1 C0) stands outside the padding. The type, with its four blanks, is
    // there only for a survey value.
    const std::string survey = cl::TextExportLine(Record(16, 90.f, 1.f, {}, 0x01));
    EXPECT_EQ(survey, std::string("\xBE\xAE\xD0\xB1") + std::string(12, ' ') + "90.000    " + "\xA1\xC0" +
                          "0.5000    " + "2023-05-06 07:08:09" + "    \xB2\xE2\xD0\xB1\xCA\xFD\xBE\xDD" + "\r\n");
    // An unnamed code pads an empty name; a wide value pushes the fields on, never cuts them.
    const std::string wide = cl::TextExportLine(Record(0, -12345678.f, 0.25f));
    // -12345678.000 has 13 characters, over the 10 of its field, so no blank follows it. The
    // number is below 2^24 in size and therefore exact as a float.
    EXPECT_EQ(wide, std::string(16, ' ') + "-12345678.000" + "\xA1\xC0" + "0.1250    " + "2023-05-06 07:08:09\r\n");

    // The whole export: whole records only.
    std::vector<uint8_t> bytes;
    for (const _uPulseCode& r : {Record(16, 90.f, 1.f, {}, 0x01), Record(0, -12345678.f, 0.25f)}) {
        const auto b = r.Bytes();
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    // One byte past the second record stands for a torn tail and must add no line. The 43 bytes
    // checked last are one short of a record and give nothing at all.
    bytes.push_back(0x5A);
    EXPECT_EQ(cl::TextExport(bytes.data(), bytes.size()), survey + wide);
    EXPECT_EQ(cl::TextExport(bytes.data(), 43), "");
}

TEST(CodeLogTexts, EditedNumberTakesOnlyAWholeNumberAFloatHolds)
{
    // Blanks around the number are allowed, but nothing else may follow it. 3.4e38 is just under
    // the largest float and passes, while 1e39 is past it and is refused, not turned into
    // infinity.
    const std::vector<std::pair<std::string, std::optional<float>>> cases = {
        {"12.5", 12.5f},   {"  12.5 ", 12.5f},  {"-3", -3.f},   {"+.5", 0.5f},  {"5.", 5.f},
        {"1e3", 1000.f},   {"2E-1", 0.2f},      {"0", 0.f},     {"-0", -0.f},   {"3.4e38", 3.4e38f},
        {"1e-400", 0.f},  // zero however it is written
        {"12.5abc", std::nullopt}, {"1e", std::nullopt},     {"1e+x", std::nullopt}, {"0x1A", std::nullopt},
        {"\t7 m", std::nullopt},   {"1,5", std::nullopt},    {"1-2", std::nullopt},  {"1e-50", std::nullopt},
        {"", std::nullopt},        {"abc", std::nullopt},    {"inf", std::nullopt},  {"nan", std::nullopt},
        {"-", std::nullopt},       {".", std::nullopt},      {"+.e1", std::nullopt}, {"±0.5", std::nullopt},
        {"1e39", std::nullopt},    {"-1e39", std::nullopt},  {"1e400", std::nullopt}, {"  ", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const std::optional<float> got = cl::EditedNumber(text);
        // Stopping here when only one side has a value keeps the lines below from reading an empty
        // optional.
        ASSERT_EQ(got.has_value(), expected.has_value()) << "\"" << text << "\"";
        if (got) {
            // Float equality treats -0 and 0 as the same, so the sign of a zero is not checked.
            EXPECT_EQ(*got, *expected) << "\"" << text << "\"";
        }
    }
}

}  // namespace
