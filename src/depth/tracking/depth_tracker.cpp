/*
 * Turns each depth-unit reading into hookloads, block height, bit depth, hole depth and a drill
 * state, and takes in the user's corrections, settings and calibrations. Everything meets in
 * m_state: OnDepthRecord works through it in a fixed order, and the other entry points change the
 * values that the next reading starts from. The central relation is referenceDepth = bitDepth +
 * blockHeight; while the pipe hangs on the hook the reference stays put and block movement alone
 * moves the bit. OnInitDialog comes before the first reading, because it loads the settings and
 * clears the slips and first-reading flags.
 */
#include "depth/tracking/depth_tracker.h"

#include "depth/tracking/depth_logs.h"
#include "platform/byte_io.h"
#include "platform/file_io.h"
#include "platform/text.h"
#include "shared/drill_state.h"
#include "shared/gamma_depth_record.h"
#include "shared/typed_number.h"

#include <climits>
#include <cmath>

namespace depth {
namespace {

// The rounding matters beyond display: ShowDepths keeps the bit depth in this form, and the
// drilling time per metre is worked out from that text.
std::string Fixed2(float value)
{
    return platform::FormatC("%0.2f", static_cast<double>(value));
}

// The framework's float exchange format (FLT_DIG significant digits).
std::string ExchangeFloat(float value)
{
    // Six significant digits, trailing zeros dropped: 12.50 shows as "12.5" and 1234.567 as
    // "1234.57", so an edit can show fewer digits than m_state holds.
    return platform::FormatC("%g", static_cast<double>(value));
}

DepthResult RefusedEntry(int controlId, const char* text)
{
    // No texts are set, so a refusal leaves the displays and the user's typed entry as they were.
    DepthResult result;
    result.refused = true;
    result.refusal = text;
    result.refusedControl = controlId;
    return result;
}

// A "←" button's entry: the typed number, the text shown unchanged in the display edit and the
// entry emptied; or *result refused and nothing else when the whole text is not one number (a
// slip would set a depth to 0 or 1) or the number lies outside what the quantity can be (it would
// put inf into the files and the hookloads).
std::optional<float> TakeEntry(std::string_view typed, NumberRange range, int displayId, int entryId,
                               DepthResult& result)
{
    // The range check sits here, before the narrowing to float, so callers can store the returned
    // value directly.
    const TypedNumber value = ReadTypedNumber(typed, range);
    if (!value) {
        result = RefusedEntry(entryId, value.status == TypedStatus::OutOfRange ? kOutOfRangeText : kNotANumberText);
        return std::nullopt;
    }
    // Shown as typed: "12.5" stays "12.5" until a later reading writes its own two-decimal text
    // over it.
    result.texts.Set(displayId, std::string(typed));
    result.texts.Set(entryId, "");
    return static_cast<float>(value.value);
}

// Lets one operation touch several files and report each failure, in the order the files were
// tried, without stopping at the first.
void Collect(DepthResult& result, std::optional<FileFailure> failure)
{
    if (failure)
        result.failures.push_back(std::move(*failure));
}

std::optional<FileFailure> LogEditFailure(const std::filesystem::path& path, const LogEditResult& edit)
{
    // Any status other than Failed counts as no failure and gives the user no message.
    if (edit.status != LogEditStatus::Failed)
        return std::nullopt;
    return FileFailure{path, {}, edit.error};
}

// Whole seconds from one local date-time to another.
long long SecondsBetween(const platform::OleDateTime& from, const platform::OleDateTime& to)
{
    // Dates count in days, so the difference is scaled by 86400 and rounded; 30 s is about
    // 0.000347 of a day and may come back as 29.9999, which truncation would turn into 29.
    return std::llround((to.date - from.date) * 86400.0);
}

}  // namespace

// ---- DepthPaths and ControlTexts

DepthPaths DepthPaths::In(const std::filesystem::path& folder)
{
    DepthPaths paths;
    paths.settings = folder / "depth.ini";
    paths.depthLog = folder / "depth.log";
    paths.depthTimeLog = folder / "depth2.log";
    paths.gammaLog = folder / "gmdepth.log";
    paths.winch = folder / "winch.ini";
    paths.hookload = folder / "hookload.ini";
    paths.pipeTally = folder / "pipelist.ini";
    return paths;
}

// Keeps one text per id: a later Set replaces the earlier text in its old position.
// OnSetTotalHookload and its siblings can therefore write a display without checking for an
// earlier entry.
void ControlTexts::Set(int id, std::string text)
{
    for (auto& entry : m_texts) {
        if (entry.first == id) {
            entry.second = std::move(text);
            return;
        }
    }
    m_texts.emplace_back(id, std::move(text));
}

// On an id held by both lists, the text from other wins.
void ControlTexts::Append(const ControlTexts& other)
{
    for (const auto& [id, text] : other)
        Set(id, text);
}

// The pointer refers into the stored list, so use it before the next Set, which may overwrite or
// move the text. An id that was not set gives null.
const std::string* ControlTexts::Find(int id) const
{
    for (const auto& entry : m_texts) {
        if (entry.first == id)
            return &entry.second;
    }
    return nullptr;
}

// ---- DepthTracker

DepthTracker::DepthTracker(DepthTrackerHost& host, PipeTally& tally, DepthPaths paths)
    : m_host(host), m_tally(tally), m_paths(std::move(paths)), m_winchFile(m_paths.winch),
      m_readSettings([](const std::filesystem::path& path, std::string* error) {
          return platform::ReadWholeFile(path, DepthSettings::kSize, error);
      })
{
}

// DrillStateNone and any unknown value fall through to the dashes.
std::string DepthTracker::StateText(int32_t state)
{
    switch (state) {
    case DrillStateDrilling:
        return "钻进";
    case DrillStateInSlips:
        return "坐卡";
    case DrillStateRemeasure:
        return "复测";
    default:
        return "- - - -";
    }
}

// Only stores the fit. The apparent hookload and the weight on bit keep their old values until the
// next reading applies the new scale and offset.
void DepthTracker::ApplyHookloadFit(int32_t hookloadIndex, float hookScale, float hookOffset)
{
    m_state.hookloadIndex = hookloadIndex;
    m_state.hookScale = hookScale;
    m_state.hookOffset = hookOffset;
}

// startLength is subtracted in the pipe length, so it shifts the total hookload from the next
// reading on; autoCorrect decides whether a connection asks the tally for a depth correction.
void DepthTracker::SetTallyStart(float startLength, bool autoCorrect)
{
    m_state.startLength = startLength;
    m_state.autoCorrect = autoCorrect ? 1 : 0;
}

// Built on referenceDepth and not bitDepth, so moving the block does not change the calculated
// weight. Reference 1030, kelly 12 and start length 18 give 1000 m of pipe; at 0.3 per metre with
// a constant of 20 the total is 320.
void DepthTracker::RecomputeHookload()
{
    m_state.pipeLength = m_state.referenceDepth - m_state.kellyLength - m_state.startLength;
    m_state.totalHookload = m_state.weightPerMetre * m_state.pipeLength + m_state.hookloadConstant;
}

void DepthTracker::ShowDepths(ControlTexts& texts)
{
    // Kept as a member because UpdateRateOfPenetration reads the depth back from this text.
    m_bitDepthText = Fixed2(m_state.bitDepth);
    texts.Set(control::kBitOffBottom, Fixed2(m_state.bitOffBottom));
    texts.Set(control::kBitDepth, m_bitDepthText);
    texts.Set(control::kHoleDepth, Fixed2(m_state.holeDepth));
}

DepthResult DepthTracker::OnDepthRecord(std::span<const uint8_t, 8> payload)
{
    DepthResult result;
    const int32_t count = platform::LoadI32(payload.data());
    const uint16_t raw = platform::LoadU16(payload.data() + 6);  // bytes 4 and 5 are not used
    std::optional<float> travel;
    // The count is checked before it is converted, so an out-of-range count never reaches the
    // travel calculation.
    if (CountInRange(count))
        travel = Travel().CountsToTravel(count);
    // Refused before m_state is touched: a bad reading leaves depths, slips flags and files as
    // they were and is only counted. The result carries no refusal text and no control.
    if (!travel || !std::isfinite(*travel)) {
        ++m_refusedReadings;
        result.refused = true;
        return result;
    }
    const bool remeasure = m_host.IsChecked(control::kRemeasure);

    // 1-4: count, hookloads, weight on bit.
    m_state.encoderCount = count;
    m_state.hookloadRaw = raw;
    result.texts.Set(control::kEncoderCount, platform::FormatC("%d", count));
    // Raw 2000 with scale 0.05 and offset -10 gives 90. This value is compared with the slips
    // threshold below.
    m_state.apparentHookload = static_cast<float>(m_state.hookloadRaw) * m_state.hookScale + m_state.hookOffset;
    result.texts.Set(control::kApparentHookload, Fixed2(m_state.apparentHookload));
    RecomputeHookload();
    result.texts.Set(control::kTotalHookload, Fixed2(m_state.totalHookload));
    // What the hook does not carry rests on the bottom: a total of 320 and an apparent 300 leave
    // 20 on the bit. Both hookloads must already be those of this reading.
    m_state.weightOnBit = m_state.totalHookload - m_state.apparentHookload;
    result.texts.Set(control::kWeightOnBit, Fixed2(m_state.weightOnBit));

    // 5-6: block height (the travel is in mm, worked in double) and kelly-in.
    m_state.blockHeight =
        static_cast<float>(static_cast<double>(*travel) * 0.001 - static_cast<double>(m_state.blockZero));
    result.texts.Set(control::kBlockHeight, Fixed2(m_state.blockHeight));
    // Travel of 16500 mm with blockZero 12 gives a block height of 4.5 m; a 12 m kelly is then 7.5
    // m in.
    m_state.kellyIn = m_state.kellyLength - m_state.blockHeight;
    result.texts.Set(control::kKellyIn, Fixed2(m_state.kellyIn));

    // 7: the first reading places the bit.
    if (m_state.firstReadingSeen == 0) {
        // Needed when the program starts in the slips: that branch does not compute a bit depth,
        // so without this step it would hold a depth unrelated to the current block height.
        m_state.firstReadingSeen = 1;
        m_state.bitDepth = m_state.referenceDepth - m_state.blockHeight;
    }

    // A hook load below the threshold means the slips carry the string. A load equal to the
    // threshold counts as out of the slips.
    if (m_state.slipsThreshold > m_state.apparentHookload) {
        // 8: in the slips; the bit depth holds.
        m_state.leftSlips = 0;
        m_state.drillState = DrillStateInSlips;
        // Only the first reading in the slips records the block height. The block then travels to
        // pick up the next pipe, and storing every reading would lose the height that the exit
        // test compares against.
        if (m_state.inSlips == 0) {
            m_state.inSlips = 1;
            m_state.blockHeightAtSlips = m_state.blockHeight;
        }
    } else {
        // 9: out of the slips.
        m_state.inSlips = 0;
        // Makes the exit work run once for each time the slips are left; entering the slips clears
        // leftSlips again.
        if (m_state.leftSlips == 0) {
            m_state.leftSlips = 1;
            // A small move means the same pipe was lifted again, so the reference holds. With bit
            // 1000 and block 2 at the slips, then block 12 on leaving, the reference goes from
            // 1002 to 1012 and the bit stays at 1000; the old reference would put it at 990.
            if (std::fabs(m_state.blockHeightAtSlips - m_state.blockHeight) > 5.0) {
                // A connection: the bit depth held through the slips continues from here.
                m_state.referenceDepth = m_state.bitDepth + m_state.blockHeight;
                if (m_state.autoCorrect != 0) {
                    float correction = 0.0f;
                    float holeDepth = m_state.holeDepth;
                    // The outputs are used only on a match; otherwise the hole depth and the
                    // reference stay as the connection left them.
                    if (m_tally.MatchTallyDepth(&correction, &holeDepth, m_state.holeDepth)) {
                        m_state.depthCorrection = correction;
                        m_state.holeDepth = holeDepth;
                        // Reference and bit move by the same amount, so the bit depth computed
                        // after this block keeps the correction and does not undo it.
                        m_state.referenceDepth = m_state.referenceDepth + m_state.depthCorrection;
                        m_state.bitDepth = m_state.bitDepth + m_state.depthCorrection;
                        // Both log corrections take the new hole depth, so they must follow its
                        // assignment. They also run before this reading can append a record of its
                        // own.
                        Collect(result, CorrectDepthLog(m_state.holeDepth, m_state.depthCorrection));
                        Collect(result, CorrectGammaDepthLog(m_state.holeDepth, m_state.depthCorrection));
                        m_host.GammaDepthCorrected(m_state.depthCorrection);
                    }
                }
                // Done at every connection, matched or not, and after the correction, so the
                // highlighted row belongs to the final hole depth.
                if (m_tally.WindowExists())
                    m_tally.HighlightCurrentPipe(m_state.holeDepth);
            }
        }
        // Applies to every reading out of the slips; the connection step above only changes the
        // reference it starts from.
        m_state.bitDepth = m_state.referenceDepth - m_state.blockHeight;
        // The previous reading's bit-off-bottom decides (recomputed from the new depths at the end of this reading).
        if (m_state.bitOffBottom <= 0.01)
            m_state.drillState = remeasure ? DrillStateRemeasure : DrillStateDrilling;
        else
            m_state.drillState = DrillStateNone;
    }

    // 10-11: the check boxes.
    if (m_host.IsChecked(control::kForceDrilling))
        m_state.drillState = remeasure ? DrillStateRemeasure : DrillStateDrilling;
    // Must precede the hole advance: with the bit held at the hole depth, the hole cannot grow.
    // Hole 1000, bit 1000.4 and block 8 become bit 1000 and reference 1008, so later readings
    // count on from there.
    if (m_host.IsChecked(control::kForceNotDrilling) && m_state.bitDepth > m_state.holeDepth) {
        m_state.bitDepth = m_state.holeDepth;
        m_state.referenceDepth = m_state.bitDepth + m_state.blockHeight;
    }

    // 12: the hole advances while drilling.
    if (m_state.drillState == DrillStateDrilling && m_state.bitDepth > m_state.holeDepth) {
        // Only DrillStateDrilling deepens the hole; remeasuring, slips and no state leave it
        // alone. AppendDepthLog then decides whether the advance is large enough for a record.
        m_state.holeDepth = m_state.bitDepth;
        Collect(result, AppendDepthLog());
    }

    // 13-15.
    m_state.bitOffBottom = m_state.holeDepth - m_state.bitDepth;
    ShowDepths(result.texts);
    result.texts.Set(control::kDrillState, StateText(m_state.drillState));
    // Comes last so that the settings take the finished depths of this reading; a failed save is
    // reported but does not undo the reading.
    Collect(result, SaveDepthSettings());
    return result;
}

DepthResult DepthTracker::OnDrawworksReset()
{
    DepthResult result;
    result.texts.Set(control::kEncoderCount, "10000");
    result.texts.Set(control::kBlockHeight, "0.00");
    m_state.blockHeight = 0.0f;
    const float travel = Travel().CountsToTravel(kZeroTravelCount).value_or(0.0f);
    // Makes the zero-travel count read as block height 0. If that count has no travel, the offset
    // falls back to 0.
    m_state.blockZero = travel * 0.001f - m_state.blockHeight;
    m_state.kellyIn = m_state.kellyLength - m_state.blockHeight;
    result.texts.Set(control::kKellyIn, Fixed2(m_state.kellyIn));
    return result;
}

DepthResult DepthTracker::OnSetTotalHookload(std::string_view typed)
{
    DepthResult result;
    const std::optional<float> value =
        TakeEntry(typed, kReadingRange, control::kTotalHookload, control::kTotalHookloadEntry, result);
    if (!value)
        return result;
    // Same pipe length as in RecomputeHookload, which cannot be called here because it would
    // rebuild the total from the old constant.
    m_state.pipeLength = m_state.referenceDepth - m_state.kellyLength - m_state.startLength;
    m_state.totalHookload = *value;
    // Solves the hookload formula for its constant: 350 typed with 0.3 per metre over 1000 m gives
    // 50, and the next reading arrives at 350 again while the reference holds.
    m_state.hookloadConstant = *value - m_state.weightPerMetre * m_state.pipeLength;
    m_state.weightOnBit = m_state.totalHookload - m_state.apparentHookload;
    result.texts.Set(control::kWeightOnBit, Fixed2(m_state.weightOnBit));
    return result;
}

DepthResult DepthTracker::OnSetBlockHeight(std::string_view typed)
{
    // Checked before TakeEntry, so a refusal for lack of travel leaves the typed entry in place
    // and the display unchanged.
    const std::optional<float> travel = Travel().CountsToTravel(m_state.encoderCount);
    if (!travel)
        return RefusedEntry(control::kBlockHeightEntry, kOutOfRangeText);
    DepthResult result;
    const std::optional<float> value =
        TakeEntry(typed, kLengthRange, control::kBlockHeight, control::kBlockHeightEntry, result);
    if (!value)
        return result;
    m_state.blockHeight = *value;
    // From now on the current count shows the typed height; kelly-in follows with the next reading.
    m_state.blockZero = *travel * 0.001f - *value;
    return result;
}

DepthResult DepthTracker::OnSetBitDepth(std::string_view typed)
{
    DepthResult result;
    const std::optional<float> value =
        TakeEntry(typed, kLengthRange, control::kBitDepth, control::kBitDepthEntry, result);
    if (!value)
        return result;
    m_state.bitDepth = *value;
    // Without a new reference, the next reading out of the slips would bring the old depth back.
    // Bit 1000 with block 4.5 gives 1004.5.
    m_state.referenceDepth = m_state.bitDepth + m_state.blockHeight;
    m_state.bitOffBottom = m_state.holeDepth - m_state.bitDepth;
    // Keeps the stored text equal to the display, so the drilling time uses the typed depth until
    // the next reading replaces it.
    m_bitDepthText = std::string(typed);
    result.texts.Set(control::kBitOffBottom, Fixed2(m_state.bitOffBottom));
    return result;
}

DepthResult DepthTracker::OnSetHoleDepth(std::string_view typed)
{
    DepthResult result;
    const std::optional<float> value =
        TakeEntry(typed, kLengthRange, control::kHoleDepth, control::kHoleDepthEntry, result);
    if (!value)
        return result;
    m_state.holeDepth = *value;
    // The next reading decides drilling from this value. A hole typed shallower than the bit makes
    // it negative, which counts as on bottom.
    m_state.bitOffBottom = m_state.holeDepth - m_state.bitDepth;
    result.texts.Set(control::kBitOffBottom, Fixed2(m_state.bitOffBottom));
    if (m_tally.WindowExists())
        m_tally.HighlightCurrentPipe(m_state.holeDepth);
    // The typed depth becomes the fixed point of the next stretch of both logs (the gamma log's
    // too, without its zero length), each only where it exists. lastLoggedDepth stays.
    const float fixedPoint = m_state.holeDepth;
    // The new depth already stands in m_state, and a failure here does not stop the gamma log
    // below from being tried.
    Collect(result, LogEditFailure(m_paths.depthLog, WriteHeaderDepth(m_paths.depthLog, DepthLogRecord::kSize,
                                                                      kMaxDepthLogRecords, fixedPoint)));
    Collect(result, LogEditFailure(m_paths.gammaLog, WriteHeaderDepth(m_paths.gammaLog, GammaDepthRecord::kSize,
                                                                      GammaDepthRecord::kMaxLogRecords, fixedPoint)));
    return result;
}

DepthResult DepthTracker::OnApply(const SettingsEntries& entries)
{
    // The data exchange's order: 1181, 1182, 1184, 1180 as floats, then 1183; the first bad
    // edit is refused and nothing is applied.
    // Each within what its quantity can be, so the hookloads made from them stay finite.
    struct FloatEntry {
        int id;
        const std::string* text;
        NumberRange range;
        float value;
    };
    FloatEntry floats[] = {
        {control::kKellyLength, &entries.kellyLength, kLengthRange, 0.0f},
        {control::kWeightPerMetre, &entries.weightPerMetre, kWeightPerMetreRange, 0.0f},
        {control::kSlipsThreshold, &entries.slipsThreshold, kReadingRange, 0.0f},
        {control::kRecordInterval, &entries.recordInterval, kLengthRange, 0.0f},
    };
    // Parsed values wait in the table and m_state is written only after the time interval has
    // passed too, so a refusal cannot leave half the settings changed.
    for (FloatEntry& entry : floats) {
        const TypedNumber parsed = ReadTypedNumber(*entry.text, entry.range);
        if (!parsed)
            return RefusedEntry(entry.id,
                                parsed.status == TypedStatus::OutOfRange ? kOutOfRangeText : kNotANumberText);
        entry.value = static_cast<float>(parsed.value);
    }
    // Whole seconds, at least 1: "0" is refused because the value becomes a timer period.
    const std::optional<int> interval = platform::ParseIntStrict(entries.timeInterval);
    if (!interval || *interval < 1)
        return RefusedEntry(control::kTimeInterval, kTimeIntervalRangeText);

    // The indexes follow the order of the table above; reordering its rows without these lines
    // would swap settings silently.
    m_state.kellyLength = floats[0].value;
    m_state.weightPerMetre = floats[1].value;
    m_state.slipsThreshold = floats[2].value;
    m_state.recordInterval = floats[3].value;
    m_state.timeInterval = *interval;
    // The user's settings on purpose: an unreadable file may be replaced from now on.
    m_settingsSaveHeld = false;
    DepthResult result;
    // The edits are rewritten from the stored values, so "12.50" comes back as "12.5".
    result.texts = SettingsEditTexts();
    return result;
}

// Acts on ticking only and clears the opposite box, so the two are not both set. Unticking changes
// nothing here; the next reading decides the state.
void DepthTracker::OnForceDrilling()
{
    if (!m_host.IsChecked(control::kForceDrilling))
        return;
    m_host.SetChecked(control::kForceNotDrilling, false);
    m_state.drillState = m_host.IsChecked(control::kRemeasure) ? DrillStateRemeasure : DrillStateDrilling;
}

// The counterpart of OnForceDrilling. It drops the drilling state at once, while holding the bit
// at the hole depth waits for the next reading.
void DepthTracker::OnForceNotDrilling()
{
    if (!m_host.IsChecked(control::kForceNotDrilling))
        return;
    m_host.SetChecked(control::kForceDrilling, false);
    m_state.drillState = DrillStateNone;
}

DepthResult DepthTracker::UpdateRateOfPenetration()
{
    DepthResult result;
    // The bit depth as shown, to 0.01 m.
    const float d = static_cast<float>(platform::ParseDoubleLax(m_bitDepthText));
    const platform::OleDateTime now = m_host.Now();
    m_state.ropDepth = d;
    // The first call only opens a stretch by noting time and depth; a later call closes it and the
    // one after that opens the next.
    if (m_state.ropStarted == 0) {
        m_state.ropStartTime = now;
        m_state.ropStartDepth = d;
        m_state.ropStarted = 1;
        return result;
    }
    // An unchanged depth leaves the stretch open, so slow drilling gathers time over several
    // calls. From 1000.00 to 1000.50 in 300 s gives 300 / 60 / 0.5 = 10 min/m. A rising bit shows
    // zero and starts over.
    const float drilled = d - m_state.ropStartDepth;
    if (drilled > 0.0f) {
        const float elapsed = static_cast<float>(SecondsBetween(m_state.ropStartTime, now));
        const float minutesPerMetre = elapsed / 60.0f / drilled;
        result.texts.Set(control::kRateOfPenetration,
                         platform::FormatC("%.2f min/m", static_cast<double>(minutesPerMetre)));
        m_state.ropStarted = 0;
    } else if (drilled < 0.0f) {
        result.texts.Set(control::kRateOfPenetration, "0 min/m");
        m_state.ropStarted = 0;
    }
    return result;
}

DepthResult DepthTracker::OnDataUpdate(float pumpPressure)
{
    DepthResult result;
    // The pressure is only shown; no depth or hookload depends on it.
    result.texts.Set(control::kPumpPressure, Fixed2(pumpPressure));
    return result;
}

DepthResult DepthTracker::OnInitDialog()
{
    DepthResult result = LoadDepthSettings();
    // Cleared after the load, so no flag from it survives and the first reading places the bit
    // anew.
    m_state.inSlips = 0;
    m_state.leftSlips = 0;
    m_state.firstReadingSeen = 0;
    result.texts.Append(SettingsEditTexts());
    return result;
}

// Shared by OnInitDialog and OnApply, so the edits look the same after loading and after applying.
ControlTexts DepthTracker::SettingsEditTexts() const
{
    ControlTexts texts;
    texts.Set(control::kKellyLength, ExchangeFloat(m_state.kellyLength));
    texts.Set(control::kWeightPerMetre, ExchangeFloat(m_state.weightPerMetre));
    texts.Set(control::kSlipsThreshold, ExchangeFloat(m_state.slipsThreshold));
    texts.Set(control::kRecordInterval, ExchangeFloat(m_state.recordInterval));
    texts.Set(control::kTimeInterval, platform::FormatC("%d", m_state.timeInterval));
    return texts;
}

// ---- Logs

std::optional<FileFailure> DepthTracker::AppendDepthLog()
{
    // Written as a negated comparison so that a NaN also ends here. With interval 0.5 and the last
    // record at 1000, a hole at 1000.3 is skipped and one at 1000.5 is logged.
    if (!(std::fabs(m_state.holeDepth - m_state.lastLoggedDepth) >= m_state.recordInterval) ||
        m_state.drillState != DrillStateDrilling)
        return std::nullopt;
    if (!std::isfinite(m_state.holeDepth))
        return std::nullopt;  // never into a file
    const DepthLogRecord record{m_state.holeDepth, m_host.Now()};
    std::string error;
    if (!AppendDepthLogRecord(m_paths.depthLog, record, m_state.holeDepth, &error))
        return FileFailure{m_paths.depthLog, {}, error};  // the record is lost; tracking goes on
    // Moved on only after a successful write, so after a failure the next advance tries again and
    // does not wait for another full interval.
    m_state.lastLoggedDepth = m_state.holeDepth;
    return std::nullopt;
}

// Unlike AppendDepthLog it checks neither drill state nor depth interval, so tripping and standing
// still are recorded too; the caller's timer sets the pace.
std::optional<FileFailure> DepthTracker::AppendDepthTimeLog()
{
    // Until a reading has placed the bit, its depth is no depth: a tick that comes before the
    // first reading's answer writes nothing.
    if (m_state.firstReadingSeen == 0)
        return std::nullopt;
    if (!std::isfinite(m_state.holeDepth) || !std::isfinite(m_state.bitDepth))
        return std::nullopt;  // never into a file
    DepthTimeRecord record;
    record.time = m_host.Now();
    record.holeDepth = m_state.holeDepth;
    record.bitDepth = m_state.bitDepth;
    std::string error;
    if (!AppendDepthTimeRecord(m_paths.depthTimeLog, record, m_state.holeDepth, &error))
        return FileFailure{m_paths.depthTimeLog, {}, error};
    return std::nullopt;
}

std::optional<FileFailure> DepthTracker::CorrectDepthLog(float newHoleDepth, float correction)
{
    const LogEditResult edit =
        StretchLog(m_paths.depthLog, DepthLogRecord::kSize, kMaxDepthLogRecords, kDepthLogDepthOffset, newHoleDepth,
                   correction);
    return LogEditFailure(m_paths.depthLog, edit);
}

// The same stretch as in CorrectDepthLog, ending higher by the gamma zero length: a new hole depth
// of 1000.3 with a zero length of 12 gives 988.3. The correction itself is the same for both logs.
std::optional<FileFailure> DepthTracker::CorrectGammaDepthLog(float newHoleDepth, float correction)
{
    // The gamma sensor's depth when the bit stands at the new hole depth.
    const float b = newHoleDepth - m_host.Coefficients().gammaZeroLength;
    const LogEditResult edit =
        StretchLog(m_paths.gammaLog, GammaDepthRecord::kSize, GammaDepthRecord::kMaxLogRecords,
                   GammaDepthRecord::kDepthOffset, b, correction);
    return LogEditFailure(m_paths.gammaLog, edit);
}

// ---- The drum

bool DepthTracker::SetDrumModel(const DrumModel& model)
{
    // A model with K of 0 is turned down and the drum in use stays.
    if (model.K == 0)
        return false;
    m_drum = model;
    return true;
}

WinchCalibrationFile::LoadResult DepthTracker::LoadCalibration(int32_t index)
{
    WinchCalibrationFile::LoadResult loaded = m_winchFile.LoadCalibration(index);
    // Without a record for the index the current drum stays; the caller gets the load result
    // either way.
    if (loaded.record)
        SetDrumModel(loaded.record->drum);
    return loaded;
}

}  // namespace depth
