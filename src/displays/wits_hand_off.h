#pragma once
// What one decoded value hands to the Wits program: survey values as WM_WITS_SURVEY_VALUE
// posts and gamma and resistivity records as WM_COPYDATA, in the order Wits gets them. A pure
// function of the value and the records the decoded-value list built for it; the sender gives
// the messages to the window link.

#include "shared/gamma_depth_record.h"
#include "shared/res_depth_record.h"

#include <cstdint>
#include <vector>

namespace displays {

inline constexpr char kWitsTitle[] = "Wits";

// Items of WM_WITS_SURVEY_VALUE.
inline constexpr int32_t kWitsSurveyDepthItem = 15;
inline constexpr int32_t kWitsInclinationItem = 16;
inline constexpr int32_t kWitsAzimuthItem = 17;
// WPARAM of WM_COPYDATA: the constant 0 or 2, not a window handle.
inline constexpr uint32_t kWitsGammaWParam = 0;
inline constexpr uint32_t kWitsResWParam = 2;

struct WitsMessage {
    enum class Kind : uint8_t { SurveyValue, CopyData };

    Kind kind = Kind::SurveyValue;
    // SurveyValue: WPARAM carries the bits of the float, LPARAM the item.
    float value = 0.0f;
    int32_t item = 0;
    // CopyData
    uint32_t wParam = 0;
    uint32_t dwData = 0;  // parameter code or LWD channel number
    std::vector<uint8_t> bytes;

    bool operator==(const WitsMessage&) const = default;
};

struct WitsHandOffInput {
    int code = 0;            // parameter code
    uint8_t flags = 0;       // bit 0: the value belongs to the survey sequence
    float value = 0.0f;      // as corrected (azimuth: after the declination, in [0, 360))
    float surveyDepth = 0.f; // the directional probe's sensor depth
    GammaDepthRecord gamma;  // gamma codes: the record built for this value
    // Resistivity codes: the record built for this value. Multi-channel codes: every channel of
    // the value filled; the hand-off cuts it down to channels 1..k for the k-th message.
    ResDepthRecord res;
};

struct WitsHandOffResult {
    std::vector<WitsMessage> messages;
    // Hand-offs left out because a value or record held a non-finite float (a survey pair
    // counts once, a record once).
    int refused = 0;
};

WitsHandOffResult WitsHandOff(const WitsHandOffInput& input);

// The channels of a multi-channel code: first resistivity channel, channel count and the
// channel numbers Wits gets them under. Count 0 for any other code.
struct WitsChannelGroup {
    std::size_t firstChannel = 0;
    std::size_t count = 0;
    uint32_t numbers[8] = {};
};
WitsChannelGroup WitsChannels(int code);

}  // namespace displays
