/*
 * These tests pin the table that ties measurement codes to display names, and the ordered list of
 * names offered for choice. NamedCodes() is the reference: the first two tests hold the lookups
 * and the param_code constants against it, one in both directions and the other from constant to
 * name. The remaining tests cover names that must not match, the position of each offered name,
 * and the path from a chosen position through its name to a code and back. The tests share no
 * changing state, so their order does not matter.
 */
#include "core/survey/parameter_codes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Every named code with its name, from the code table.
const std::vector<std::pair<int, std::string>>& NamedCodes()
{
    // Built once on the first call, so the returned reference stays valid for the whole run. The
    // codes form three runs, 16 to 38, 50 to 55 and 208 to 237, which gives 23 + 6 + 30 = 59
    // entries.
    static const std::vector<std::pair<int, std::string>> codes = {
        {16, "井斜"},   {17, "方位"},   {18, "工具面"}, {19, "重力工具面"}, {20, "磁性工具面"},
        {21, "地磁倾角"}, {22, "探管温度"}, {23, "电池电压"}, {24, "参考值"},
        {25, "Gx"},     {26, "Gy"},     {27, "Gz"},     {28, "Mx"},     {29, "My"},   {30, "Mz"},
        {31, "GT"},     {32, "MT"},     {33, "gx"},     {34, "gy"},     {35, "gz"},   {36, "mx"},
        {37, "my"},     {38, "mz"},     {50, "GAMMA"},  {51, "上GAMMA"}, {52, "下GAMMA"},
        {53, "左GAMMA"}, {54, "右GAMMA"}, {55, "方位伽马ZIP"},
        {208, "GRA"},   {209, "GR_U"},  {210, "GR_R"},  {211, "GR_D"},  {212, "GR_L"},
        {213, "RS_RT"}, {214, "RSU_RT"}, {215, "RSD_RT"}, {216, "RSL_RT"}, {217, "RSR_RT"},
        {218, "RM_RT"}, {219, "RMU_RT"}, {220, "RMD_RT"}, {221, "RML_RT"}, {222, "RMR_RT"},
        {223, "RD_RT"}, {224, "RDU_RT"}, {225, "RDD_RT"}, {226, "RDL_RT"}, {227, "RDR_RT"},
        {228, "R_RT"},  {229, "AR_RT"}, {230, "RIMAG"}, {231, "RIT_STR"},
        {232, "GA_RT"}, {233, "GU_RT"}, {234, "GD_RT"}, {235, "GL_RT"}, {236, "GR_RT"},
        {237, "GIMAG"},
    };
    return codes;
}

TEST(ParameterCodes, EveryNamedCodeMapsToItsNameAndBack)
{
    // Collects the codes seen, so that the sweep below can tell which bytes must have no name.
    std::set<int> named;
    for (const auto& [code, name] : NamedCodes()) {
        EXPECT_EQ(ParamCodeToName(static_cast<uint8_t>(code)), name) << code;
        EXPECT_EQ(ParamNameToCode(name), code) << name;
        named.insert(code);
    }
    // A set drops duplicates, so 59 here also shows that no code is listed twice. A new code has
    // to change this number along with the table.
    EXPECT_EQ(named.size(), 59u);
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end. The sweep covers the 256 - 59 = 197 unnamed bytes, among them 0 and 255, the answers
    // for an empty and an unknown name.
    for (int code = 0; code < 256; ++code) {
        if (!named.count(code)) {
            EXPECT_EQ(ParamCodeToName(static_cast<uint8_t>(code)), "") << code;
        }
    }
}

TEST(ParameterCodes, EveryNamedCodeHasAConstantOfItsName)
{
    using namespace param_code;
    // The constants the code compares with, each by the display name of the value it means.
    const std::vector<std::pair<uint8_t, std::string>> constants = {
        {kInclination, "井斜"}, {kAzimuth, "方位"}, {kToolface, "工具面"}, {kGravityToolface, "重力工具面"},
        {kMagneticToolface, "磁性工具面"}, {kMagneticDip, "地磁倾角"}, {kProbeTemperature, "探管温度"},
        {kBatteryVoltage, "电池电压"}, {kReferenceValue, "参考值"},
        {kGravityX, "Gx"}, {kGravityY, "Gy"}, {kGravityZ, "Gz"}, {kMagneticX, "Mx"}, {kMagneticY, "My"},
        {kMagneticZ, "Mz"}, {kGravityTotal, "GT"}, {kMagneticTotal, "MT"},
        {kSecondGravityX, "gx"}, {kSecondGravityY, "gy"}, {kSecondGravityZ, "gz"},
        {kSecondMagneticX, "mx"}, {kSecondMagneticY, "my"}, {kSecondMagneticZ, "mz"},
        {kGammaTotal, "GAMMA"}, {kGammaUp, "上GAMMA"}, {kGammaDown, "下GAMMA"}, {kGammaLeft, "左GAMMA"},
        {kGammaRight, "右GAMMA"}, {kAzimuthalGammaZip, "方位伽马ZIP"},
        {kLwdGammaAverage, "GRA"}, {kLwdGammaUp, "GR_U"}, {kLwdGammaRight, "GR_R"}, {kLwdGammaDown, "GR_D"},
        {kLwdGammaLeft, "GR_L"},
        {kLwdResShallow, "RS_RT"}, {kLwdResShallowUp, "RSU_RT"}, {kLwdResShallowDown, "RSD_RT"},
        {kLwdResShallowLeft, "RSL_RT"}, {kLwdResShallowRight, "RSR_RT"},
        {kLwdResMedium, "RM_RT"}, {kLwdResMediumUp, "RMU_RT"}, {kLwdResMediumDown, "RMD_RT"},
        {kLwdResMediumLeft, "RML_RT"}, {kLwdResMediumRight, "RMR_RT"},
        {kLwdResDeep, "RD_RT"}, {kLwdResDeepUp, "RDU_RT"}, {kLwdResDeepDown, "RDD_RT"},
        {kLwdResDeepLeft, "RDL_RT"}, {kLwdResDeepRight, "RDR_RT"},
        {kLwdResNormal, "R_RT"}, {kLwdResBoundary, "AR_RT"}, {kLwdResImage, "RIMAG"}, {kLwdRitStr, "RIT_STR"},
        {kLwdResGammaAverage, "GA_RT"}, {kLwdResGammaUp, "GU_RT"}, {kLwdResGammaDown, "GD_RT"},
        {kLwdResGammaLeft, "GL_RT"}, {kLwdResGammaRight, "GR_RT"}, {kLwdGammaImage, "GIMAG"},
    };
    // Holds the distinct codes of the constants, for comparison with the size of the reference
    // table.
    std::set<int> codes;
    for (const auto& [code, name] : constants) {
        // A uint8_t would be streamed as a character, so it is widened to int to print as a number
        // on failure.
        EXPECT_EQ(ParamCodeToName(code), name) << int{code};
        codes.insert(code);
    }
    // No two constants share a code, so every named code has exactly one.
    EXPECT_EQ(codes.size(), NamedCodes().size());
}

TEST(ParameterCodes, NameLookupIsExact)
{
    // An empty name has its own answer, 0, apart from the 255 for an unknown name.
    EXPECT_EQ(ParamNameToCode(""), 0);
    // Each of these is close to a real name but differs by case, a leading or trailing space, or
    // an extra character. Any trimming or case folding in the lookup would make one of them match.
    for (const char* other : {"gamma", "GX", "井斜 ", " 方位", "Gamma", "RS_RT2", "x"})
        EXPECT_EQ(ParamNameToCode(other), 255) << other;
    // "gx" and "Gx" are different codes.
    EXPECT_EQ(ParamNameToCode("gx"), 33);
    EXPECT_EQ(ParamNameToCode("Gx"), 25);
}

TEST(ParameterCodes, OfferedListOrderAndPositions)
{
    const auto& offered = OfferedParamNames();
    // The order matters as much as the content, since a name is found by its position. Inserting a
    // name in the middle shifts the index of every later one.
    const std::vector<std::string> expected = {
        "井斜", "方位", "工具面", "重力工具面", "磁性工具面", "地磁倾角", "探管温度", "电池电压",
        "GT", "MT", "Gx", "Gy", "Gz", "Mx", "My", "Mz",
        "GAMMA", "上GAMMA", "下GAMMA", "左GAMMA", "右GAMMA", "方位伽马ZIP",
        "GRA", "GR_U", "GR_R", "GR_D", "GR_L",
        "RS_RT", "RSU_RT", "RSD_RT", "RSL_RT", "RSR_RT", "RM_RT", "RMU_RT", "RMD_RT", "RML_RT",
        "RMR_RT", "RD_RT", "RDU_RT", "RDD_RT", "RDL_RT", "RDR_RT",
        "R_RT", "AR_RT", "RIMAG", "RIT_STR", "GA_RT", "GU_RT", "GD_RT", "GL_RT", "GR_RT", "GIMAG",
    };
    // The 52 names are the 59 named codes less seven that are not offered: 参考值 and the six
    // lowercase axis names. Both sizes are asserted before the loop, which would otherwise index
    // past the end of a shorter list.
    ASSERT_EQ(expected.size(), 52u);
    ASSERT_EQ(offered.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(offered[i], expected[i]) << i;
        EXPECT_EQ(ParamNameToComboIndex(expected[i]), i) << expected[i];
        EXPECT_EQ(ComboIndexToParamName(static_cast<int>(i)), expected[i]);
        // Every offered name is a named code.
        EXPECT_NE(ParamNameToCode(expected[i]), 255) << expected[i];
    }
    // These fixed positions also catch a change made to both lists at once, which the loop would
    // accept.
    EXPECT_EQ(ComboIndexToParamName(8), "GT");
    EXPECT_EQ(ComboIndexToParamName(10), "Gx");
    EXPECT_EQ(ComboIndexToParamName(51), "GIMAG");
    // The first three have codes but are not offered, so having a code does not imply having a
    // position. The empty name gives 255 here, unlike the 0 of the code lookup.
    for (const char* notOffered : {"参考值", "gx", "mz", "", "nothing"})
        EXPECT_EQ(ParamNameToComboIndex(notOffered), 255) << notOffered;
    // One below the first index, one past the last (51), and the value that stands for "not
    // found": passing a failed lookup straight on gives an empty name.
    for (int index : {-1, 52, 255})
        EXPECT_EQ(ComboIndexToParamName(index), "");
}

TEST(ParameterCodes, SideGammaNamesKeepTheirCodes)
{
    // Chosen in the dialog by name, stored by code, shown again under the same name.
    for (const auto& [name, code] : std::vector<std::pair<std::string, int>>{
             {"左GAMMA", 53}, {"右GAMMA", 54}, {"方位伽马ZIP", 55}}) {
        // Goes from name to position and back, so an error in either direction would end in a
        // different code below.
        const std::string chosen = ComboIndexToParamName(ParamNameToComboIndex(name));
        EXPECT_EQ(ParamNameToCode(chosen), code);
        EXPECT_EQ(ParamCodeToName(static_cast<uint8_t>(code)), name);
    }
}

}  // namespace
