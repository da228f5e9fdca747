#pragma once
// The fixed table of WITS item names and their four-digit item codes (two-digit record number,
// two-digit item number). A name is looked up whole and case-sensitive, first row first, so the
// order of the rows matters ("平均伽马" and "自然伽马" share 0823).

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace wits {

struct WitsItem {
    std::u16string_view name;
    std::u16string_view code;  // always four ASCII digits
};

inline constexpr std::size_t kWitsItemCount = 47;

// The 47 rows in their fixed order.
const std::array<WitsItem, kWitsItemCount>& WitsItemTable();

// The code of the first row whose name equals name exactly; nullopt when there is none.
std::optional<std::u16string_view> FindWitsItemCode(std::u16string_view name);

}  // namespace wits
