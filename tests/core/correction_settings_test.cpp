/*
 * Checks the 28-byte stored form of the correction settings and the two functions that apply them
 * to displayed angles. The seven fields take four bytes each, low byte first, so a field's offset
 * is four times its position. Literal bytes pin that layout, because a round trip alone would also
 * pass if writer and reader shared a wrong order. The display test covers the sums, the wrap at 0
 * and 360 and the switches.
 */
#include "core/survey/correction_settings.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

TEST(CorrectionSettings, DefaultsHaveTheGoldenBytes)
{
    std::array<uint8_t, CorrectionSettings::kSize> bytes{};
    WriteCorrectionSettings(CorrectionSettings{}, bytes.data());
    const std::array<uint8_t, CorrectionSettings::kSize> golden = {
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                   // IMO, DAO, EMV
        0xD0, 0x07, 0, 0, 0x05, 0, 0, 0, 0x01, 0, 0, 0, 0x01, 0, 0, 0};
    EXPECT_EQ(bytes, golden);
}

TEST(CorrectionSettings, FieldsRoundTripInFileOrder)
{
    CorrectionSettings settings;
    settings.imo = 12.345678f;
    settings.dao = -1.5f;
    settings.emv = 3.25f;
    settings.pumpThreshold = -7;
    settings.settleTime = 0x01020304;
    settings.azimuthDeclination = 0;
    settings.toolfaceCorrection = 2;
    std::array<uint8_t, CorrectionSettings::kSize> bytes{};
    WriteCorrectionSettings(settings, bytes.data());
    // DAO -1.5 is BF C0 00 00, EMV 3.25 is 40 50 00 00.
    EXPECT_EQ(bytes[4 + 3], 0xBF);
    EXPECT_EQ(bytes[4 + 2], 0xC0);
    EXPECT_EQ(bytes[8 + 3], 0x40);
    EXPECT_EQ(bytes[8 + 2], 0x50);
    // -7 is 0xFFFFFFF9 in two's complement, so F9 comes first and FF last.
    EXPECT_EQ(bytes[12], 0xF9);
    EXPECT_EQ(bytes[15], 0xFF);
    EXPECT_EQ(bytes[16], 0x04);
    EXPECT_EQ(bytes[19], 0x01);
    EXPECT_EQ(bytes[24], 0x02);
    EXPECT_EQ(ReadCorrectionSettings(bytes.data()), settings);
}

TEST(CorrectionSettings, DisplayCorrections)
{
    struct Case {
        const char* name;
        float imo, dao, emv;
        int32_t azimuthSwitch, toolfaceSwitch;
        double toolface, shownToolface;
        double azimuth, shownAzimuth;
    };
    // Toolface loses IMO + DAO and azimuth gains EMV, each only when its switch is 1, and the
    // result wraps: 5 - 10 = -5 shows as 355, and 350 + 15 = 365 shows as 5.
    const Case cases[] = {
        {"IMO and DAO cancel", 10, -10, 0, 1, 1, 123.5, 123.5, 200, 200},
        {"toolface wraps below 0", 10, 0, 0, 1, 1, 5, 355, 10, 10},
        {"both corrections add", 10, 20, 0, 1, 1, 40, 10, 0, 0},
        {"azimuth wraps past 360", 0, 0, 15, 1, 1, 0, 0, 350, 5},
        {"negative declination", 0, 0, -15, 1, 1, 0, 0, 10, 355},
        {"switches off change nothing", 10, 5, 15, 0, 0, 5, 5, 350, 350},
        {"a switch other than 1 is off", 10, 5, 15, 2, -1, 5, 5, 350, 350},
    };
    for (const Case& c : cases) {
        CorrectionSettings settings;
        settings.imo = c.imo;
        settings.dao = c.dao;
        settings.emv = c.emv;
        settings.azimuthDeclination = c.azimuthSwitch;
        settings.toolfaceCorrection = c.toolfaceSwitch;
        EXPECT_DOUBLE_EQ(CorrectedToolface(settings, c.toolface), c.shownToolface) << c.name;
        EXPECT_DOUBLE_EQ(CorrectedAzimuth(settings, c.azimuth), c.shownAzimuth) << c.name;
    }
}

}  // namespace
