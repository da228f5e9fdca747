/*
 * Decides which resistivity records are kept, writes them to a main log and a copy, and turns
 * records into cell text and plot points. In ResLogs::Offer, PrepareOffer supplies the last depth,
 * DecideResKeep judges the record against the caller's channel flags, and a kept record is
 * appended to the main log and then to the copy. The flags mark what has been logged at the
 * current depth, so ResFlagOfChannel and ResFlagOfCode must agree on their numbering. BuildResPlot
 * works apart from this, from cell text.
 */
#include "displays/res_log.h"

#include "core/survey/parameter_codes.h"
#include "platform/text.h"
#include "shared/drill_state.h"

#include <cmath>
#include <optional>
#include <utility>

namespace displays {

// Channels below kNormal have a flag each, while each of the next four groups shares one flag. The
// tests rely on the limits rising in this order. From kAziGamma on it is one flag per channel
// again, so kAziGamma + 2 gives 26.
std::size_t ResFlagOfChannel(std::size_t channel)
{
    using namespace res_channel;
    if (channel < kNormal)
        return channel;
    if (channel < kBoundary)
        return 20;
    if (channel < kResImage)
        return 21;
    if (channel < kGammaImage)
        return 22;
    if (channel < kAziGamma)
        return 23;
    return 24 + (channel - kAziGamma);
}

int ResFlagOfCode(int code)
{
    using namespace param_code;
    if (code >= kLwdResShallow && code <= kLwdResDeepRight)
        return code - kLwdResShallow;
    if (code >= kLwdResGammaAverage && code <= kLwdResGammaRight)
        return 15 + (code - kLwdResGammaAverage);
    switch (code) {
    case kLwdResNormal: return 20;
    case kLwdResBoundary: return 21;
    case kLwdResImage: return 22;
    case kLwdGammaImage: return 23;
    case kGammaTotal: return 24;
    // Two codes for the same direction share a flag, so a value logged under one also counts as
    // logged for the other.
    case kGammaUp: case kLwdGammaUp: return 25;
    case kGammaDown: case kLwdGammaDown: return 26;
    case kGammaLeft: case kLwdGammaLeft: return 27;
    case kGammaRight: case kLwdGammaRight: return 28;
    // DecideResKeep takes -1 as having no flag and skips its test for a logged channel.
    default: return -1;
    }
}

ResKeepDecision DecideResKeep(const ResDepthRecord& record, int code, float lastDepth,
                              const ResChannelFlags& flags)
{
    ResKeepDecision d;
    d.flags = flags;
    if (record.drillState != DrillStateDrilling && record.drillState != DrillStateRemeasure) {
        d.verdict = ResKeepVerdict::NotDrilling;
        return d;
    }
    bool finite = std::isfinite(record.depth);
    for (const float v : record.channels)
        finite = finite && std::isfinite(v);
    if (!finite) {
        d.verdict = ResKeepVerdict::NotFinite;
        return d;
    }
    // A new depth starts with no flags set, so neither AllChannelsLogged nor ChannelLogged can
    // refuse its first record.
    if (DepthMovedOn(record.depth, lastDepth)) {
        d.flags = ResChannelFlags{};
    } else {
        bool all = true;
        for (const bool f : d.flags)
            all = all && f;
        if (all) {
            d.verdict = ResKeepVerdict::AllChannelsLogged;
            return d;
        }
    }
    const int flag = ResFlagOfCode(code);
    if (flag >= 0 && d.flags[static_cast<std::size_t>(flag)]) {
        d.verdict = ResKeepVerdict::ChannelLogged;
        return d;
    }
    bool any = false;
    for (std::size_t k = 0; k < record.channels.size(); ++k) {
        // Each positive channel sets its flag, not just the one the code stands for. A later code
        // at this depth whose value was already in the record is then refused as ChannelLogged.
        if (record.channels[k] > 0.0f) {
            d.flags[ResFlagOfChannel(k)] = true;
            any = true;
        }
    }
    d.verdict = any ? ResKeepVerdict::Keep : ResKeepVerdict::NoChannel;
    return d;
}

std::string FormatResCell(std::size_t row, const ResDepthRecord& record, int column)
{
    if (column == 0)
        return platform::FormatC("%d", static_cast<int>(row));
    if (column == 1)
        return platform::FormatC("%.2f", static_cast<double>(record.depth));
    if (column >= 2 && column < 2 + static_cast<int>(ResDepthRecord::kChannelCount)) {
        const float v = record.channels[static_cast<std::size_t>(column - 2)];
        // Zero and negative values show as an empty cell, matching DecideResKeep, which does not
        // count them as measured.
        return v > 0.0f ? platform::FormatC("%0.1f", static_cast<double>(v)) : std::string();
    }
    if (column == kResStateColumn)
        return std::string(DrillStateText(record.drillState));
    if (column == kResTimeColumn)
        return platform::FormatDateTime(record.time, "%Y-%m-%d %H:%M:%S");
    return {};
}

void BuildResPlot(std::span<const ResPlotCells> rows, std::vector<ResDepthRecord>& out)
{
    out.clear();
    out.reserve(rows.size());
    // Lives across the rows on purpose of the carry-over: a value below 1 leaves the channel at
    // its last good value. After a row with rs 5 and rm 3, a row with rs 0 and rm 4 gives shallow
    // 5 and medium 4. A row with no value of at least 1 adds no point.
    ResDepthRecord buffer;  // all zero
    for (const ResPlotCells& row : rows) {
        buffer.depth = static_cast<float>(platform::ParseDoubleLax(row.depth));
        bool set = false;
        const auto take = [&](std::string_view text, std::size_t channel) {
            const float v = static_cast<float>(platform::ParseDoubleLax(text));
            if (v >= 1.0f) {
                buffer.channels[channel] = v;
                set = true;
            }
        };
        take(row.rs, res_channel::kShallow);
        take(row.rm, res_channel::kMedium);
        take(row.rd, res_channel::kDeep);
        if (set)
            out.push_back(buffer);
    }
}

ResLogs::OfferResult ResLogs::Offer(const ResDepthRecord& record, int code, ResChannelFlags& flags)
{
    OfferResult result;
    const auto fail = [&result](const DepthRecordLog& log) {
        result.failed = true;
        result.boxText = "电阻率记录无法写入 \"" + log.path().string() + "\"：" + result.error;
        return result;
    };
    float lastDepth = 0.0f;
    const DepthRecordLog* failedLog = nullptr;
    if (!PrepareOffer(m_main, m_copy, record.depth, record.drillState, ResDepthRecord::kDepthOffset, lastDepth,
                      &result.error, &failedLog))
        return fail(*failedLog);
    const ResKeepDecision decision = DecideResKeep(record, code, lastDepth, flags);
    result.verdict = decision.verdict;
    // Handed back for refused records too, because a new depth may have cleared them.
    flags = decision.flags;
    if (decision.verdict != ResKeepVerdict::Keep)
        return result;

    std::array<uint8_t, ResDepthRecord::kSize> bytes{};
    record.Write(bytes.data());
    if (!m_main.Append(bytes, record.depth, &result.error))
        return fail(m_main);
    // Set before the copy is tried, so a caller can tell a failed copy (mainAppended without
    // written) from a failed main log.
    result.mainAppended = true;
    if (!m_copy.Append(bytes, record.depth, &result.error))
        return fail(m_copy);
    result.written = true;
    return result;
}

ResLogs::EditResult ResLogs::EditCell(std::size_t row, int column, std::string_view text)
{
    // Columns are numbered as in FormatResCell: 1 is the depth and 2 is channel 0.
    return EditRecordCell<ResDepthRecord>(m_main, row, column, 51, text, [](ResDepthRecord& record, int c, float value) {
        if (c == 1)
            record.depth = value;
        else
            record.channels[static_cast<std::size_t>(c - 2)] = value;
    });
}

}  // namespace displays
