/*
 * Checks how BuildHistoryRows turns a decoded-value history into the text rows of a list tab.
 * Stored makes the input records and T spells the time their rows should show, so the second ties
 * a record to its expected rows. The first test compares whole tabs with literal rows, using
 * Quarter as the converter for raw values. The second logs the converter's calls to check raw
 * values and channel names, then tries an empty converter and one that returns NaN.
 */
#include "displays/history_listing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace displays {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to live in the namespace of
// ListRowTexts; elsewhere a failed comparison would print raw bytes.
inline void PrintTo(const ListRowTexts& r, std::ostream* os)
{
    *os << '{' << r.name << " | " << r.value << " | " << r.precision << " | " << r.time << '}';
}
}  // namespace displays

namespace {

using namespace displays;

_uPulseCode Stored(uint8_t code, float value, float resolution, uint8_t flags, int second,
                   std::initializer_list<uint8_t> raw = {})
{
    _uPulseCode r;
    r.code = code;
    r.value = value;
    r.resolution = resolution;
    r.flags = flags;
    // T repeats this fixed date and minute, so the two must change together.
    r.time = platform::MakeDateTime({2024, 5, 6, 7, 8, second});
    std::size_t i = 0;
    for (uint8_t s : raw)
        r.raw[i++] = s;
    return r;
}

std::string T(int second)
{
    return "2024-05-06 07:08:" + std::string(second < 10 ? "0" : "") + std::to_string(second);
}

// Keeps the raw value readable in the row: 3, 10 read as hex digits make 0x3A = 58 and list as
// 14.50, while the decimal digits 2, 1 make 21 and list as 5.25.
double Quarter(int raw, const char*)
{
    return raw / 4.0;
}

// One history, every tab: which rows, with which texts.
TEST(HistoryListing, RebuildsEachTabFromTheHistory)
{
    const std::vector<_uPulseCode> history = {
        Stored(16, 3.0f, 0.8f, 0, 1),                     // resolution: half of it
        Stored(16, 90.0f, 125.5f, 1, 2),                  // a survey depth: the plain number
        Stored(50, 125.5f, 1.0f, 1, 3),                   // flagged gamma: tabs 0, 1 and 2
        Stored(228, 0.0f, 0.0f, 0, 4, {3, 10, 0, 15}),    // seven rows, tab 0 only
        Stored(213, 0.0f, 0.0f, 0, 5, {3, 10}),
        Stored(231, 0.0f, 0.0f, 1, 6, {1, 2, 3}),         // time only
        Stored(208, 0.0f, 0.0f, 1, 7, {1, 2}),            // BCD raw byte 12; no raw byte shown
        Stored(17, 2.0f, 0.1f, 1, 8),
        Stored(27, 0.98766f, 0.02f, 0, 9),
        Stored(99, 5.0f, 0.0f, 0, 10),
        Stored(234, 0.0f, 0.0f, 0, 11, {0, 8}),
        Stored(211, 0.0f, 0.0f, 0, 12, {2, 1}),
    };
    // Twelve records give eighteen rows, since code 228 expands to seven. Its bytes pair up as hex
    // digits: 3, 10 is 3A and 0, 15 is F. Codes 231 and 99 still take a row, with just the time.
    const std::vector<ListRowTexts> tab0 = {
        {"井斜", "3.00", "±0.40", T(1)},
        {"井斜", "90.00", "125.50", T(2)},
        {"Gamma", "125.5", "±0.50", T(3)},
        {"R1_RT", "14.50", "3A", T(4)},
        {"R2_RT", "3.75", "F", T(4)},
        {"R3_RT", "0.00", "0", T(4)},
        {"R4_RT", "0.00", "0", T(4)},
        {"R5_RT", "0.00", "0", T(4)},
        {"R6_RT", "0.00", "0", T(4)},
        {"R7_RT", "0.00", "0", T(4)},
        {"RS_RT", "14.50", "3A", T(5)},
        {"", "", "", T(6)},
        {"AGR_GRA", "3.00", "", T(7)},
        {"方位", "2.0", "±0.05", T(8)},
        {"Gz", "0.9877", "±0.01", T(9)},
        {"", "", "", T(10)},
        {"GD_RT", "2.00", "8", T(11)},
        {"AGR_GR_D", "5.25", "", T(12)},
    };
    // These are the five records stored with flags 1; the inclination of second 1 has the same
    // code as second 2 but no flag, and stays out.
    const std::vector<ListRowTexts> tab1 = {
        {"井斜", "90.00", "125.50", T(2)},
        {"Gamma", "125.5", "±0.50", T(3)},
        {"", "", "", T(6)},
        {"", "", "", T(7)},  // the survey tab formats only directional and gamma codes
        {"方位", "2.0", "±0.05", T(8)},
    };
    // The code decides here, not the flag: seconds 11 and 12 are unflagged yet listed.
    const std::vector<ListRowTexts> tab2 = {
        {"Gamma", "125.5", "±0.50", T(3)},
        {"AGR_GRA", "3.00", "", T(7)},
        {"GD_RT", "2.00", "8", T(11)},
        {"AGR_GR_D", "5.25", "", T(12)},
    };
    EXPECT_EQ(BuildHistoryRows(history, kTabDecoded, Quarter), tab0);
    EXPECT_EQ(BuildHistoryRows(history, kTabSurvey, Quarter), tab1);
    EXPECT_EQ(BuildHistoryRows(history, kTabGamma, Quarter), tab2);
    EXPECT_TRUE(BuildHistoryRows(history, kTabNearBit, Quarter).empty());
    // Back to tab 0: the same rows again.
    EXPECT_EQ(BuildHistoryRows(history, kTabDecoded, Quarter), tab0);

    for (int tab = 0; tab <= 3; ++tab)
        EXPECT_TRUE(BuildHistoryRows({}, tab, Quarter).empty()) << tab;
}

TEST(HistoryListing, ConversionChannelsAndMissingLibrary)
{
    std::vector<std::pair<int, std::string>> calls;
    auto logging = [&calls](int raw, const char* channel) {
        calls.emplace_back(raw, channel);
        return 1.0;
    };
    const std::vector<_uPulseCode> history = {
        Stored(209, 0.0f, 0.0f, 0, 1, {1, 2}),
        Stored(230, 0.0f, 0.0f, 0, 2, {0, 1}),
        Stored(227, 0.0f, 0.0f, 0, 3, {1, 0}),
    };
    const auto rows = BuildHistoryRows(history, kTabDecoded, logging);
    ASSERT_EQ(rows.size(), 1u + 8u + 1u);
    // Code 209 reads its bytes as decimal digits, so 1, 2 is 12, whereas 227 below reads 1, 0 as
    // hex 16.
    EXPECT_EQ(calls.front(), (std::pair<int, std::string>{12, "AGR_GR1"}));
    EXPECT_EQ(calls[1], (std::pair<int, std::string>{1, "RIMAG_4_RT"}));
    // The eighth row of code 230 is named RIMAG_8 but still converts through channel RIMAG_4_RT.
    EXPECT_EQ(calls[8].second, "RIMAG_4_RT");
    EXPECT_EQ(rows[8].name, "RIMAG_8");
    EXPECT_EQ(calls.back(), (std::pair<int, std::string>{16, "RDR_RT"}));

    // No library (or an unusable result): every converted value reads -1.00.
    for (const LwdConverter& none : {LwdConverter{}, LwdConverter{[](int, const char*) { return std::nan(""); }}}) {
        for (const auto& row : BuildHistoryRows(history, kTabDecoded, none))
            EXPECT_EQ(row.value, "-1.00") << row.name;
    }
}

}  // namespace
