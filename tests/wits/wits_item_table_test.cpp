/*
 * Checks the table that maps WITS item names to four-digit codes: its row order, the exact lookup
 * by name, and that the names used by the hand-off codes are found in it. The last test ties the
 * two tables together, so a name changed in only one of them makes it fail.
 */
#include "wits/value_hand_off.h"
#include "wits/wits_item_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace {

using wits::FindWitsItemCode;
using wits::WitsItemTable;

TEST(WitsItemTable, RowsKeepTheirOrderAndEveryCodeIsFourDigits)
{
    const auto& table = WitsItemTable();
    // Must be fatal, since rows up to 46 are indexed next.
    ASSERT_EQ(table.size(), 47u);
    // Anchors at both ends and at the turn of the printed table's two columns.
    EXPECT_EQ(table[0].name, u"测斜深度");
    EXPECT_EQ(table[3].name, u"井斜");
    EXPECT_EQ(table[8].name, u"平均伽马");
    EXPECT_EQ(table[9].name, u"自然伽马");
    EXPECT_EQ(table[23].name, u"RS深度");
    EXPECT_EQ(table[24].name, u"RS_RT");
    EXPECT_EQ(table[46].name, u"aB右伽马");

    // Names must be unique because they are the lookup key; codes may repeat, as 0823 does for two
    // gamma names.
    std::set<std::u16string_view> names;
    for (const auto& row : table) {
        EXPECT_TRUE(names.insert(row.name).second) << "duplicate name";
        ASSERT_EQ(row.code.size(), 4u);
        for (char16_t c : row.code)
            EXPECT_TRUE(c >= u'0' && c <= u'9');
    }
}

TEST(WitsItemTable, EachRecordHasItsOwnDateAndTimeItems)
{
    for (const std::u16string record : {u"07", u"08", u"56", u"62", u"63", u"64"}) {
        EXPECT_EQ(FindWitsItemCode(record + u"日期"), record + u"05");
        EXPECT_EQ(FindWitsItemCode(record + u"时间"), record + u"06");
    }
}

TEST(WitsItemTable, NamesMatchWholeAndCaseSensitive)
{
    struct Case {
        std::u16string name;
        std::optional<std::u16string> code;
    };
    const Case cases[] = {
        {u"井斜", u"0713"},
        {u"平均伽马", u"0823"},
        {u"自然伽马", u"0823"},
        {u"RS_RT", u"6318"},
        {u"rs_rt", std::nullopt},
        {u"井斜 ", std::nullopt},
        {u" 井斜", std::nullopt},
        {u"井", std::nullopt},
        {u"井斜角", std::nullopt},
        {u"aB伽马深度", u"5602"},
        {u"AB伽马深度", std::nullopt},
        {u"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto found = FindWitsItemCode(c.name);
        // Once this passes, c.code holds a value whenever found does, so both can be dereferenced
        // below.
        ASSERT_EQ(found.has_value(), c.code.has_value());
        if (found) {
            EXPECT_EQ(std::u16string(*found), *c.code);
        }
    }
}

// The hand-off texts only ever use names the table knows.
TEST(WitsItemTable, EveryHandOffNameIsAKey)
{
    const uint32_t codes[] = {50,  51,  52,  53,  54,  194, 198, 199, 200, 201, 208,
                              209, 210, 211, 212, 213, 218, 223, 224, 225, 226, 227};
    for (uint32_t code : codes) {
        const wits::WitsCodeEntry* entry = wits::FindWitsCode(code);
        ASSERT_NE(entry, nullptr) << code;
        for (std::u16string_view name : {entry->depthName, entry->valueName}) {
            // The hand-off names carry the colon that ends a name in the text; the table keys do
            // not, so it is cut off before the lookup.
            ASSERT_EQ(name.back(), u':');
            EXPECT_TRUE(FindWitsItemCode(name.substr(0, name.size() - 1))) << code;
        }
        const std::u16string record(entry->record);
        EXPECT_TRUE(FindWitsItemCode(record + u"日期")) << code;
    }
}

}  // namespace
