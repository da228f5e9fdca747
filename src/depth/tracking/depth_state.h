#pragma once
// The state of the depth dialog CDepthSysDlg as one value: the dialog's fields, named as it names
// them, lengths and depths in m, loads in kN. The tracker holds it; the member dialogs read it and
// change it through the tracker's operations.

#include "platform/ole_datetime.h"

#include <cstdint>

namespace depth {

struct DepthState {
    int32_t firstReadingSeen = 0;
    int32_t encoderCount = 0;
    int32_t hookloadRaw = 0;
    int32_t winchIndex = 0;
    int32_t hookloadIndex = 0;
    float hookScale = 0.0f;
    float hookOffset = 0.0f;
    float weightPerMetre = 0.0f;
    float hookloadConstant = 0.0f;
    float totalHookload = 0.0f;
    float pipeLength = 0.0f;
    float startLength = 0.0f;
    float referenceDepth = 0.0f;
    float kellyLength = 0.0f;
    float slipsThreshold = 0.0f;
    float blockZero = 0.0f;
    float holeDepth = 0.0f;
    float recordInterval = 0.0f;
    int32_t autoCorrect = 0;
    float lastLoggedDepth = 0.0f;
    float apparentHookload = 0.0f;
    float weightOnBit = 0.0f;
    float blockHeight = 0.0f;
    float blockHeightAtSlips = 0.0f;
    float kellyIn = 0.0f;
    float bitDepth = 0.0f;
    float bitOffBottom = 0.0f;
    int32_t drillState = 0;  // DrillState: 0 none, 1 drilling, 2 in slips, 3 re-measure
    int32_t timeInterval = 1;
    int32_t inSlips = 0;
    int32_t leftSlips = 0;
    int32_t ropStarted = 0;        // drilling-time started
    float ropDepth = 0.0f;         // drilling-time depth (latest tick)
    float ropStartDepth = 0.0f;    // drilling-time start depth
    platform::OleDateTime ropStartTime;
    // The last pipe-tally correction (new less old hole depth).
    float depthCorrection = 0.0f;
};

}  // namespace depth
