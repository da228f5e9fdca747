/*
 * Decides which gamma records are logged, writes them to the main log and its copy, and carries
 * cell edits from one to the other. An offered record passes from PrepareOffer to DecideGammaKeep
 * and, if kept, to the main log and then the copy. The channel flags belong to the caller and live
 * from one offer to the next: they record which channels already have a value at the current
 * depth. The copy holds the same values with non-positive ones as 0, and an edit relies on this to
 * find the matching copy record.
 */
#include "displays/gamma_log.h"

#include "core/survey/parameter_codes.h"
#include "platform/text.h"
#include "shared/drill_state.h"

#include <cmath>
#include <optional>
#include <utility>

namespace displays {
namespace {

// The order total, up, down, left, right is shared with ValueAt, GammaChannelOfCode and the
// channel flags; changing it in one place would mix up channels.
std::array<float, 5> Values(const GammaDepthRecord& r)
{
    return {r.gamma, r.upGamma, r.downGamma, r.leftGamma, r.rightGamma};
}

// Index 4 and anything else lands on the right channel, so callers must stay within 0 to 4.
// EditCell does, as columns 2 to 6 become 0 to 4.
float& ValueAt(GammaDepthRecord& r, int channel)
{
    switch (channel) {
    case 0: return r.gamma;
    case 1: return r.upGamma;
    case 2: return r.downGamma;
    case 3: return r.leftGamma;
    default: return r.rightGamma;
    }
}

float CopyValue(float v)
{
    // A NaN fails the comparison too and becomes 0.
    return v > 0.0f ? v : 0.0f;
}

// The copy record that stands for this main-log record: what the copy stored for it and has not
// been rewritten since (the curve editor may recompute the true vertical depth, so that is not
// compared; its interpolated rows carry the date 0.0 and are never taken).
bool CopyMatches(const GammaDepthRecord& copy, const GammaDepthRecord& main)
{
    if (copy.time.date == 0.0)
        return false;
    const auto a = Values(copy);
    const auto b = Values(main);
    for (std::size_t k = 0; k < a.size(); ++k) {
        // The main value is converted before comparing: a main reading of -1 matches a stored 0.
        if (!(a[k] == CopyValue(b[k])))
            return false;
    }
    return copy.depth == main.depth && copy.drillState == main.drillState && copy.time == main.time;
}

}  // namespace

int GammaChannelOfCode(int code)
{
    using namespace param_code;
    switch (code) {
    case kGammaTotal: return 0;
    case kGammaUp: case kLwdGammaUp: return 1;
    case kGammaDown: case kLwdGammaDown: return 2;
    case kGammaLeft: case kLwdGammaLeft: return 3;
    case kGammaRight: case kLwdGammaRight: return 4;
    // An unlisted code belongs to no single channel; DecideGammaKeep then skips its per-channel
    // test.
    default: return -1;
    }
}

GammaKeepDecision DecideGammaKeep(const GammaDepthRecord& record, int code, float lastDepth,
                                  const GammaChannelFlags& flags)
{
    GammaKeepDecision d;
    // Two sets of flags are returned: flags holds whatever the verdict, while flagsIfWritten is
    // for the caller to adopt once the record is really in the logs.
    d.flags = flags;
    d.flagsIfWritten = flags;
    if (record.drillState != DrillStateDrilling && record.drillState != DrillStateRemeasure) {
        d.verdict = GammaKeepVerdict::NotDrilling;
        return d;
    }
    const auto values = Values(record);
    bool finite = std::isfinite(record.depth);
    for (const float v : values)
        finite = finite && std::isfinite(v);
    // Has to precede the depth test, where a NaN depth would pass for an unchanged one.
    if (!finite) {
        d.verdict = GammaKeepVerdict::NotFinite;
        return d;
    }
    // At a new depth no channel has been logged yet. With the last depth at 100.00, a record at
    // 100.20 clears the flags, and one at 100.004 is judged against them.
    if (DepthMovedOn(record.depth, lastDepth)) {
        d.flags = GammaChannelFlags{};
    } else {
        bool all = true;
        for (const bool f : d.flags)
            all = all && f;
        if (all) {
            d.verdict = GammaKeepVerdict::AllChannelsLogged;
            d.flagsIfWritten = d.flags;
            return d;
        }
    }
    d.flagsIfWritten = d.flags;
    const int channel = GammaChannelOfCode(code);
    if (channel >= 0 && d.flags[static_cast<std::size_t>(channel)]) {
        d.verdict = GammaKeepVerdict::ChannelLogged;
        return d;
    }
    d.verdict = GammaKeepVerdict::Keep;
    // Marks every channel with a positive value, not just the one named by code. From clear flags,
    // gamma 45 and upGamma 50 mark channels 0 and 1, so an up reading at the same depth is then
    // refused while a down reading is kept.
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (values[k] > 0.0f)
            d.flagsIfWritten[k] = true;
    }
    return d;
}

GammaDepthRecord MakeGammaCopyRecord(const GammaDepthRecord& record)
{
    GammaDepthRecord copy;
    copy.gamma = CopyValue(record.gamma);
    copy.upGamma = CopyValue(record.upGamma);
    copy.downGamma = CopyValue(record.downGamma);
    copy.leftGamma = CopyValue(record.leftGamma);
    copy.rightGamma = CopyValue(record.rightGamma);
    copy.depth = record.depth;
    copy.tvd = 0.0f;
    copy.drillState = record.drillState;
    copy.time = record.time;
    return copy;
}

std::string FormatGammaCell(std::size_t row, const GammaDepthRecord& record, int column)
{
    switch (column) {
    case 0:
        return platform::FormatC("%d", static_cast<int>(row));
    case 1:
        return platform::FormatC("%0.2f", static_cast<double>(record.depth));
    // Columns 2 to 6 map to values 0 to 4. An absent reading shows as blank, which ReadEditedCell
    // turns back into 0.
    case 2: case 3: case 4: case 5: case 6: {
        const float v = Values(record)[static_cast<std::size_t>(column - 2)];
        return v > 0.0f ? platform::FormatC("%0.1f", static_cast<double>(v)) : std::string();
    }
    case 7:
        return std::string(DrillStateText(record.drillState));
    case 8:
        return platform::FormatDateTime(record.time, "%Y-%m-%d %H:%M:%S");
    default:
        return {};
    }
}

GammaPlotPoint GammaPlotPointFromCells(const GammaCurveCells& cells)
{
    // An empty cell plots as -1, which keeps it apart from a cell that reads 0.
    const auto value = [](std::string_view text) {
        return text.empty() ? -1.0f : static_cast<float>(platform::ParseDoubleLax(text));
    };
    GammaPlotPoint p;
    p.depth = static_cast<float>(platform::ParseDoubleLax(cells[0]));
    p.total = value(cells[1]);
    p.up = value(cells[2]);
    p.down = value(cells[3]);
    p.left = value(cells[4]);
    p.right = value(cells[5]);
    return p;
}

void BuildGammaCurve(std::span<const GammaCurveCells> rows, std::vector<GammaPlotPoint>& out)
{
    out.clear();
    out.reserve(rows.size());
    for (const GammaCurveCells& row : rows)
        out.push_back(GammaPlotPointFromCells(row));
}

GammaLogs::OfferResult GammaLogs::Offer(const GammaDepthRecord& record, int code, GammaChannelFlags& flags)
{
    OfferResult result;
    float lastDepth = 0.0f;
    const DepthRecordLog* failedLog = nullptr;
    if (!PrepareOffer(m_main, m_copy, record.depth, record.drillState, GammaDepthRecord::kDepthOffset, lastDepth,
                      &result.error, &failedLog)) {
        result.failed = true;
        return result;
    }
    const GammaKeepDecision decision = DecideGammaKeep(record, code, lastDepth, flags);
    result.verdict = decision.verdict;
    // Taken over even when the record is dropped, so that the clearing at a new depth is not lost.
    flags = decision.flags;
    if (decision.verdict != GammaKeepVerdict::Keep)
        return result;

    std::array<uint8_t, GammaDepthRecord::kSize> bytes{};
    record.Write(bytes.data());
    // The main log is written first, and a failure there leaves the copy without the record as
    // well. If only the copy fails, mainAppended is true and written stays false.
    if (!m_main.Append(bytes, record.depth, &result.error)) {
        result.failed = true;
        return result;
    }
    result.mainAppended = true;
    MakeGammaCopyRecord(record).Write(bytes.data());
    if (!m_copy.Append(bytes, record.depth, &result.error)) {
        result.failed = true;
        return result;
    }
    result.written = true;
    // The channels count as logged only after both appends have succeeded.
    flags = decision.flagsIfWritten;
    return result;
}

GammaLogs::EditResult GammaLogs::EditCell(std::size_t row, int column, std::string_view text)
{
    // The record as it was before the edit; the copy still holds the old values, so this is what
    // it must be matched with.
    GammaDepthRecord before;
    float value = 0.0f;
    EditResult result = EditRecordCell<GammaDepthRecord>(
        m_main, row, column, 6, text,
        [](GammaDepthRecord& record, int c, float v) {
            if (c == 1)
                record.depth = v;
            else
                ValueAt(record, c - 2) = v;
        },
        &before, &value);
    // From here on the main log has the new value and the status stays Written. Trouble with the
    // copy only adds a message and leaves copyChanged false.
    if (result.status != EditStatus::Written)
        return result;

    const auto mainCount = m_main.CountRecords(&result.message);
    if (!mainCount) {
        result.message = "副本 " + m_copy.path().string() + " 未修改：" + result.message;
        return result;
    }
    if (!m_copy.Exists()) {
        result.message = "副本 " + m_copy.path().string() + " 不存在，未修改";
        return result;
    }
    // Counting from the end lines the logs up even when their lengths differ, as long as their
    // tails agree. Row 97 of 100 gives 3, which in a copy of 120 records is index 117.
    const std::size_t fromEnd = *mainCount - row;  // 1 for the last record
    bool found = false;
    std::string error;
    const bool ok = m_copy.Modify(
        [&](std::vector<uint8_t>&, std::vector<uint8_t>& records) {
            const std::size_t size = GammaDepthRecord::kSize;
            const std::size_t count = records.size() / size;
            const auto matchAt = [&](std::size_t i) {
                return CopyMatches(GammaDepthRecord::Read(records.data() + i * size), before);
            };
            std::optional<std::size_t> at;
            // The likely place is tried first; the size test keeps the subtraction from wrapping
            // when the copy is shorter.
            if (fromEnd <= count && matchAt(count - fromEnd))
                at = count - fromEnd;
            // Otherwise the search runs backwards, so among several matches the latest record is
            // taken.
            for (std::size_t i = count; !at && i > 0; --i) {
                if (matchAt(i - 1))
                    at = i - 1;
            }
            if (!at)
                return false;
            uint8_t* target = records.data() + *at * size;
            // Read from the copy and changed in one field, so a true vertical depth stored there
            // survives the edit.
            GammaDepthRecord copy = GammaDepthRecord::Read(target);
            if (column == 1)
                copy.depth = value;
            else
                ValueAt(copy, column - 2) = CopyValue(value);
            copy.Write(target);
            found = true;
            return true;
        },
        &error);
    if (!ok) {
        result.message = "副本 " + m_copy.path().string() + " 未修改：" + error;
        return result;
    }
    // Modify also succeeds when the callback finds no match and declines the rewrite; found tells
    // that case apart.
    if (!found) {
        result.message = "副本 " + m_copy.path().string() + " 中没有与该行对应的记录，副本未修改";
        return result;
    }
    result.copyChanged = true;
    result.message.clear();
    return result;
}

}  // namespace displays
