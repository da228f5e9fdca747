/*
 * Converts parameter codes to display names and back, and names to positions in the coding-table
 * dialog. Two constant tables hold the data: one pairs codes with names, the other fixes the
 * dialog's order. Lookups scan from the start of a table and compare whole texts byte for byte, so
 * a name must be spelled the same in both tables to get from a dialog position to its code.
 */
#include "core/survey/parameter_codes.h"

#include <algorithm>

namespace {

struct NamedCode {
    uint8_t code;
    std::string_view name;
};

// Names must stay unique, because ParamNameToCode stops at the first match; "Gx" (25) and "gx"
// (33) differ only in case.
constexpr NamedCode kNamedCodes[] = {
    {16, "井斜"},      {17, "方位"},       {18, "工具面"},     {19, "重力工具面"},  {20, "磁性工具面"},
    {21, "地磁倾角"},  {22, "探管温度"},   {23, "电池电压"},   {24, "参考值"},
    {25, "Gx"},        {26, "Gy"},         {27, "Gz"},         {28, "Mx"},          {29, "My"},
    {30, "Mz"},        {31, "GT"},         {32, "MT"},
    {33, "gx"},        {34, "gy"},         {35, "gz"},         {36, "mx"},          {37, "my"},
    {38, "mz"},
    {50, "GAMMA"},     {51, "上GAMMA"},    {52, "下GAMMA"},    {53, "左GAMMA"},     {54, "右GAMMA"},
    {55, "方位伽马ZIP"},
    {208, "GRA"},      {209, "GR_U"},      {210, "GR_R"},      {211, "GR_D"},       {212, "GR_L"},
    {213, "RS_RT"},    {214, "RSU_RT"},    {215, "RSD_RT"},    {216, "RSL_RT"},     {217, "RSR_RT"},
    {218, "RM_RT"},    {219, "RMU_RT"},    {220, "RMD_RT"},    {221, "RML_RT"},     {222, "RMR_RT"},
    {223, "RD_RT"},    {224, "RDU_RT"},    {225, "RDD_RT"},    {226, "RDL_RT"},     {227, "RDR_RT"},
    {228, "R_RT"},     {229, "AR_RT"},     {230, "RIMAG"},     {231, "RIT_STR"},
    {232, "GA_RT"},    {233, "GU_RT"},     {234, "GD_RT"},     {235, "GL_RT"},      {236, "GR_RT"},
    {237, "GIMAG"},
};

// The dialog's order differs from code order: temperature before battery, GT and MT before the
// components; 24 and 33..38 are not offered.
constexpr std::array<std::string_view, kOfferedParamCount> kOffered = {
    "井斜",   "方位",   "工具面", "重力工具面", "磁性工具面", "地磁倾角", "探管温度", "电池电压",
    "GT",     "MT",     "Gx",     "Gy",         "Gz",         "Mx",       "My",       "Mz",
    "GAMMA",  "上GAMMA", "下GAMMA", "左GAMMA",  "右GAMMA",    "方位伽马ZIP",
    "GRA",    "GR_U",   "GR_R",   "GR_D",       "GR_L",
    "RS_RT",  "RSU_RT", "RSD_RT", "RSL_RT",     "RSR_RT",     "RM_RT",    "RMU_RT",   "RMD_RT",
    "RML_RT", "RMR_RT", "RD_RT",  "RDU_RT",     "RDD_RT",     "RDL_RT",   "RDR_RT",
    "R_RT",   "AR_RT",  "RIMAG",  "RIT_STR",
    "GA_RT",  "GU_RT",  "GD_RT",  "GL_RT",      "GR_RT",      "GIMAG",
};

}  // namespace

std::string ParamCodeToName(uint8_t code)
{
    for (const NamedCode& named : kNamedCodes)
        if (named.code == code)
            return std::string(named.name);
    return {};
}

uint8_t ParamNameToCode(std::string_view name)
{
    // No entry below has an empty name, so without this test an empty name would give 255 instead
    // of 0.
    if (name.empty())
        return 0;
    for (const NamedCode& named : kNamedCodes)
        if (named.name == name)
            return named.code;
    return 255;
}

const std::array<std::string_view, kOfferedParamCount>& OfferedParamNames()
{
    return kOffered;
}

uint8_t ParamNameToComboIndex(std::string_view name)
{
    const auto it = std::find(kOffered.begin(), kOffered.end(), name);
    // An array given fewer names than its size is filled up with empty views; the empty test keeps
    // such a slot from being found.
    if (name.empty() || it == kOffered.end())
        return 255;
    // At most 51, so it fits the byte and stays distinct from 255. "GT" has code 31 but position
    // 8.
    return static_cast<uint8_t>(it - kOffered.begin());
}

std::string ComboIndexToParamName(int index)
{
    if (index < 0 || index >= kOfferedParamCount)
        return {};
    return std::string(kOffered[static_cast<std::size_t>(index)]);
}
