#pragma once
// What the tests of the decoding road share: a small coding table whose transmissions are short,
// and a stand-in for the decoded-value list that keeps every record the frame hands it.

#include "core/survey/pulse_mode_record.h"
#include "core/telemetry/pulse_code.h"
#include "platform/message_target.h"
#include "shared/message_ids.h"

#include <any>
#include <cstdint>
#include <vector>

namespace testenv {

// Sequence 3 the survey (inclination and azimuth, four symbols each), sequence 2 gamma (three
// symbols) and resistivity channel code 213 (two raw symbols); roles A and C sequence 3, B 2.
inline PulseModeRecord SurveyAndGammaTable(uint8_t pulseWidth = 10)
{
    PulseModeRecord table = DefaultPulseModeRecord();
    table.pulseWidth = pulseWidth;
    for (auto& seq : table.sequences)
        seq.fill(CodingEntry{});
    table.Sequence(3)[0].code = 16;
    table.Sequence(3)[0].SetCounts(4, 1);
    table.Sequence(3)[1].code = 17;
    table.Sequence(3)[1].SetCounts(4, 1);
    table.Sequence(2)[0].code = 50;
    table.Sequence(2)[0].SetCounts(3, 1);
    table.Sequence(2)[1].code = 213;
    table.Sequence(2)[1].SetCounts(2, 1);
    table.roleA = 3;
    table.roleB = 2;
    table.roleC = 3;
    return table;
}

// The frame's decoded-value list as a plain endpoint (FrameShell::DisplayPanes::dataListTarget).
struct DecodedRecordList {
    DecodedRecordList()
    {
        target.MapMessage(messages::WM_DECODED_RECORD, [this](const _uPulseCode& record, const platform::Message&) {
            records.push_back(record);
            return intptr_t{0};
        });
    }
    platform::MessageTarget target;
    std::vector<_uPulseCode> records;
};

}  // namespace testenv
