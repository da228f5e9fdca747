#pragma once
// A pressure pipeline sink that takes every call and does nothing: tests and benchmarks derive
// from it and override only what they look at.

#include "core/telemetry/pressure_pipeline.h"

#include <array>
#include <cstdint>
#include <string>

namespace sim {

class QuietPressureSink : public PressureSink {
public:
    void DecodedRecord(_uPulseCode) override {}
    void ReplayTime(platform::OleDateTime) override {}
    void BlockMaximum(float, bool) override {}
    void WaveSamples(std::array<float, SamplePacket::kSamples>, int) override {}
    bool DisplayLinked() const override { return false; }
    void DisplayValue(uint8_t, float) override {}
    void DisplayPressures(std::array<float, SamplePacket::kSamples>, int) override {}
    void DisplayPumpState(bool) override {}
    void DecoderStatusChanged(DecoderStatus, DecoderStatusTexts) override {}
    void PumpStatus(bool, std::string) override {}
    void DecoderReset() override {}
    void BoxLinked() override {}
    void Notice(PipelineNotice, std::string) override {}
};

}  // namespace sim
