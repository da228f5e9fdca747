#pragma once
// The cells each table command of the curve editor reads as numbers, for the check it makes
// before it uses them (TypedCellsRead): depths within the length range, gamma and resistivity
// values within the reading range. An empty value cell is an absent value (or a gap the
// interpolation fills), an empty depth a row the interpolation passes over; a record written to
// a file needs its depth.

#include "curves/interpolation/gamma_interpolation.h"
#include "curves/tables/gamma_table_logic.h"
#include "curves/tables/res_table_logic.h"
#include "shared/typed_number.h"

#include <array>

namespace curves {

namespace typed_columns_detail {

template <std::size_t Values>
constexpr std::array<TypedColumn, 2 + Values> DepthsAndValues(int firstValue, bool depthNeeded)
{
    std::array<TypedColumn, 2 + Values> columns{};
    columns[0] = {1, kLengthRange, !depthNeeded};
    columns[1] = {2, kLengthRange, true};
    for (std::size_t i = 0; i < Values; ++i)
        columns[2 + i] = {firstValue + static_cast<int>(i), kReadingRange, true};
    return columns;
}

}  // namespace typed_columns_detail

// 导出表中时深: the depth beside each time.
inline constexpr TypedColumn kTimeDepthColumns[] = {{kColMd, kLengthRange}};
// 计算垂深: the depth of each row (a row without one gets no TVD).
inline constexpr TypedColumn kTvdSourceColumns[] = {{kColMd, kLengthRange, true}};
// 导出垂深插值: one row per TVD step (a row without a TVD is at 0).
inline constexpr TypedColumn kTvdExportColumns[] = {{kColTvd, kLengthRange, true}};
// 插值保存 of the gamma table; GM插值 and the LAS export (which pass over a row without a depth).
inline constexpr auto kGammaSavedColumns =
    typed_columns_detail::DepthsAndValues<kGammaCurveCount>(kColTotal, true);
inline constexpr auto kGammaInterpolatedColumns =
    typed_columns_detail::DepthsAndValues<kGammaCurveCount>(kColTotal, false);
// 插值保存 of the resistivity table; RES插值.
inline constexpr auto kResSavedColumns =
    typed_columns_detail::DepthsAndValues<kResChannelCount>(kResColFirstChannel, true);
inline constexpr auto kResInterpolatedColumns =
    typed_columns_detail::DepthsAndValues<kResChannelCount>(kResColFirstChannel, false);

// 数据修正 of either table: the depth of each selected row, which it shifts, and the menu column
// when the factor scales it (an empty cell there stays empty).
constexpr std::array<TypedColumn, 2> CorrectedColumns(int menuColumn, bool scales)
{
    const TypedColumn depth{kColMd, kLengthRange};
    if (!scales)
        return {depth, depth};
    return {depth, TypedColumn{menuColumn, menuColumn <= kColTvd ? kLengthRange : kReadingRange, true}};
}

}  // namespace curves
