/*
 * Checks how one probe record becomes the 21 texts of the survey list and the three values posted
 * to the dashboard dial. The tests start from a common sample record with fixed correction and
 * gamma settings, change one thing, and compare rows by index. The corrected angles feed both the
 * rows and the dial, and the toolface that goes to the dial depends on the inclination. The text
 * for the replay time and the row names are checked separately.
 */
#include "displays/survey_list_texts.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace displays;

// The day is fixed because the replay test expects it in its text; the list row shows the time of
// day alone.
platform::OleDateTime At(int h, int m, int s)
{
    return platform::MakeDateTime({2024, 5, 6, h, m, s});
}

// Every field that can mark a record as non-empty need not be set, but the voltage here is enough
// to keep a changed copy from being ignored.
ProbeRealtimeRecord Sample()
{
    ProbeRealtimeRecord r;
    r.survey.inclination = 12.345f;
    r.survey.azimuth = 358.5f;
    r.survey.temperature = 85.26f;
    r.survey.gravityToolface = 1.0f;
    r.survey.magneticToolface = 200.0f;
    r.survey.dip = -45.5f;
    r.survey.gt = 1.0001f;
    r.survey.mt = 0.5f;
    r.survey.corrected = {0.1f, -0.2f, 0.9f, 0.25f, -0.125f, 0.375f};
    r.batteryVoltage = 28.4f;
    r.averageGamma = 125;
    r.upGamma = 45;
    r.downGamma = 5;
    r.rotation = 17;
    r.toolfaceCount = 32768;
    return r;
}

// With these settings the azimuth gains 3 degrees and both toolfaces lose 3, wrapped into one
// turn: 358.5 becomes 1.5, 1.0 becomes 358.0 and 200.0 becomes 197.0.
CorrectionSettings Corrections()
{
    CorrectionSettings c;
    c.imo = 1.0f;
    c.dao = 2.0f;
    c.emv = 3.0f;
    return c;
}

// The extra counts are taken off before the division by the coefficient: 125 gives (125 - 5) / 2 =
// 60.0, 45 gives 20.0 and 5 gives 0.0.
GammaCoefficients Gamma(float env = 2.0f, float mud = 5.0f)
{
    GammaCoefficients g;
    g.envCoefficient = env;
    g.mudExtraCounts = mud;
    return g;
}

TEST(SurveyListTexts, FillsEveryRowAndTellsTheDashboard)
{
    const auto u = SurveyListTexts(Sample(), Corrections(), Gamma(), 5, 2, At(7, 8, 9));
    ASSERT_FALSE(u.ignored);
    const std::array<std::string, kSurveyListRows> want = {
        " 12.35", "   1.5", " -45.5", " 358.0", " 197.0", "  85.3", "  28.4", "0.1000", "-0.2000", "0.9000",
        "0.2500", "-0.1250", "0.3750", "1.0001", "0.5000", "07:08:09", "  60.0", "  20.0", "   0.0", "17",
        " 180.0"};
    EXPECT_EQ(u.values, want);
    EXPECT_FALSE(u.gammaNotConverted);
    ASSERT_EQ(u.dial.size(), 3u);
    // The dial gets the unrounded inclination, not the 12.35 of the row, while azimuth and
    // toolface arrive corrected.
    EXPECT_EQ(u.dial[0], (DialPostEffect{12.345f, kDialInclination}));
    EXPECT_EQ(u.dial[1], (DialPostEffect{1.5f, kDialAzimuth}));
    EXPECT_EQ(u.dial[2], (DialPostEffect{358.0f, kDialGravityToolface}));
}

TEST(SurveyListTexts, AllZeroRecordIsIgnored)
{
    ProbeRealtimeRecord zero;
    zero.survey.magneticToolface = 5.0f;  // not one of the five fields looked at
    // A gamma count alone does not make a record either. The test relies on the other members of a
    // new record starting at zero.
    zero.averageGamma = 100;
    const auto u = SurveyListTexts(zero, Corrections(), Gamma(), 5, 2, At(1, 2, 3));
    EXPECT_TRUE(u.ignored);
    EXPECT_TRUE(u.dial.empty());
    for (const auto& v : u.values)
        EXPECT_TRUE(v.empty());
    // Any one of them non-zero is a record.
    ProbeRealtimeRecord voltage;
    voltage.batteryVoltage = 1.0f;
    EXPECT_FALSE(SurveyListTexts(voltage, Corrections(), Gamma(), 5, 2, At(1, 2, 3)).ignored);
}

// The switch point is threshold less band, and that value itself already selects gravity: 5 - 2 =
// 3, so 2.9 is magnetic and 3.0 is gravity. With 1 and 3 the point is -2, so the subtraction must
// be signed; wrapped to 254 in a byte it would turn inclination 0.0 magnetic.
TEST(SurveyListTexts, ToolfaceChoiceByThresholdAndBand)
{
    struct Case { uint8_t t; uint8_t b; float inclination; int32_t item; };
    const Case cases[] = {
        {5, 2, 2.9f, kDialMagneticToolface}, {5, 2, 3.0f, kDialGravityToolface},
        {5, 2, 6.0f, kDialGravityToolface},  {5, 2, 8.0f, kDialGravityToolface},
        {1, 3, 0.0f, kDialGravityToolface},  {1, 3, -1.0f, kDialGravityToolface},
        {1, 3, -2.5f, kDialMagneticToolface},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inclination);
        EXPECT_EQ(ChooseToolfaceItem(c.inclination, c.t, c.b), c.item);
        ProbeRealtimeRecord r = Sample();
        r.survey.inclination = c.inclination;
        const auto u = SurveyListTexts(r, Corrections(), Gamma(), c.t, c.b, At(0, 0, 0));
        ASSERT_EQ(u.dial.size(), 3u);
        EXPECT_EQ(u.dial[2].lParam, c.item);
        EXPECT_EQ(u.dial[2].value, c.item == kDialMagneticToolface ? 197.0f : 358.0f);
    }
}

TEST(SurveyListTexts, ToolfaceCountAndGammaRows)
{
    // The full 16-bit range covers one turn, and the top count prints as 360.0 instead of wrapping
    // to 0.0.
    for (auto [count, text] : {std::pair<uint16_t, const char*>{65535, " 360.0"}, {32768, " 180.0"}, {0, "   0.0"}}) {
        ProbeRealtimeRecord r = Sample();
        r.toolfaceCount = count;
        EXPECT_EQ(SurveyListTexts(r, Corrections(), Gamma(), 5, 2, At(0, 0, 0)).values[20], text);
    }
    // Coefficient 0 or not a number: the three gamma rows stay empty, the rest is shown.
    for (float env : {0.0f, std::numeric_limits<float>::quiet_NaN()}) {
        const auto u = SurveyListTexts(Sample(), Corrections(), Gamma(env), 5, 2, At(0, 0, 0));
        EXPECT_TRUE(u.gammaNotConverted);
        EXPECT_EQ(u.values[16], "");
        EXPECT_EQ(u.values[17], "");
        EXPECT_EQ(u.values[18], "");
        EXPECT_EQ(u.values[0], " 12.35");
        EXPECT_EQ(u.dial.size(), 3u);
    }
}

TEST(SurveyListTexts, CorrectionSwitchesOff)
{
    // Corrections leaves both switches at their defaults, which are on, as the shifted angles of
    // the first test show. Off, rows 1, 3 and 4 carry the raw angles.
    CorrectionSettings off = Corrections();
    off.azimuthDeclination = 0;
    off.toolfaceCorrection = 0;
    const auto u = SurveyListTexts(Sample(), off, Gamma(), 5, 2, At(0, 0, 0));
    EXPECT_EQ(u.values[1], " 358.5");
    EXPECT_EQ(u.values[3], "   1.0");
    EXPECT_EQ(u.values[4], " 200.0");
}

// No value means that the shown time is left alone. A text already there blocks the update even
// when it is a second older, and so does a true first argument.
TEST(SurveyListTexts, ReplayTimeFillsOnlyAnEmptyLastTime)
{
    const auto t = At(10, 20, 30);
    EXPECT_EQ(ReplayTimeText(false, "", t), std::optional<std::string>("2024-05-06 10:20:30"));
    EXPECT_EQ(ReplayTimeText(false, "2024-05-06 10:20:29", t), std::nullopt);
    EXPECT_EQ(ReplayTimeText(true, "", t), std::nullopt);
}

// Names and values are matched by index alone, so a moved row must move in both arrays; 0, 15 and
// 20 pin the start, the time and the end.
TEST(SurveyListTexts, RowNames)
{
    EXPECT_STREQ(kSurveyListNames[0], "井斜");
    EXPECT_STREQ(kSurveyListNames[15], "时间");
    EXPECT_STREQ(kSurveyListNames[20], "方位伽马工具面");
}

}  // namespace
