#pragma once
// The survey list of the decoded-value view: the value column of its 21 fixed rows for one
// real-time record of the directional probe, and the three values the dashboard gets from it
// (inclination, azimuth and one toolface, chosen by the coding table's switch threshold and
// band). Also the replay time that fills the last row of the decoded-value list.

#include "core/survey/correction_settings.h"
#include "core/devices/device_replies.h"
#include "core/survey/parameter_codes.h"
#include "displays/decoded_value_conversion.h"
#include "platform/ole_datetime.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace displays {

inline constexpr std::size_t kSurveyListRows = 21;
// Column "参数名称" of the survey list, by row.
extern const std::array<const char*, kSurveyListRows> kSurveyListNames;

// Dashboard items of WM_DATA_UPDATE: the parameter codes of the values.
inline constexpr int32_t kDialInclination = param_code::kInclination;
inline constexpr int32_t kDialAzimuth = param_code::kAzimuth;
inline constexpr int32_t kDialGravityToolface = param_code::kGravityToolface;
inline constexpr int32_t kDialMagneticToolface = param_code::kMagneticToolface;

struct SurveyListUpdate {
    // An all-zero record (inclination, azimuth, GT, gravity toolface and voltage all 0) is
    // ignored: nothing is shown or sent.
    bool ignored = false;
    std::array<std::string, kSurveyListRows> values;  // column "测量值"
    // Inclination (16), azimuth (17), then the chosen toolface (19 or 20), in this order.
    std::vector<DialPostEffect> dial;
    // Rows 16 to 18 stay empty: the environment coefficient gives no gamma value.
    bool gammaNotConverted = false;
};

// The toolface the dashboard gets: magnetic (20) below T - B degrees of inclination, else
// gravity (19). T and B are bytes 203 and 204 of the coding table.
int32_t ChooseToolfaceItem(float inclination, uint8_t threshold, uint8_t band);

SurveyListUpdate SurveyListTexts(const ProbeRealtimeRecord& record, const CorrectionSettings& corrections,
                                 const GammaCoefficients& gamma, uint8_t toolfaceThreshold, uint8_t toolfaceBand,
                                 const platform::OleDateTime& now);

// OnReplayTime: the text for the last row's time column, or nothing when the list is empty or
// that row already has a time.
std::optional<std::string> ReplayTimeText(bool listEmpty, const std::string& lastRowTime,
                                          const platform::OleDateTime& blockTime);

}  // namespace displays
