#pragma once
// The rebuild of the decoded-value list from the history when a tab is chosen: a pure function
// of the stored records and the tab. It only formats text; the rebuilt rows differ from the live
// ones where the stored record no longer tells what the live row knew (gamma counts, survey
// depth against resolution, the raw byte's format).

#include "core/telemetry/pulse_code.h"
#include "displays/decoded_value_conversion.h"

#include <span>
#include <vector>

namespace displays {

// The rows one stored record gives in a tab, appended to rows (none when the tab does not
// select it; several for a multi-channel code in tab 0).
void AppendHistoryRows(const _uPulseCode& record, int tab, const LwdConverter& convert,
                       std::vector<ListRowTexts>& rows);

// Every row of a tab, oldest record first.
std::vector<ListRowTexts> BuildHistoryRows(std::span<const _uPulseCode> history, int tab,
                                           const LwdConverter& convert);

}  // namespace displays
