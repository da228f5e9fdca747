/*
 * Formats stored pulse records as list text again. BuildHistoryRows walks the span in order and
 * passes each record to AppendHistoryRows, which drops it if TabSelects refuses it and otherwise
 * lets the kind in the code's rule decide the texts. The LWD and multi-channel kinds send the
 * record's raw byte through the caller's converter; the other formatted kinds print the stored
 * value. Nothing is kept between calls, so the same history, tab and converter settings give the
 * same rows.
 */
#include "displays/history_listing.h"

#include "platform/text.h"
#include "shared/utilities.h"

namespace displays {

using platform::FormatC;

namespace {

// A resolution of 0.5 gives "±0.25".
std::string HalfResolution(const _uPulseCode& record)
{
    return FormatC("±%0.2f", static_cast<double>(record.resolution) / 2.0);
}

std::string LwdText(const LwdConverter& convert, int raw, const char* channel)
{
    return FormatC("%.2f", ConvertLwd(convert, raw, channel));
}

}  // namespace

void AppendHistoryRows(const _uPulseCode& record, int tab, const LwdConverter& convert,
                       std::vector<ListRowTexts>& rows)
{
    if (!TabSelects(tab, record))
        return;
    const CodeRule& rule = DecodedCodeRule(record.code);
    const std::string time = platform::FormatDateTime(record.time, kListTimeFormat);
    ListRowTexts texts;
    texts.time = time;

    // The survey tab formats only the directional and gamma values; other codes show their time.
    const bool surveyTab = tab == kTabSurvey;
    const double value = record.value;
    switch (rule.kind) {
    // The limit itself counts as a resolution: 1.0 shows "±0.50", while 1250.5 shows "1250.50".
    case CodeKind::Inclination:
        texts.name = rule.name;
        texts.value = FormatC("%0.2f", value);
        // A stored survey depth and a resolution are told apart by size alone.
        texts.precision = record.resolution > 1.0f ? FormatC("%0.2f", static_cast<double>(record.resolution))
                                                   : HalfResolution(record);
        break;
    case CodeKind::Azimuth:
    case CodeKind::Toolface:
    case CodeKind::Plain1:
    case CodeKind::Gamma:  // the stored count, not the converted value
        texts.name = rule.name;
        texts.value = FormatC("%0.1f", value);
        texts.precision = HalfResolution(record);
        break;
    case CodeKind::Plain4:
        texts.name = rule.name;
        texts.value = FormatC("%0.4f", value);
        texts.precision = HalfResolution(record);
        break;
    case CodeKind::LwdGamma:
        // This break leaves only the switch, so the record still gets a row, with its time and
        // nothing else.
        if (surveyTab)
            break;
        texts.name = rule.name;
        texts.value = LwdText(convert, BcdToInt(RawByte(record)), rule.conversion);
        break;
    case CodeKind::LwdRes:
    case CodeKind::LwdResGamma: {
        if (surveyTab)
            break;
        const int raw = RawByte(record);
        texts.name = rule.name;
        texts.value = LwdText(convert, raw, rule.conversion);
        // The hex text is not padded: 10 shows "A", 200 shows "C8".
        texts.precision = FormatC("%X", raw);
        break;
    }
    case CodeKind::MultiChannel: {
        if (tab != kTabDecoded)
            break;
        const MultiChannelRule& m = MultiChannel(record.code);
        for (std::size_t k = 0; k < m.rows; ++k) {
            const int raw = RawByte(record, k);
            rows.push_back(ListRowTexts{m.rowNames[k], LwdText(convert, raw, m.Conversion(k)), FormatC("%X", raw),
                                        time});
        }
        // Returning skips the push_back after the switch, which would add a time-only row behind
        // the channel rows.
        return;
    }
    case CodeKind::RitStr:
    case CodeKind::None:
        break;
    }
    rows.push_back(std::move(texts));
}

std::vector<ListRowTexts> BuildHistoryRows(std::span<const _uPulseCode> history, int tab,
                                           const LwdConverter& convert)
{
    std::vector<ListRowTexts> rows;
    // One slot per record is only a first size; multi-channel records can push more, and the
    // vector then grows.
    if (tab == kTabDecoded)
        rows.reserve(history.size());
    for (const _uPulseCode& record : history)
        AppendHistoryRows(record, tab, convert, rows);
    return rows;
}

}  // namespace displays
