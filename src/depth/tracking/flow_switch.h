#pragma once
// The flow switch test without its window: the probe's answers (state byte 1 on, 13 off, any
// other only counted), the seconds the switch has held its state, and the tone of each answer.

#include <cstdint>
#include <optional>
#include <string>

namespace depth {

inline constexpr char kFlowOnText[] = "流量开关：开";
inline constexpr char kFlowOffText[] = "流量开关：关";
inline constexpr uint8_t kFlowStateOn = 1;
inline constexpr uint8_t kFlowStateOff = 13;

struct FlowTone {
    int frequency = 0;  // Hz
    int durationMs = 0;
    bool operator==(const FlowTone&) const = default;
};
inline constexpr FlowTone kFlowOnTone{700, 100};
inline constexpr FlowTone kFlowOffTone{500, 500};

// " %02d ：%02d ：%02d" of hours (not limited to two digits), minutes and seconds.
std::string FlowHoldTimeText(int32_t seconds);

class FlowSwitchCounter {
public:
    struct Answer {
        std::optional<std::string> stateText;  // set for states 1 and 13
        std::optional<FlowTone> tone;
        std::string holdText;
    };

    // Everything 0: off, counter 0.
    void Reset() { *this = FlowSwitchCounter(); }
    Answer Apply(uint8_t state);
    // "时间清零": the counter only.
    void ResetCounter() { m_counter = 0; }

    int32_t Counter() const { return m_counter; }
    int32_t PresentState() const { return m_present; }

private:
    int32_t m_counter = 0;
    int32_t m_previous = 0;
    int32_t m_present = 0;
};

}  // namespace depth
