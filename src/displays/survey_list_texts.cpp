/*
 * Turns one real-time probe record into display text and dashboard values. Angles are corrected
 * and normalised once, and the same floats feed both the list rows and the dashboard entries, so
 * the two cannot disagree. Each index into the values array must match the row of that index in
 * the name table. Gamma rows depend on a conversion that can fail; the other rows are always
 * filled once the record is accepted.
 */
#include "displays/survey_list_texts.h"

#include "platform/text.h"
#include "shared/utilities.h"

namespace displays {

using platform::FormatC;

const std::array<const char*, kSurveyListRows> kSurveyListNames = {
    "井斜", "方位", "地磁倾角", "重力工具面", "磁性工具面", "探管温度", "电压",
    "Gx",   "Gy",   "Gz",       "Mx",         "My",         "Mz",       "GT",
    "MT",   "时间", "gamma",    "上gamma",    "下gamma",    "方位伽马旋转", "方位伽马工具面",
};

int32_t ChooseToolfaceItem(float inclination, uint8_t threshold, uint8_t band)
{
    // The difference is signed: threshold 5 and band 1 give 4, so 3.9 degrees picks magnetic and
    // 4.0 picks gravity. A band above the threshold gives a negative limit, and an inclination of
    // 0 or more then picks gravity.
    const int lower = static_cast<int>(threshold) - static_cast<int>(band);
    return inclination < static_cast<float>(lower) ? kDialMagneticToolface : kDialGravityToolface;
}

SurveyListUpdate SurveyListTexts(const ProbeRealtimeRecord& record, const CorrectionSettings& corrections,
                                 const GammaCoefficients& gamma, uint8_t toolfaceThreshold, uint8_t toolfaceBand,
                                 const platform::OleDateTime& now)
{
    SurveyListUpdate out;
    const SurveyRecord& s = record.survey;
    // Tested on the raw values, since a correction could turn a zero angle into a nonzero one.
    if (s.inclination == 0.0f && s.azimuth == 0.0f && s.gt == 0.0f && s.gravityToolface == 0.0f &&
        record.batteryVoltage == 0.0f) {
        out.ignored = true;
        return out;
    }

    const auto azimuth = static_cast<float>(NormalizeAngle360(CorrectedAzimuth(corrections, s.azimuth)));
    const auto gravity = static_cast<float>(NormalizeAngle360(CorrectedToolface(corrections, s.gravityToolface)));
    const auto magnetic = static_cast<float>(NormalizeAngle360(CorrectedToolface(corrections, s.magneticToolface)));
    auto f = [](const char* format, float v) { return FormatC(format, static_cast<double>(v)); };

    auto& v = out.values;
    v[0] = f("%6.2f", s.inclination);
    v[1] = f("%6.1f", azimuth);
    v[2] = f("%6.1f", s.dip);
    v[3] = f("%6.1f", gravity);
    v[4] = f("%6.1f", magnetic);
    v[5] = f("%6.1f", s.temperature);
    v[6] = f("%6.1f", record.batteryVoltage);
    for (std::size_t i = 0; i < 6; ++i)
        v[7 + i] = f("%6.4f", s.corrected[i]);
    v[13] = f("%6.4f", s.gt);
    v[14] = f("%6.4f", s.mt);
    v[15] = platform::FormatDateTime(now, "%H:%M:%S");
    const uint16_t counts[] = {record.averageGamma, record.upGamma, record.downGamma};
    for (std::size_t i = 0; i < 3; ++i) {
        float api = 0.0f;
        // One failed conversion leaves its own row empty and the loop goes on to the next count.
        if (ConvertGammaCount(static_cast<float>(counts[i]), gamma, &api))
            v[16 + i] = f("%6.1f", api);
        else
            out.gammaNotConverted = true;
    }
    v[19] = FormatC("%d", static_cast<int>(record.rotation));
    // Full scale is 65535, not 65536: a count of 16384 shows as 90.0 and 65535 as 360.0.
    v[20] = FormatC("%6.1f", static_cast<double>(record.toolfaceCount) * 360.0 / 65535.0);

    out.dial.push_back({s.inclination, kDialInclination});
    out.dial.push_back({azimuth, kDialAzimuth});
    const int32_t item = ChooseToolfaceItem(s.inclination, toolfaceThreshold, toolfaceBand);
    out.dial.push_back({item == kDialMagneticToolface ? magnetic : gravity, item});
    return out;
}

std::optional<std::string> ReplayTimeText(bool listEmpty, const std::string& lastRowTime,
                                          const platform::OleDateTime& blockTime)
{
    // The first block time to arrive stays; later ones never overwrite it.
    if (listEmpty || !lastRowTime.empty())
        return std::nullopt;
    return platform::FormatDateTime(blockTime, kListTimeFormat);
}

}  // namespace displays
