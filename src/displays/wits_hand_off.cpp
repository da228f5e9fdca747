/*
 * Maps one decoded value to the messages for Wits, choosing by its parameter code. Survey codes
 * give a depth and value pair, single gamma and resistivity codes give one record, and
 * multi-channel codes give one record per channel. Records are serialised first and then checked
 * for non-finite floats, so the bytes checked are the very bytes sent. Whatever fails the check is
 * counted as refused instead of being queued, and an unknown code gives an empty result.
 */
#include "displays/wits_hand_off.h"

#include "core/survey/parameter_codes.h"
#include "platform/byte_io.h"

#include <cmath>

namespace displays {

namespace {

constexpr uint8_t kSurveyFlag = 0x01;

// Walks the range from `from` up to but not including `to` in steps of 4 bytes; the caller must
// keep `to` within the buffer.
bool FloatsFinite(const std::vector<uint8_t>& bytes, std::size_t from, std::size_t to)
{
    for (std::size_t at = from; at + 4 <= to; at += 4)
        if (!std::isfinite(platform::LoadF32(bytes.data() + at)))
            return false;
    return true;
}

// Every float of the record (spares included: they are floats too) and its date.
bool GammaFinite(const std::vector<uint8_t>& b)
{
    // Seven floats in bytes 0 to 27, the double at 32 and one float at 44. The offsets follow the
    // layout Write() produces and must change with it.
    return FloatsFinite(b, 0, 28) && std::isfinite(platform::LoadF64(b.data() + 32)) && FloatsFinite(b, 44, 48);
}

bool ResFinite(const std::vector<uint8_t>& b)
{
    // 59 floats in bytes 0 to 235, then the double at 240; bytes 236 to 239 are not checked.
    return FloatsFinite(b, 0, 236) && std::isfinite(platform::LoadF64(b.data() + 240));
}

std::vector<uint8_t> Bytes(const GammaDepthRecord& record)
{
    std::vector<uint8_t> out(GammaDepthRecord::kSize);
    record.Write(out.data());
    return out;
}

std::vector<uint8_t> Bytes(const ResDepthRecord& record)
{
    std::vector<uint8_t> out(ResDepthRecord::kSize);
    record.Write(out.data());
    return out;
}

// The depth goes out before its value, and both go or neither does. A value outside the survey
// sequence is skipped without counting as refused.
void SurveyPair(const WitsHandOffInput& in, int32_t item, WitsHandOffResult& out)
{
    if ((in.flags & kSurveyFlag) == 0)
        return;
    if (!std::isfinite(in.surveyDepth) || !std::isfinite(in.value)) {
        ++out.refused;
        return;
    }
    out.messages.push_back({WitsMessage::Kind::SurveyValue, in.surveyDepth, kWitsSurveyDepthItem, 0, 0, {}});
    out.messages.push_back({WitsMessage::Kind::SurveyValue, in.value, item, 0, 0, {}});
}

void GammaRecord(const GammaDepthRecord& record, uint32_t dwData, WitsHandOffResult& out)
{
    auto bytes = Bytes(record);
    if (!GammaFinite(bytes)) {
        ++out.refused;
        return;
    }
    out.messages.push_back({WitsMessage::Kind::CopyData, 0.0f, 0, kWitsGammaWParam, dwData, std::move(bytes)});
}

void ResRecord(const ResDepthRecord& record, uint32_t dwData, WitsHandOffResult& out)
{
    auto bytes = Bytes(record);
    if (!ResFinite(bytes)) {
        ++out.refused;
        return;
    }
    out.messages.push_back({WitsMessage::Kind::CopyData, 0.0f, 0, kWitsResWParam, dwData, std::move(bytes)});
}

}  // namespace

WitsChannelGroup WitsChannels(int code)
{
    WitsChannelGroup g;
    // Numbers channels consecutively: 7 channels from 3649 get 3649 to 3655. The count must not
    // exceed the 8 entries of the numbers array.
    auto run = [&g](std::size_t first, std::size_t count, uint32_t number) {
        g.firstChannel = first;
        g.count = count;
        for (std::size_t k = 0; k < count; ++k)
            g.numbers[k] = number + static_cast<uint32_t>(k);
    };
    switch (code) {
    case param_code::kLwdResNormal:
        run(res_channel::kNormal, 7, 3649);
        break;
    case param_code::kLwdResBoundary:
        run(res_channel::kBoundary, 7, 3665);
        break;
    case param_code::kLwdResImage:
        // "RIMAG_2" has no number of its own and goes as "RIMAG_1"'s 3681.
        run(res_channel::kResImage, 8, 3680);
        // The first two channels share 3681, and the third goes on with 3682, up to 3687 for the
        // eighth.
        g.numbers[0] = 3681;
        g.numbers[1] = 3681;
        break;
    case param_code::kLwdGammaImage:
        run(res_channel::kGammaImage, 8, 3793);
        break;
    default:
        break;
    }
    return g;
}

WitsHandOffResult WitsHandOff(const WitsHandOffInput& in)
{
    using namespace param_code;
    WitsHandOffResult out;
    const int code = in.code;
    if (code == kInclination) {
        SurveyPair(in, kWitsInclinationItem, out);
    } else if (code == kAzimuth) {
        SurveyPair(in, kWitsAzimuthItem, out);
    } else if (code >= kGammaTotal && code <= kGammaRight) {
        GammaRecord(in.gamma, static_cast<uint32_t>(code), out);
    } else if (code == kLwdGammaAverage) {
        GammaRecord(in.gamma, kGammaTotal, out);  // Wits knows the LWD average gamma as the gamma total
    } else if (code >= kLwdGammaUp && code <= kLwdGammaLeft) {
        GammaRecord(in.gamma, static_cast<uint32_t>(code), out);
    } else if ((code >= kLwdResShallow && code <= kLwdResDeepRight) ||
               (code >= kLwdResGammaAverage && code <= kLwdResGammaRight)) {
        ResRecord(in.res, static_cast<uint32_t>(code), out);
    } else if (const WitsChannelGroup group = WitsChannels(code); group.count > 0) {
        // Channel k goes out as the record stood after its conversion: channels 1..k.
        ResDepthRecord record = in.res;
        // Channels not yet reached go out as -1. For a group of 7, the third message holds the
        // group's first three channels and -1 in all others. The record is kept between rounds, so
        // a non-finite third channel refuses messages 3 to 7 and adds 5 to the refused count.
        record.channels.fill(-1.0f);
        for (std::size_t k = 0; k < group.count; ++k) {
            const std::size_t channel = group.firstChannel + k;
            record.channels[channel] = in.res.channels[channel];
            ResRecord(record, group.numbers[k], out);
        }
    }
    return out;
}

}  // namespace displays
