/*
 * Turns sequences of field values into a synthetic pressure signal, along with the records a
 * decoder should get from it. Values become base-16 symbols, each sent as one pulse whose position
 * within its slot gives the symbol, after three sync pulses. Adding transmissions, pulses or
 * pauses moves a cursor forward and keeps the pulses sorted by centre; rendering then computes
 * samples, packets and timed blocks on demand without changing anything. One seeded generator
 * supplies random values and jitter, so the same options and the same order of calls repeat the
 * same stream.
 */
#include "sim/pulse_train_synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <system_error>

namespace sim {

// ---- Generator

uint64_t SplitMix64::Next()
{
    // Integer arithmetic modulo 2^64 only, so a seed gives the same numbers on every platform.
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double SplitMix64::Uniform()
{
    // 53 random bits, shifted off zero so that the logarithm below stays finite.
    return (static_cast<double>(Next() >> 11) + 1.0) * 0x1.0p-53;
}

// n must not be 0. The modulo favours low results slightly, which is negligible for the small
// ranges used here.
uint64_t SplitMix64::Below(uint64_t n)
{
    return Next() % n;
}

// Box-Muller: two uniform draws make two independent normal values, and the second is kept for the
// next call. Draws from Uniform or Below in between do not discard it.
double SplitMix64::Gaussian()
{
    if (m_haveSpare) {
        m_haveSpare = false;
        return m_spare;
    }
    const double r = std::sqrt(-2.0 * std::log(Uniform()));
    const double phi = 2.0 * std::numbers::pi * Uniform();
    m_spare = r * std::sin(phi);
    m_haveSpare = true;
    return r * std::cos(phi);
}

// ---- Fields

namespace {

bool IsRawCode(uint8_t code) { return code >= 208 && code <= 237; }

double Power16(int n)
{
    double p = 1.0;
    for (int i = 0; i < n; ++i) p *= 16.0;
    return p;
}

// Steps of a field and the value of one step.
struct FieldRange {
    uint64_t steps = 0;
    double resolution = 0.0;
};

// Thirteen hex digits are 52 bits, within the 53 a double holds exactly.
int ValueDigits(int symbolCount) { return std::min(symbolCount, 13); }

// For code 17 with two symbols this gives 256 steps of 360/256 = 1.40625. Code 18 loses one bit to
// the kind, so two symbols give 128 steps of 2.8125.
FieldRange RangeOf(uint8_t code, int symbolCount, double fullScale)
{
    FieldRange r;
    if (code == 18) {  // bit 3 of the last symbol is the kind, not a digit
        r.steps = static_cast<uint64_t>(8.0 * Power16(symbolCount - 1));
        r.resolution = fullScale / (8.0 * Power16(symbolCount - 1));
    } else {
        r.steps = static_cast<uint64_t>(Power16(symbolCount));
        r.resolution = fullScale / Power16(symbolCount);
    }
    return r;
}

}  // namespace

// A value is offset plus step times resolution, so code 22 runs from -50 to just under 205. For a
// code without a scale the result is false and fullScale is left unset.
bool FieldScale(uint8_t code, double& fullScale, double& offset)
{
    offset = 0.0;
    if (code == 16) fullScale = 180.0;
    else if (code >= 17 && code <= 21) fullScale = 360.0;
    else if (code == 22) { fullScale = 255.0; offset = -50.0; }
    else if (code == 23) fullScale = 100.0;
    else if (code == 24) fullScale = 100000.0;
    else if (code >= 25 && code <= 30) { fullScale = 3.0; offset = -1.5; }
    else if (code == 31 || code == 32) fullScale = 1.5;
    else if (code >= 50 && code <= 54) fullScale = 1000.0;
    else return false;
    return true;
}

// Symbols go out least significant digit first. Code 16 with two symbols has steps of 0.703125, so
// 90 is step 128, hex 80, sent as 0 then 8. Missing raw symbols are sent as 0 and surplus ones are
// ignored.
std::vector<uint8_t> EncodeField(uint8_t code, int symbolCount, const FieldValue& value)
{
    std::vector<uint8_t> symbols(static_cast<std::size_t>(std::max(symbolCount, 0)), 0);
    if (symbols.empty()) return symbols;
    if (IsRawCode(code)) {
        for (std::size_t i = 0; i < symbols.size() && i < value.raw.size(); ++i) symbols[i] = value.raw[i];
        return symbols;
    }
    double fullScale = 0.0, offset = 0.0;
    if (!FieldScale(code, fullScale, offset)) return symbols;  // nothing decodes it anyway
    // A double holds 13 hex digits exactly: longer fields carry the value in their upper
    // (most significant) digits and send 0 below them.
    const int digits = ValueDigits(symbolCount);
    const int low = symbolCount - digits;
    const FieldRange range = RangeOf(code, digits, fullScale);
    const double steps = std::round((value.value - offset) / range.resolution);
    // Out-of-range values stick at the ends instead of wrapping: 360 in a two-symbol code 17 field
    // rounds to step 256 and is sent as 255, not 0.
    const uint64_t n = steps <= 0.0 ? 0 : std::min(static_cast<uint64_t>(steps), range.steps - 1);
    for (int i = 0; i < digits; ++i)
        symbols[static_cast<std::size_t>(low + i)] = static_cast<uint8_t>((n >> (4 * i)) & 0xF);
    // RangeOf left this symbol at 7 or less, so adding 8 sets its top bit and keeps it within 15.
    // Magnetic 90 in two symbols is step 32, sent as 0 then 10.
    if (code == 18 && value.toolface == ToolfaceKind::Magnetic) symbols.back() = static_cast<uint8_t>(symbols.back() + 8);
    return symbols;
}

// Works from the symbols, not the value that was encoded, so rounding and clamping in EncodeField
// show up in the expected result. Returns false for a code without a scale or a scaled field with
// no symbols.
bool ExpectedRecord(uint8_t code, std::span<const uint8_t> symbols, bool survey, _uPulseCode& out)
{
    out = _uPulseCode{};
    out.flags = survey ? _uPulseCode::kSurveyFlag : 0;
    const int m = static_cast<int>(symbols.size());
    if (IsRawCode(code)) {
        out.code = code;
        for (int i = 0; i < m && i < static_cast<int>(_uPulseCode::kRawSymbols); ++i)
            out.raw[static_cast<std::size_t>(i)] = symbols[static_cast<std::size_t>(i)];
        return true;
    }
    double fullScale = 0.0, offset = 0.0;
    if (!FieldScale(code, fullScale, offset) || m == 0) return false;

    // The sum runs in double and is kept as a float after every term.
    float value = 0.f;
    // The kind bit decides which code is reported, 20 for magnetic and 19 for gravity; 18 itself
    // does not appear in the record. Symbols 0 and 10 give code 20 and (10 - 8) * 360 / 8 = 90.
    if (code == 18) {
        const bool magnetic = symbols[static_cast<std::size_t>(m - 1)] >= 8;
        out.code = magnetic ? 20 : 19;
        for (int i = 0; i < m; ++i) {
            double digit = symbols[static_cast<std::size_t>(i)];
            if (i == m - 1 && magnetic) digit -= 8.0;
            value = static_cast<float>(static_cast<double>(value) + digit * fullScale / (8.0 * Power16(m - 1 - i)));
        }
        out.resolution = static_cast<float>(fullScale / (8.0 * Power16(m - 1)));
    } else {
        out.code = code;
        for (int i = 0; i < m; ++i)
            value = static_cast<float>(static_cast<double>(value) +
                                       symbols[static_cast<std::size_t>(i)] * fullScale / Power16(m - i));
        out.resolution = static_cast<float>(fullScale / Power16(m));
    }
    if (offset != 0.0) value = static_cast<float>(static_cast<double>(value) + offset);
    out.value = value;
    return true;
}

// Returns one value per field, as AddTransmission requires, with 0 standing in for a field that
// has no scale. The order of the draws matters: an extra or moved one changes all that follows for
// a given seed.
std::vector<FieldValue> RandomFieldValues(const PulseModeRecord& table, int sequence, SplitMix64& rng)
{
    std::vector<FieldValue> values;
    for (const SequenceField& field : SequenceFields(table, sequence)) {
        if (IsRawCode(field.code)) {
            std::vector<uint8_t> raw(static_cast<std::size_t>(field.symbolCount));
            for (uint8_t& s : raw) s = static_cast<uint8_t>(rng.Below(16));
            values.push_back(FieldValue::Raw(std::move(raw)));
            continue;
        }
        double fullScale = 0.0, offset = 0.0;
        if (!FieldScale(field.code, fullScale, offset)) {
            values.push_back(FieldValue::Value(0.0));
            continue;
        }
        // Uses the same digit limit as EncodeField, so the value drawn lies on a step that can be
        // sent.
        const FieldRange range = RangeOf(field.code, ValueDigits(field.symbolCount), fullScale);
        const double step = static_cast<double>(rng.Below(range.steps));
        FieldValue v = FieldValue::Value(step * range.resolution + offset);
        if (field.code == 18) v.toolface = rng.Below(2) ? ToolfaceKind::Magnetic : ToolfaceKind::Gravity;
        values.push_back(std::move(v));
    }
    return values;
}

// ---- The pulse train

PulseTrainSynth::PulseTrainSynth(const PulseModeRecord& table, const SynthOptions& options)
    : m_table(table), m_options(options), m_rng(options.seed), m_cursor(std::ceil(options.leadTicks))
{
    // The date is taken at midnight and the time of day kept as whole seconds, so TimeAt can count
    // in integers without accumulating rounding error.
    platform::DateTimeFields day = options.startTime;
    day.hour = day.minute = day.second = 0;
    m_baseDate = platform::MakeDateTime(day).date;
    m_startSeconds = options.startTime.hour * 3600LL + options.startTime.minute * 60LL + options.startTime.second;
}

// The default half-width equals the pulse width, so pulses two widths apart just touch without
// adding up.
double PulseTrainSynth::HalfWidth() const
{
    return m_options.halfWidth > 0.0 ? m_options.halfWidth : static_cast<double>(m_options.pulseWidth);
}

double PulseTrainSynth::PlacePulse(double nominal, double height)
{
    // No random number is drawn when jitter is off, so the generator is left for the field values
    // alone.
    const double centre = nominal + (m_options.jitterSigma > 0.0 ? m_options.jitterSigma * m_rng.Gaussian() : 0.0);
    const SynthPulse pulse{centre, height};
    // Jitter can carry a pulse past its neighbour, so it is inserted in order, not appended;
    // SampleAt and ForgetBefore search by centre.
    auto at = std::upper_bound(m_pulses.begin(), m_pulses.end(), centre,
                               [](double c, const SynthPulse& p) { return c < p.centre; });
    m_pulses.insert(at, pulse);
    return centre;
}

// With w = 4, default gaps and the cursor at 10, the syncs fall at 10, 18 and 26 and slotZero at
// 34. Symbol 3 in slot 1 lands at 34 + 38 + 6 = 78, and two symbols end at 34 + 76 + 16 = 126. The
// centres recorded are the nominal ones, before jitter.
SynthTransmission PulseTrainSynth::LaySymbols(int sequence, std::span<const uint8_t> symbols)
{
    const double w = m_options.pulseWidth;
    const double gap1 = m_options.syncGap1 > 0.0 ? m_options.syncGap1 : 2.0 * w;
    const double gap2 = m_options.syncGap2 > 0.0 ? m_options.syncGap2 : 2.0 * w;
    const double pause = m_options.pauseTicks > 0.0 ? m_options.pauseTicks : 4.0 * w;

    SynthTransmission t;
    t.sequence = sequence;
    t.symbols.assign(symbols.begin(), symbols.end());
    // Whole-sample sync positions keep a clean stream's pulse tops on the sample grid.
    const double first = std::ceil(m_cursor);
    t.syncCentres[0] = first;
    t.syncCentres[1] = first + gap1;
    t.syncCentres[2] = first + gap1 + gap2;
    for (double c : t.syncCentres) PlacePulse(c, m_options.pulseHeight);
    // Measured from the midpoint of the first two syncs, so changing syncGap2 moves the third sync
    // but not the slots.
    t.slotZero = first + gap1 / 2.0 + 5.0 * w;
    for (std::size_t k = 0; k < symbols.size(); ++k) {
        // Symbol 15 sits 7.5 w into its slot, which leaves 2 w before the earliest pulse of the
        // next one.
        const double centre = t.slotZero + 9.5 * w * static_cast<double>(k) + 0.5 * w * symbols[k];
        t.symbolCentres.push_back(centre);
        PlacePulse(centre, m_options.pulseHeight);
    }
    // The next sync begins after the last slot has ended, so no pulse of it lands in a slot of
    // this transmission.
    t.end = t.slotZero + 9.5 * w * static_cast<double>(symbols.size()) + pause;
    m_cursor = t.end;
    return t;
}

// Both checks come before anything is laid, so a rejected call leaves the train as it was. The
// sequence number itself is sent as the first symbol and has no expected record.
void PulseTrainSynth::AddTransmission(int sequence, std::span<const FieldValue> values)
{
    if (sequence < 1 || sequence > PulseModeRecord::kSequenceCount)
        throw std::invalid_argument("sequence outside 1..6");
    const std::vector<SequenceField> fields = SequenceFields(m_table, sequence);
    if (fields.size() != values.size()) throw std::invalid_argument("one value per field of the sequence");

    const bool survey = IsSurveySequence(m_table, sequence);
    std::vector<uint8_t> symbols{static_cast<uint8_t>(sequence)};
    std::vector<_uPulseCode> expected;
    bool decodable = true;
    for (std::size_t f = 0; f < fields.size(); ++f) {
        const std::vector<uint8_t> digits = EncodeField(fields[f].code, fields[f].symbolCount, values[f]);
        symbols.insert(symbols.end(), digits.begin(), digits.end());
        _uPulseCode record;
        // A field without a conversion stops the decoding of everything after it.
        if (decodable && ExpectedRecord(fields[f].code, digits, survey, record)) expected.push_back(record);
        else decodable = false;
    }
    SynthTransmission t = LaySymbols(sequence, symbols);
    // Taken before the append, so it is the index of this transmission's first record.
    t.firstExpected = m_expected.size();
    t.expectedCount = expected.size();
    m_expected.insert(m_expected.end(), expected.begin(), expected.end());
    m_transmissions.push_back(std::move(t));
}

// The values are all drawn before the jitter of their pulses, from the same generator.
void PulseTrainSynth::AddRandomTransmission(int sequence)
{
    const std::vector<FieldValue> values = RandomFieldValues(m_table, sequence, m_rng);
    AddTransmission(sequence, values);
}

// Lays symbols as given, without checking them against the table, and adds no expected records.
void PulseTrainSynth::AddSymbolTrain(std::span<const uint8_t> symbols)
{
    SynthTransmission t = LaySymbols(symbols.empty() ? 0 : symbols[0], symbols);
    // Still set, because ForgetBefore reads it to know how many earlier records to drop.
    t.firstExpected = m_expected.size();
    m_transmissions.push_back(std::move(t));
}

// The pulse goes exactly where asked, without jitter, and may overlap others, whose heights then
// add up. The cursor only moves forward, so a pulse placed early does not pull later transmissions
// back.
void PulseTrainSynth::AddPulse(double centre, double height)
{
    auto at = std::upper_bound(m_pulses.begin(), m_pulses.end(), centre,
                               [](double c, const SynthPulse& p) { return c < p.centre; });
    m_pulses.insert(at, SynthPulse{centre, height});
    m_cursor = std::max(m_cursor, centre + HalfWidth());
}

void PulseTrainSynth::AddPause(double ticks)
{
    if (ticks > 0.0) m_cursor += ticks;
}

// For long streams: call it once the samples before this one have been rendered, as they would now
// lack their pulses. Sample numbers stay absolute.
void PulseTrainSynth::ForgetBefore(std::size_t sample)
{
    // The pulses SampleAt would skip for every sample from here on.
    const double x = static_cast<double>(sample);
    const auto firstPulse = std::lower_bound(m_pulses.begin(), m_pulses.end(), x - HalfWidth(),
                                             [](const SynthPulse& q, double c) { return q.centre < c; });
    m_pulses.erase(m_pulses.begin(), firstPulse);

    std::size_t played = 0;
    while (played < m_transmissions.size() && m_transmissions[played].end <= x) ++played;
    // Records are stored in transmission order, so those before the first one kept belong to
    // played ones. If none is kept, all of them go.
    const std::size_t records = played < m_transmissions.size() ? m_transmissions[played].firstExpected : m_expected.size();
    m_transmissions.erase(m_transmissions.begin(), m_transmissions.begin() + static_cast<std::ptrdiff_t>(played));
    m_expected.erase(m_expected.begin(), m_expected.begin() + static_cast<std::ptrdiff_t>(records));
    // Indices shift with the erased front: after dropping 5 records, a firstExpected of 7 becomes
    // 2.
    for (SynthTransmission& t : m_transmissions) t.firstExpected -= records;
}

// ---- Rendering

std::size_t PulseTrainSynth::PacketCount() const
{
    // The last pulse can reach past the cursor, through jitter for instance, so the later of the
    // two counts. The result rounds up to whole packets and is at least one, even for an empty
    // train.
    double last = m_cursor;
    if (!m_pulses.empty()) last = std::max(last, m_pulses.back().centre + HalfWidth());
    const double samples = std::ceil(last + std::max(m_options.tailTicks, 0.0));
    const auto n = static_cast<std::size_t>(std::max(samples, 1.0));
    return (n + SamplePacket::kSamples - 1) / SamplePacket::kSamples;
}

// Each pulse is a raised cosine: full height at its centre, half of it at hw / 2 and zero at hw.
// Overlapping pulses sum on top of the base pressure.
float PulseTrainSynth::SampleAt(std::size_t i) const
{
    const double x = static_cast<double>(i);
    const double hw = HalfWidth();
    double p = m_options.basePressure;
    // Pulses are sorted by centre: only those within a half-width of x can reach it.
    auto it = std::lower_bound(m_pulses.begin(), m_pulses.end(), x - hw,
                               [](const SynthPulse& q, double c) { return q.centre < c; });
    for (; it != m_pulses.end() && it->centre <= x + hw; ++it) {
        const double d = x - it->centre;
        if (std::fabs(d) < hw) p += it->height * 0.5 * (1.0 + std::cos(std::numbers::pi * d / hw));
    }
    // The i + 1 keeps sample 0 from starting in the same state as m_rng, which is seeded with the
    // bare seed.
    if (m_options.noiseSigma > 0.0) {
        // Noise of each sample from its own generator, so any sample can be rendered alone.
        SplitMix64 noise(m_options.seed ^ (0xD1B54A32D192ED03ull * (static_cast<uint64_t>(i) + 1)));
        p += m_options.noiseSigma * noise.Gaussian();
    }
    return static_cast<float>(p);
}

// The counter is 16 bits wide and goes from 65535 back to 0.
uint16_t PulseTrainSynth::TickAt(std::size_t i) const
{
    return static_cast<uint16_t>((m_options.startTick + i) & 0xFFFFu);
}

// Packets are one second apart. Starting at 23:59:59, packet 1 has a total of 86400 and so falls
// at midnight of the next day.
platform::OleDateTime PulseTrainSynth::TimeAt(std::size_t j) const
{
    const long long total = m_startSeconds + static_cast<long long>(j);
    const double date = m_baseDate + static_cast<double>(total / 86400) + static_cast<double>(total % 86400) / 86400.0;
    return platform::OleDateTime{date, platform::OleDateTime::Valid};
}

SamplePacket PulseTrainSynth::PacketAt(std::size_t j) const
{
    SamplePacket p;
    p.head = {0x55, 0xAA, 0x00, 0x03};
    for (std::size_t k = 0; k < SamplePacket::kSamples; ++k) {
        // Samples are numbered through the whole stream, so pressure and ticks carry on from
        // packet to packet without a gap.
        const std::size_t i = j * SamplePacket::kSamples + k;
        p.pressure[k] = SampleAt(i);
        p.ticks[k] = TickAt(i);
    }
    return p;
}

WaveBlock PulseTrainSynth::BlockAt(std::size_t j) const
{
    return WaveBlock{PacketAt(j), TimeAt(j)};
}

std::vector<SamplePacket> PulseTrainSynth::Packets() const
{
    std::vector<SamplePacket> out;
    const std::size_t n = PacketCount();
    out.reserve(n);
    for (std::size_t j = 0; j < n; ++j) out.push_back(PacketAt(j));
    return out;
}

std::vector<WaveBlock> PulseTrainSynth::Blocks() const
{
    std::vector<WaveBlock> out;
    const std::size_t n = PacketCount();
    out.reserve(n);
    for (std::size_t j = 0; j < n; ++j) out.push_back(BlockAt(j));
    return out;
}

// Writes the table as a header, then one block per packet. A failed write or close removes the
// partial file; if it cannot be created, nothing is removed.
bool PulseTrainSynth::WriteWfm(const std::filesystem::path& path, std::string* error) const
{
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + " " + path.string();
        std::error_code ec;
        std::filesystem::remove(path, ec);
        return false;
    };
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) {
        if (error) *error = "cannot create " + path.string();
        return false;
    }
    uint8_t header[PulseModeRecord::kSize];
    WritePulseModeRecord(m_table, header);
    if (std::fwrite(header, 1, sizeof header, file.get()) != sizeof header) return fail("cannot write");
    uint8_t block[WaveBlock::kSize];
    const std::size_t n = PacketCount();
    for (std::size_t j = 0; j < n; ++j) {
        BlockAt(j).Write(block);
        if (std::fwrite(block, 1, sizeof block, file.get()) != sizeof block) return fail("cannot write");
    }
    // Buffered data may only reach the disk here, so the result has to be checked. release() stops
    // the pointer from closing the file a second time.
    if (std::fclose(file.release()) != 0) return fail("cannot close");
    return true;
}

// Picks the start tick that makes the counter wrap midway between the two positions, shifted by
// delay. For 1000, 1020 and 5 the middle is 1015 and the result 64521, and 64521 + 1015 = 65536.
// The second modulo keeps the result positive when the middle lies beyond 65536.
uint16_t PulseTrainSynth::StartTickStraddling(double first, double second, double delay)
{
    const long long mid = static_cast<long long>(std::floor((first + second) / 2.0 + delay));
    return static_cast<uint16_t>(((65536LL - mid) % 65536 + 65536) % 65536);
}

// ---- Golden text

std::string FormatRecord(const _uPulseCode& record)
{
    char line[256];
    // Nine significant digits identify a float exactly, so two different values cannot print
    // alike.
    int len = std::snprintf(line, sizeof line, "code %u value %.9g resolution %.9g survey %d raw",
                            static_cast<unsigned>(record.code), static_cast<double>(record.value),
                            static_cast<double>(record.resolution), record.IsSurvey() ? 1 : 0);
    std::string out(line, static_cast<std::size_t>(len));
    const bool raw = record.code >= 208 && record.code <= 237;
    if (!raw) {
        out += " -";
    } else {
        // Prints the whole raw array, including the places the field did not fill.
        for (uint8_t s : record.raw) {
            len = std::snprintf(line, sizeof line, " %u", static_cast<unsigned>(s));
            out.append(line, static_cast<std::size_t>(len));
        }
    }
    return out;
}

// Each record ends in a newline, the last one too; no records give an empty string.
std::string FormatRecords(std::span<const _uPulseCode> records)
{
    std::string out;
    for (const _uPulseCode& r : records) {
        out += FormatRecord(r);
        out += '\n';
    }
    return out;
}

}  // namespace sim
