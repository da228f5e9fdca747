/*
 * Maps item names to their codes through one constant table, searched from the top on each lookup.
 * The code handed back is a view of a string literal, so it stays valid for the whole run and
 * needs no copy.
 */
#include "wits/wits_item_table.h"

namespace wits {

namespace {

// The array size is fixed by kWitsItemCount: a row too many does not compile, but a row too few
// leaves an empty entry at the end, so change the count together with the rows.
constexpr std::array<WitsItem, kWitsItemCount> kTable = {{
    {u"测斜深度", u"0708"},
    {u"07日期", u"0705"},
    {u"07时间", u"0706"},
    {u"井斜", u"0713"},
    {u"方位", u"0715"},
    {u"08日期", u"0805"},
    {u"08时间", u"0806"},
    {u"伽马深度", u"0821"},
    {u"平均伽马", u"0823"},
    {u"自然伽马", u"0823"},
    {u"上伽马", u"0850"},
    {u"下伽马", u"0851"},
    {u"左伽马", u"0852"},
    {u"右伽马", u"0853"},
    {u"64日期", u"6405"},
    {u"64时间", u"6406"},
    {u"GIT深度", u"6429"},
    {u"AGR_GR_U", u"6431"},
    {u"AGR_GR_R", u"6432"},
    {u"AGR_GR_D", u"6433"},
    {u"AGR_GR_L", u"6434"},
    {u"63日期", u"6305"},
    {u"63时间", u"6306"},
    {u"RS深度", u"6316"},
    {u"RS_RT", u"6318"},
    {u"62日期", u"6205"},
    {u"62时间", u"6206"},
    {u"RD深度", u"6213"},
    {u"RD_RT", u"6216"},
    {u"RM深度", u"6217"},
    {u"RM_RT", u"6220"},
    {u"RDD深度", u"6269"},
    {u"RDD_RT", u"6271"},
    {u"RDL深度", u"6272"},
    {u"RDL_RT", u"6274"},
    {u"RDR深度", u"6275"},
    {u"RDR_RT", u"6277"},
    {u"RDU深度", u"6278"},
    {u"RDU_RT", u"6280"},
    {u"56日期", u"5605"},
    {u"56时间", u"5606"},
    {u"aB伽马深度", u"5602"},
    {u"aB平均伽马", u"5612"},
    {u"aB上伽马", u"5626"},
    {u"aB下伽马", u"5627"},
    {u"aB左伽马", u"5628"},
    {u"aB右伽马", u"5629"},
}};

}  // namespace

const std::array<WitsItem, kWitsItemCount>& WitsItemTable()
{
    return kTable;
}

std::optional<std::u16string_view> FindWitsItemCode(std::u16string_view name)
{
    // Were a name entered twice, the later row would never be reached.
    for (const WitsItem& item : kTable) {
        if (item.name == name)
            return item.code;
    }
    return std::nullopt;
}

}  // namespace wits
