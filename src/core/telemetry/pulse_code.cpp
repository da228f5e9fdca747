/*
 * Turns symbol slots into physical values and packs those values into 44-byte records. Step counts
 * its calls as packets, so it has to run once per packet with the pulse decoder's result;
 * DecodeSequence then walks the coding table of the sequence named in slot 0, and DecodeField
 * converts each field on the way. The walk starts again from slot 1 at every pulse, so only the
 * field ending at the newest slot is passed on. Step holds that field back as a copy until enough
 * packets have passed, and Reset hands over one that is still waiting.
 */
#include "core/telemetry/pulse_code.h"

#include "core/survey/parameter_codes.h"
#include "platform/byte_io.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace platform;

// ---- _uPulseCode layout

_uPulseCode _uPulseCode::Read(const uint8_t* in44)
{
    // Needs 44 readable bytes. The gaps at 9..11 and 41..43 are not looked at, so whatever stood
    // there is lost when the record is written again.
    _uPulseCode r;
    r.value = LoadF32(in44 + 0);
    r.resolution = LoadF32(in44 + 4);
    r.code = in44[8];
    r.time = ReadDateTime(in44 + 12);
    r.flags = in44[24];
    std::copy_n(in44 + 25, kRawSymbols, r.raw.begin());
    return r;
}

void _uPulseCode::Write(uint8_t* out44) const
{
    // Zeroing first gives the gaps defined bytes instead of whatever the caller's buffer held.
    std::fill_n(out44, kSize, uint8_t{0});
    StoreF32(out44 + 0, value);
    StoreF32(out44 + 4, resolution);
    out44[8] = code;
    WriteDateTime(time, out44 + 12);
    out44[24] = flags;
    std::copy_n(raw.begin(), kRawSymbols, out44 + 25);
}

std::array<uint8_t, _uPulseCode::kSize> _uPulseCode::Bytes() const
{
    std::array<uint8_t, kSize> out{};
    Write(out.data());
    return out;
}

// ---- Field decoding

namespace {

constexpr int kSequenceMin = 1;
constexpr int kSequenceMax = PulseModeRecord::kSequenceCount;

// Full scale of a field by parameter code; 0 for codes that do not decode.
double FullScale(int code)
{
    using namespace param_code;
    switch (code) {
    case kInclination: return 180.0;
    case kAzimuth: case kToolface: case kGravityToolface: case kMagneticToolface: case kMagneticDip: return 360.0;
    case kProbeTemperature: return 255.0;
    case kBatteryVoltage: return 100.0;
    case kReferenceValue: return 100000.0;
    case kGravityX: case kGravityY: case kGravityZ: case kMagneticX: case kMagneticY: case kMagneticZ: return 3.0;
    case kGravityTotal: case kMagneticTotal: return 1.5;
    // Left and right gamma are gamma channels like total, up and down and decode alike.
    case kGammaTotal: case kGammaUp: case kGammaDown: case kGammaLeft: case kGammaRight: return 1000.0;
    default: return 0.0;
    }
}

// The LWD codes 208..237.
bool IsRawCode(int code)
{
    return code >= param_code::kLwdGammaAverage && code <= param_code::kLwdGammaImage;
}

// 16^k, exact in double for every k a 5-bit symbol count can give.
double Pow16(int k)
{
    return std::ldexp(1.0, 4 * k);
}

}  // namespace

int DecodeField(_uPulseCode& record, std::span<uint8_t> symbols, int available, CodingEntry entry)
{
    const int m = entry.SymbolCount();
    const int c = entry.code;
    if (available < m || static_cast<std::size_t>(m) > symbols.size())
        return -1;

    record = _uPulseCode{};

    if (IsRawCode(c)) {
        const auto copied = std::min<std::size_t>(static_cast<std::size_t>(m), _uPulseCode::kRawSymbols);
        std::copy_n(symbols.begin(), copied, record.raw.begin());
        record.code = static_cast<uint8_t>(c);
        // All m symbols count as used even when only 16 were copied; otherwise the walk would lose
        // its place.
        return available - m;
    }

    const double F = FullScale(c);
    if (F == 0.0)
        return -1;

    if (c == param_code::kToolface) {
        // Bit 3 of the last symbol, the field's top bit, tells gravity from magnetic toolface.
        if (m == 0)
            return -1;
        // The change stays in the caller's buffer: a second pass over the same symbols would find
        // the bit gone and read gravity. An empty slot (255) would turn into 247 here and no
        // longer look empty.
        uint8_t& top = symbols[static_cast<std::size_t>(m - 1)];
        if (top <= 7) {
            record.code = param_code::kGravityToolface;
        } else {
            top = static_cast<uint8_t>(top - 8);
            record.code = param_code::kMagneticToolface;
        }
        // The top symbol has three value bits left, hence the 8. Symbols {4, 10}: 10 becomes 2 and
        // means magnetic, and 4 * 360 / 128 + 2 * 360 / 8 = 11.25 + 90 = 101.25, in steps of
        // 2.8125.
        float value = 0.f;
        for (int i = 0; i < m; ++i)
            value = static_cast<float>(value + symbols[static_cast<std::size_t>(i)] * F / (8.0 * Pow16(m - 1 - i)));
        record.value = value;
        record.resolution = static_cast<float>(F / (8.0 * Pow16(m - 1)));
        return available - m;
    }

    // Hexadecimal digits, the last symbol the most significant.
    float value = 0.f;
    // Inclination from symbols {8, 4}: 8 * 180 / 256 + 4 * 180 / 16 = 5.625 + 45 = 50.625. The sum
    // is rounded to float after each symbol, so another order could change the last bits.
    for (int i = 0; i < m; ++i)
        value = static_cast<float>(value + symbols[static_cast<std::size_t>(i)] * F / Pow16(m - i));
    // Shifts scales that start at 0: with digits 0..15, temperature runs from -50 to just under
    // 205 and an axis from -1.5 to just under 1.5. The range test relies on the axis codes being
    // numbered together.
    if (c == param_code::kProbeTemperature)
        value = static_cast<float>(value - 50.0);
    else if (c >= param_code::kGravityX && c <= param_code::kMagneticZ)
        value = static_cast<float>(value - 1.5);
    record.value = value;
    record.resolution = static_cast<float>(F / Pow16(m));
    record.code = static_cast<uint8_t>(c);
    return available - m;
}

int DecodeSequence(_uPulseCode& record, std::span<uint8_t> symbols, int n, const PulseModeRecord& coding,
                   DecodedFieldInfo* lastField)
{
    if (n < 1 || static_cast<std::size_t>(n) > symbols.size())
        return -1;
    const int s = symbols[0];
    if (s < kSequenceMin || s > kSequenceMax)
        return -3;
    // The extra one is the sequence number in slot 0.
    if (n > SequenceSymbolCount(coding, s) + 1)
        return -2;

    int p = 1;
    // With fields of 3 and 2 symbols, n = 4 ends on the first field and gives 1, n = 5 leaves the
    // second one short and gives -1, and n = 6 gives 1 with the second field in the record.
    for (const CodingEntry& entry : SequenceEntries(coding, s)) {
        const int count = entry.SymbolCount();
        for (int k = 0; k < entry.RepeatCount(); ++k) {
            if (p >= n)
                return 0;
            if (n - p < count)
                return -1;
            const auto field = symbols.subspan(static_cast<std::size_t>(p));
            // Looked at before decoding: a toolface field changes its last symbol in place.
            const bool empty =
                std::find(field.begin(), field.begin() + count, kEmptySymbol) != field.begin() + count;
            // An undecodable field ends the walk, so the fields behind it in the sequence are not
            // reached.
            if (DecodeField(record, field, n - p, entry) < 0)
                return -1;
            p += count;
            if (p == n) {
                if (lastField)
                    *lastField = {p - count, count, empty};
                return 1;
            }
        }
    }
    return 0;
}

// ---- The step around the decoder

DecodedRecords DecodedValueStep::Step(int32_t decoderResult, SymbolBuffer& symbols, const PulseModeRecord& coding,
                                      int pulseWidth)
{
    DecodedRecords out;
    if (m_packetCounter < std::numeric_limits<int32_t>::max())
        ++m_packetCounter;

    // Keeps symbols[r - 1] inside the buffer. Negative results match no branch below: the status
    // stays as it was and only the delay is checked.
    const int32_t r = std::min<int32_t>(decoderResult, kSymbolSlots);
    if (r == 0) {
        // With count at -1 and the counter at 0 the delay test below reads 0 >= 0, so a field left
        // from the previous frame goes out in this same call. Its end slot is therefore never
        // compared with one of the new frame.
        m_status = {1, -1, -1, -1};
        m_packetCounter = 0;
    } else if (r == 1) {
        m_status = {1, 0, symbols[0], -1};
    } else if (r > 1) {
        m_status = {1, r - 1, symbols[0], symbols[static_cast<std::size_t>(r - 1)]};
        DecodedFieldInfo info;
        const int d = DecodeSequence(m_scratch, symbols, r, coding, &info);
        if (d == -2) {
            m_status = {0, -1, -1, -1};
        } else if (d > 0) {
            // Set after decoding because DecodeField clears the whole record, flags included.
            if (IsSurveySequence(coding, m_status.sequence))
                m_scratch.flags |= _uPulseCode::kSurveyFlag;
            else
                m_scratch.flags &= static_cast<uint8_t>(~_uPulseCode::kSurveyFlag);
            const bool sendable = !info.hasEmptySlot;
            if (m_pending && m_waitingEnd != r) {
                // Another field completed: the waiting one goes now, so neither is lost.
                out.Push(m_waiting);
                m_pending = false;
            }
            if (sendable) {
                m_waiting = m_scratch;
                m_waitingEnd = r;
                m_pending = true;
            } else if (m_pending) {
                // The waiting field itself now decodes with an empty slot.
                m_pending = false;
            }
        }
    }

    // With count 3 and W 20 the limit is 4 * 0.789 * 20 = 63.12, reached at packet 64. A later
    // pulse that raises count also moves the limit back.
    if (m_pending &&
        static_cast<double>(m_packetCounter) >= (m_status.count + 1) * 0.789 * pulseWidth) {
        out.Push(m_waiting);
        m_pending = false;
    }
    return out;
}

DecodedRecords DecodedValueStep::Reset()
{
    DecodedRecords out;
    m_status = {0, -1, -1, -1};
    if (m_pending) {
        out.Push(m_waiting);
        m_pending = false;
    }
    return out;
}
