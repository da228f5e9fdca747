/*
 * Finds pressure pulses in a stream of sample packets and turns their timing into symbols. Each
 * packet, low-pass filtered or raw, is pushed into a sliding window; DecodeValues looks for one
 * peak there, and AddPulseAt stores its centre tick in a pulse list. Three closely spaced pulses
 * form a sync that fixes a reference tick, and BuildSymbols rebuilds the whole symbol buffer from
 * the pulses after it. Window, filter history and pulse list carry over between calls, so packets
 * must arrive in order, each once.
 */
#include "core/telemetry/pulse_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// The range is as long as a packet, so each sample passes through it exactly once on its way
// through the window.
constexpr int kPeakFirst = 35;  // peaks are looked for in window entries 35..44
constexpr int kPeakLast = 44;
constexpr int kTickWrap = 65536;

// Windowed-sinc low-pass with a Hamming window and a cutoff at a tenth of half the sample rate.
// Dividing by the sum makes the taps add up to 1, so a constant pressure passes unchanged. The
// centre tap is set apart because its sinc would be 0 / 0.
std::array<double, CPulseDecoder::kFirTaps> MakeFirCoefficients()
{
    constexpr int kTaps = CPulseDecoder::kFirTaps;
    constexpr int kCentre = kTaps / 2;
    const double pi = std::numbers::pi;
    std::array<double, kTaps> h{};
    double sum = 0.0;
    for (int n = 0; n < kTaps; ++n) {
        const double w = 0.54 - 0.46 * std::cos(2.0 * pi * n / (kTaps - 1));
        const double x = 0.1 * (n - kCentre);
        const double sinc = n == kCentre ? 1.0 : std::sin(pi * x) / (pi * x);
        h[static_cast<std::size_t>(n)] = w * 0.1 * sinc;
        sum += h[static_cast<std::size_t>(n)];
    }
    for (double& tap : h)
        tap = tap / sum;
    return h;
}

}  // namespace

CPulseDecoder::CPulseDecoder() = default;

bool CPulseDecoder::SetPulseWidth(int ticks)
{
    if (ticks < kMinPulseWidth || ticks > kMaxPulseWidth)
        return false;
    // Pulses already stored are kept and judged by the new width from the next one on.
    m_pulseWidth = ticks;
    return true;
}

void CPulseDecoder::Reset()
{
    // The sample window, the filter history and the pulse width are left as they are; only the
    // drawn curve, the stored pulses and the sync go.
    m_display.fill(0.f);
    m_pulseCount = 0;
    m_referenceTick = -1;
}

// Ticks from b forward to a on a counter that wraps at 65536: a = 10, b = 65530 gives 16. Both
// must lie in 0..65535, where float holds every sum exactly.
float CPulseDecoder::TickDiff(float a, float b)
{
    return b > a ? a + 65536.f - b : a - b;
}

// Halves go up, for negative numbers too: 2.5 gives 3 and -2.5 gives -2.
int32_t CPulseDecoder::NearestInt(double x)
{
    const double f = std::floor(x);
    return static_cast<int32_t>(x - f < 0.5 ? f : std::ceil(x));
}

// Midpoint of the first two sync pulses plus five widths, wrapped. With a = 65500, b = 4 and W =
// 20 the gap is 40, the midpoint 65520, and 65620 wraps to 84.
int32_t CPulseDecoder::ReferenceFromSync(float a, float b, int pulseWidth)
{
    const float mid = a + TickDiff(b, a) / 2.f;
    int32_t ref = (NearestInt(mid) + 5 * pulseWidth) % kTickWrap;
    if (ref < 0)
        ref += kTickWrap;
    return ref;
}

const std::array<double, CPulseDecoder::kFirTaps>& CPulseDecoder::FirCoefficients()
{
    static const std::array<double, kFirTaps> h = MakeFirCoefficients();
    return h;
}

double CPulseDecoder::FirFilter(double x)
{
    const auto& h = FirCoefficients();
    m_firLine[kFirHistory] = x;
    double y = 0.0;
    for (int i = 0; i < kFirTaps; ++i)
        y += h[static_cast<std::size_t>(i)] * m_firLine[static_cast<std::size_t>(kFirHistory - i)];
    // Drops the oldest sample, so the leading kFirHistory entries again hold the history that
    // FirFilterPacket also starts from.
    std::copy(m_firLine.begin() + 1, m_firLine.begin() + kFirHistory + 1, m_firLine.begin());
    return y;
}

void CPulseDecoder::FirFilterPacket(const SamplePacket& packet, std::array<double, kPacketSamples>& out)
{
    const auto& h = FirCoefficients();
    for (std::size_t k = 0; k < SamplePacket::kSamples; ++k)
        m_firLine[kFirHistory + k] = packet.pressure[k];
    // Ten independent sums side by side, two to a vector, each over taps 0..66 in the order of
    // FirFilter: every output keeps its rounding while the adds no longer wait on one another.
    using Pair = double __attribute__((vector_size(2 * sizeof(double))));
    constexpr std::size_t kPairs = SamplePacket::kSamples / 2;
    Pair y[kPairs] = {};
    for (int i = 0; i < kFirTaps; ++i) {
        const double tap = h[static_cast<std::size_t>(i)];
        const Pair taps = {tap, tap};
        // Output k needs sample k - i for tap i, so the ten inputs of one tap lie next to each
        // other from here. They need not be aligned for a vector, hence the memcpy.
        const double* x = m_firLine.data() + (kFirHistory - i);
        for (std::size_t j = 0; j < kPairs; ++j) {
            Pair inputs;
            std::memcpy(&inputs, x + 2 * j, sizeof inputs);
            y[j] += taps * inputs;
        }
    }
    std::copy(m_firLine.begin() + kPacketSamples, m_firLine.end(), m_firLine.begin());
    for (std::size_t j = 0; j < kPairs; ++j) {
        out[2 * j] = y[j][0];
        out[2 * j + 1] = y[j][1];
    }
}

void CPulseDecoder::PushSamples(const SamplePacket& packet, const std::array<float, kPacketSamples>& values)
{
    // Must run upwards: source and target overlap, and each entry is read before it is
    // overwritten. The three arrays move together so that one index keeps meaning one sample.
    for (int j = 0; j < kWindow - kPacketSamples; ++j) {
        const auto to = static_cast<std::size_t>(j);
        const auto from = static_cast<std::size_t>(j + kPacketSamples);
        m_ticks[to] = m_ticks[from];
        m_samples[to] = m_samples[from];
        m_display[to] = m_display[from];
    }
    for (std::size_t i = 0; i < SamplePacket::kSamples; ++i) {
        const std::size_t j = kWindow - SamplePacket::kSamples + i;
        m_ticks[j] = packet.ticks[i];
        m_samples[j] = values[i];
        m_display[j] = 0.f;
    }
    // The first entry has no predecessor, so its slope counts as flat.
    m_diffs[0] = 0.f;
    for (std::size_t j = 1; j < kWindow; ++j)
        m_diffs[j] = m_samples[j] - m_samples[j - 1];
}

int32_t CPulseDecoder::Decode(SymbolBuffer& symbols, const SamplePacket& packet, DecodeFilter filter)
{
    // Any value other than the two is treated as raw: no drawing, no filter history touched.
    if (filter != DecodeFilter::LowPass)
        return DecodeValues(symbols, packet, packet.pressure, false);
    std::array<double, kPacketSamples> filtered{};
    FirFilterPacket(packet, filtered);
    std::array<float, kPacketSamples> values{};
    for (std::size_t i = 0; i < SamplePacket::kSamples; ++i) {
        const auto v = static_cast<float>(filtered[i]);
        // Some taps are negative, so the filter can swing below zero even on positive pressures.
        values[i] = v < 0.f ? 0.f : v;
    }
    return DecodeValues(symbols, packet, values, true);
}

// For values the caller has already filtered; the decoder's own filter history does not advance.
int32_t CPulseDecoder::DecodeFiltered(SymbolBuffer& symbols, const SamplePacket& packet,
                                      const std::array<float, kPacketSamples>& filtered)
{
    return DecodeValues(symbols, packet, filtered, true);
}

int32_t CPulseDecoder::DecodeValues(SymbolBuffer& symbols, const SamplePacket& packet,
                                    const std::array<float, kPacketSamples>& values, bool lowPass)
{
    PushSamples(packet, values);

    if (!lowPass) {
        for (int j = kPeakFirst; j <= kPeakLast; ++j)
            m_display[static_cast<std::size_t>(j)] = m_samples[static_cast<std::size_t>(j)];
    }

    const auto S = [this](int j) { return m_samples[static_cast<std::size_t>(j)]; };
    const auto D = [this](int j) { return m_diffs[static_cast<std::size_t>(j)]; };

    int p = -1;
    for (int j = kPeakFirst; j <= kPeakLast; ++j) {
        // A flat top counts at its first sample. The first peak found is the only one taken from
        // this packet.
        if (D(j) > 0.f && D(j + 1) <= 0.f) {
            p = j;
            break;
        }
    }
    if (p < 0)
        return kNoPeakOrNoSync;

    const int W = m_pulseWidth;
    const double wideLimit = 1.4 * W;

    // The right side is searched further than the left, up to 1.4 widths, and both searches stop
    // at the window's edge.
    float leftMin = S(p);
    for (int m = 1; m < W && p - m >= 0; ++m)
        if (S(p - m) < leftMin)
            leftMin = S(p - m);
    float rightMin = S(p);
    for (int m = 1; m < wideLimit && p + m < kWindow; ++m)
        if (S(p + m) < rightMin)
            rightMin = S(p + m);

    // From the peak, walk down each flank to its steepest point: r on the rise, f on the fall. A
    // change of direction ends the walk, so a neighbouring pulse is not mistaken for this one's
    // flank.
    int r = p;
    for (int m = 1; m <= W && p - m >= 0; ++m) {
        if (D(p - m) < 0.f)
            break;
        if (D(p - m) > D(r))
            r = p - m;
    }
    int f = p;
    for (int m = 1; m <= wideLimit && p + m < kWindow; ++m) {
        if (D(p + m) > 0.f)
            break;
        if (D(p + m) < D(f))
            f = p + m;
    }

    // Measured from the higher of the two minima, so a step in the base pressure does not pass for
    // a pulse: peak 12 with minima 10 and 4 gives 2. The centre lies midway between the flanks,
    // not at the peak: r = 36 and f = 43 give 40.
    const float amplitude = S(p) - (leftMin > rightMin ? leftMin : rightMin);
    const int c = NearestInt((r + f) / 2.0);

    if (lowPass) {
        const int32_t tick = m_ticks[static_cast<std::size_t>(c)];
        // Drawing comes before the amplitude check in AddPulseAt, so pulses rejected there as too
        // small are drawn as well.
        if (tick != m_lastDrawnTick)
            DrawPulse(c, amplitude);
        m_lastDrawnTick = tick;
    }
    return AddPulse(c, amplitude, symbols);
}

void CPulseDecoder::DrawPulse(int c, float amplitude)
{
    const int W = m_pulseWidth;
    // cos((k - c)pi/W) depends on k - c and W alone: worked out once per width, with the same
    // expression, instead of 2W + 1 times per pulse.
    if (m_cosineWidth != W) {
        const double pi = std::numbers::pi;
        for (int m = -W; m <= W; ++m)
            m_cosine[static_cast<std::size_t>(m + W)] = std::cos(m * pi / W);
        m_cosineWidth = W;
    }
    const double half = amplitude / 2.0;
    for (int k = c - W; k <= c + W; ++k) {
        if (k < 0 || k >= kWindow)
            continue;
        // A raised cosine: the full amplitude at c, falling to 0 at c - W and c + W.
        const double v = half + half * m_cosine[static_cast<std::size_t>(k - c + W)];
        float& entry = m_display[static_cast<std::size_t>(k)];
        // Left of the centre the higher curve wins, which keeps the tail of an earlier pulse; from
        // the centre on the new pulse replaces what was there.
        if (k >= c || !(v < entry))
            entry = static_cast<float>(v);
    }
}

int32_t CPulseDecoder::AddPulse(int c, float amplitude, SymbolBuffer& symbols)
{
    const auto i = static_cast<std::size_t>(c);
    return AddPulseAt(m_ticks[i], m_samples[i], amplitude, symbols);
}

int32_t CPulseDecoder::AddPulseAt(int32_t tick, float centreSample, float amplitude, SymbolBuffer& symbols)
{
    // The pulse that meets a full list is dropped along with the list and the sync.
    if (m_pulseCount >= kMaxPulses) {
        m_pulseCount = 0;
        m_referenceTick = -1;
        return kListFull;
    }
    if (amplitude < m_minAmplitude)
        return kBelowMinimum;
    if (m_pulseCount > 0 && m_pulses[static_cast<std::size_t>(m_pulseCount - 1)].tick == tick)
        return kSameTick;

    // What is stored is the sample at the centre, not the height tested above; BuildSymbols
    // compares these samples.
    m_pulses[static_cast<std::size_t>(m_pulseCount)] = {tick, centreSample};
    ++m_pulseCount;
    if (m_pulseCount < 3)
        return kTooFewPulses;

    const int W = m_pulseWidth;
    int syncStart = -1;
    int32_t reference = 0;
    // No break, so the latest matching triple wins. With W = 20 the limits are 48, 50 and 92 for
    // the sum: gaps of 40 and 42 match, while 47 and 49 fail on the sum alone.
    for (int i = 2; i < m_pulseCount; ++i) {
        const auto a = static_cast<float>(m_pulses[static_cast<std::size_t>(i - 2)].tick);
        const auto b = static_cast<float>(m_pulses[static_cast<std::size_t>(i - 1)].tick);
        const auto c3 = static_cast<float>(m_pulses[static_cast<std::size_t>(i)].tick);
        const float d1 = TickDiff(b, a);
        const float d2 = TickDiff(c3, b);
        const float sum = d1 + d2;
        if (d1 <= 2.4 * W && d2 <= 2.5 * W && sum <= 4.6 * W) {
            syncStart = i - 2;
            reference = ReferenceFromSync(a, b, W);
        }
    }
    if (syncStart < 0)
        return kNoPeakOrNoSync;

    // A newer sync starts a new frame: its three pulses move to the front and the rest is
    // forgotten, so BuildSymbols returns 0.
    if (syncStart > 0) {
        for (int k = 0; k < 3; ++k)
            m_pulses[static_cast<std::size_t>(k)] = m_pulses[static_cast<std::size_t>(syncStart + k)];
        m_pulseCount = 3;
    }
    m_referenceTick = reference;
    return BuildSymbols(symbols);
}

bool CPulseDecoder::SlotOf(int32_t tick, int& slot, float& u) const
{
    const float d = TickDiff(static_cast<float>(tick), static_cast<float>(m_referenceTick));
    const float perWidth = d / static_cast<float>(m_pulseWidth);
    // A slot is 9.5 widths long and u counts half widths within it. With W = 20 a slot has 190
    // ticks: d = 420 gives slot 2 and u = 4. A pulse just before a slot begins is moved into it: d
    // = 375 gives 1.97, hence slot 2 and u = 0.
    float q = static_cast<float>(perWidth / 9.5);
    if (static_cast<double>(q - std::floor(q)) > 0.9)
        q = std::ceil(q);
    const float whole = std::floor(q);
    // Long after the sync, or just before the reference (which the 16-bit difference turns into
    // almost 65536 ticks), the slot lies past the buffer: such a pulse writes nothing.
    if (whole > static_cast<float>(kSymbolSlots - 1))
        return false;
    slot = static_cast<int>(whole);
    u = (q - whole) * 19.f;
    return true;
}

int32_t CPulseDecoder::BuildSymbols(SymbolBuffer& symbols)
{
    // The newest pulse decides the result; when its slot is off the buffer the call reports no
    // sync and leaves the buffer alone (the pulse stays stored and can open the next sync).
    int newestSlot = -1;
    float newestU = 0.f;
    if (m_pulseCount > 3 &&
        !SlotOf(m_pulses[static_cast<std::size_t>(m_pulseCount - 1)].tick, newestSlot, newestU))
        return kNoPeakOrNoSync;

    symbols.fill(kEmptySymbol);
    if (m_pulseCount < 4)
        return 0;

    // Pulses 0..2 are the sync itself and carry no symbol.
    for (int i = 3; i < m_pulseCount; ++i) {
        const StoredPulse& pulse = m_pulses[static_cast<std::size_t>(i)];
        int slot = 0;
        float u = 0.f;
        if (!SlotOf(pulse.tick, slot, u))
            continue;
        uint8_t& entry = symbols[static_cast<std::size_t>(slot)];
        if (u < 16.4) {
            const float before = m_pulses[static_cast<std::size_t>(i - 1)].amplitude;
            // A second pulse in a slot replaces the first only if it stands higher than the pulse
            // stored just before it.
            if (entry == kEmptySymbol || pulse.amplitude > before)
                entry = static_cast<uint8_t>(NearestInt(u));
        } else {
            entry = 15;
        }
    }
    // Counts slots, not pulses: a newest pulse in slot 3 gives 4 even if slot 2 stayed empty.
    return newestSlot + 1;
}
