/*
 * Drives CPulseDecoder at three levels: its filter and tick arithmetic alone, single pulses placed
 * by tick, and whole ten-sample packets. Single-pulse tests go through PulseFeeder, which sends a
 * three-pulse sync to fix the reference tick and then adds pulses at offsets from it. The
 * end-to-end test chains Transmission, which turns symbol values into pulse centres, with
 * PulseStream, which samples them into packets for Decode. Results depend on history: a sync must
 * come before the data pulses, and ticks run on modulo 65536.
 */
#include "core/telemetry/pulse_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace {

SymbolBuffer Untouched()
{
    // 0xAB is 171, outside the symbol values 0 to 16 used here, so comparing with a fresh buffer
    // exposes a stray symbol write.
    SymbolBuffer s{};
    s.fill(0xAB);
    return s;
}

// Stores pulses by tick straight into the pulse list (centre sample and height `amp`).
struct PulseFeeder {
    CPulseDecoder decoder;
    SymbolBuffer symbols = Untouched();

    explicit PulseFeeder(int width) { EXPECT_TRUE(decoder.SetPulseWidth(width)); }
    // One value serves as centre sample and as height, so a test that must vary them separately
    // calls AddPulseAt itself, as RefusedPulses does.
    int32_t Add(int32_t tick, float amp = 1.f) { return decoder.AddPulseAt(tick, amp, amp, symbols); }
    // A 2W/2W sync whose reference tick is returned.
    int32_t Sync(int32_t first)
    {
        // At W 10 a first tick of 1000 gives pulses 1000, 1020 and 1040 and reference 1010 + 50 =
        // 1060. The modulo keeps later ticks within 0..65535 when the sync straddles the wrap.
        const int w = decoder.PulseWidth();
        Add(first);
        Add((first + 2 * w) % 65536);
        EXPECT_EQ(Add((first + 4 * w) % 65536), 0);
        return decoder.ReferenceTick();
    }
};

// Raised-cosine pulses (half-width W) on a base pressure, sampled once a tick, cut into packets.
std::vector<SamplePacket> PulseStream(const std::vector<double>& centres, int width, float height, float base,
                                      int packets, uint16_t startTick)
{
    std::vector<SamplePacket> out(static_cast<std::size_t>(packets));
    for (int k = 0; k < packets; ++k) {
        for (int i = 0; i < 10; ++i) {
            const int t = k * 10 + i;
            double p = base;
            // Contributions add up, so centres closer than 2W overlap, while sync pulses exactly
            // 2W apart just touch. With height 1, base 10 and W 10 the pressure is 11 at the
            // centre, 10.5 five ticks away and 10 again at ten.
            for (double c : centres) {
                const double x = t - c;
                if (std::abs(x) < width)
                    p += height * (0.5 + 0.5 * std::cos(std::numbers::pi * x / width));
            }
            auto& packet = out[static_cast<std::size_t>(k)];
            packet.pressure[static_cast<std::size_t>(i)] = static_cast<float>(p);
            packet.ticks[static_cast<std::size_t>(i)] = static_cast<uint16_t>((startTick + t) % 65536);
        }
    }
    return out;
}

// Pulse centres of a sync at `first` and then one pulse per symbol (symbol k of value v at
// slot 0 + 9.5W k + 0.5W v, slot 0 at the midpoint of the first two sync pulses plus 5W).
std::vector<double> Transmission(double first, int width, const std::vector<int>& values)
{
    std::vector<double> c = {first, first + 2 * width, first + 4 * width};
    // With first 300 and W 10, slot 0 starts at 360: value 6 in slot 0 is centred at 390, and
    // value 3 in slot 1 at 360 + 95 + 15 = 470.
    const double slot0 = first + width + 5 * width;
    for (std::size_t k = 0; k < values.size(); ++k)
        c.push_back(slot0 + 9.5 * width * static_cast<double>(k) + 0.5 * width * values[k]);
    return c;
}

TEST(PulseDecoder, FilterTapsAreTheWindowedSinc)
{
    const auto& h = CPulseDecoder::FirCoefficients();
    EXPECT_NEAR(h[33], 0.0999552, 5e-8);
    EXPECT_NEAR(h[0], -6.24007e-4, 5e-10);
    EXPECT_EQ(h[0], h[66]);
    // The sinc crosses zero at distances 10, 20 and 30 from the centre tap 33, which gives these
    // six taps.
    for (int n : {3, 13, 23, 43, 53, 63})
        EXPECT_LT(std::abs(h[static_cast<std::size_t>(n)]), 1e-17) << "tap " << n;
    double sum = 0.0;
    for (double tap : h)
        sum += tap;
    // Taps that sum to 1 pass a constant pressure unchanged, so filtered heights need no
    // rescaling.
    EXPECT_NEAR(sum, 1.0, 1e-15);
}

TEST(PulseDecoder, FilterPassesAStepAfterItsLengthAndKeepsItsLinePerDecoder)
{
    CPulseDecoder a;
    CPulseDecoder b;
    double out = 0.0;
    // After 67 steps the line holds nothing but 2.0; with fewer, the initial zeros would still be
    // mixed into the output.
    for (int i = 0; i < 67; ++i)
        out = a.FirFilter(2.0);
    EXPECT_NEAR(out, 2.0, 1e-12);
    // The other decoder's line is still empty.
    EXPECT_NEAR(b.FirFilter(0.0), 0.0, 0.0);
    // Reset leaves the filter history: the next output still sees the step.
    a.Reset();
    // With a cleared line this output would be 2.0 times a single end tap, close to zero.
    EXPECT_NEAR(a.FirFilter(2.0), 2.0, 1e-12);
}

// A packet's ten outputs at once are the ten single steps bit for bit, over pressures of every
// sign and size, and a decode fed by single steps sees the same windows and symbols.
TEST(PulseDecoder, PacketFilterIsTheSingleStepsBitForBit)
{
    std::mt19937 rng(7);
    std::normal_distribution<float> pressure(10.f, 3.f);
    std::uniform_real_distribution<float> wild(-1e6f, 1e6f);
    // FirFilter advances its decoder's history, so the roles need separate decoders: stepWise runs
    // the filter alone, packetWise takes whole packets, and fed receives stepWise's results
    // through DecodeFiltered.
    CPulseDecoder packetWise;
    CPulseDecoder stepWise;
    CPulseDecoder fed;
    SymbolBuffer packetSymbols{};
    SymbolBuffer fedSymbols{};
    for (int k = 0; k < 2000; ++k) {
        SamplePacket packet;
        for (std::size_t i = 0; i < SamplePacket::kSamples; ++i) {
            // Packet 7 of each 50 swings up to a million either way and packet 8 is sign-flipped.
            // Mixing such sizes makes the sums sensitive to the order of additions, which a bit
            // comparison then reveals.
            packet.pressure[i] = k % 50 == 7 ? wild(rng) : k % 50 == 8 ? -pressure(rng) : pressure(rng);
            packet.ticks[i] = static_cast<uint16_t>(k * 10 + static_cast<int>(i));
        }
        std::array<float, CPulseDecoder::kPacketSamples> filtered{};
        for (std::size_t i = 0; i < SamplePacket::kSamples; ++i) {
            const double step = stepWise.FirFilter(packet.pressure[i]);
            // Decode floors its filtered samples at zero, so the hand-fed ones need the same floor
            // after narrowing to float; otherwise the windows would differ wherever the filter
            // output is negative.
            filtered[i] = static_cast<float>(step) < 0.f ? 0.f : static_cast<float>(step);
        }
        const int32_t r = packetWise.Decode(packetSymbols, packet, DecodeFilter::LowPass);
        ASSERT_EQ(r, fed.DecodeFiltered(fedSymbols, packet, filtered)) << "packet " << k;
        // memcmp also tells 0 from -0, which == on floats treats as equal.
        ASSERT_EQ(std::memcmp(packetWise.SampleWindow().data(), fed.SampleWindow().data(), sizeof(float) * 80), 0)
            << "packet " << k;
        ASSERT_EQ(std::memcmp(packetWise.DisplayWindow().data(), fed.DisplayWindow().data(), sizeof(float) * 80), 0)
            << "packet " << k;
        ASSERT_EQ(packetSymbols, fedSymbols) << "packet " << k;
    }
    // The raw outputs too, not only their float forms.
    CPulseDecoder again;
    CPulseDecoder single;
    for (int k = 0; k < 200; ++k) {
        SamplePacket packet;
        for (float& p : packet.pressure)
            p = wild(rng);
        std::array<double, CPulseDecoder::kPacketSamples> out{};
        again.FirFilterPacket(packet, out);
        for (std::size_t i = 0; i < SamplePacket::kSamples; ++i) {
            const double step = single.FirFilter(packet.pressure[i]);
            ASSERT_EQ(std::memcmp(&out[i], &step, sizeof step), 0) << "packet " << k << " sample " << i;
        }
    }
}

TEST(PulseDecoder, TickArithmetic)
{
    struct Case { float a, b, diff; };
    // The difference counts forwards from b to a modulo 65536 and so is not negative: 4 from 65530
    // is 4 - 65530 + 65536 = 10, and 65535 from 0 stays 65535 rather than -1.
    for (const Case& c : {Case{4, 65530, 10}, Case{14, 4, 10}, Case{7, 7, 0}, Case{0, 65535, 1},
                          Case{65535, 0, 65535}}) {
        EXPECT_EQ(CPulseDecoder::TickDiff(c.a, c.b), c.diff) << c.a << " from " << c.b;
    }
    // Halves round up: -0.5 becomes 0 where std::lround gives -1, and 2.5 becomes 3 where rounding
    // to even gives 2.
    EXPECT_EQ(CPulseDecoder::NearestInt(2.5), 3);
    EXPECT_EQ(CPulseDecoder::NearestInt(2.4999), 2);
    EXPECT_EQ(CPulseDecoder::NearestInt(-0.5), 0);
    // Midpoint 65490 + 5W = 65540 wraps to 4.
    EXPECT_EQ(CPulseDecoder::ReferenceFromSync(65480, 65500, 10), 4);
    // First two sync pulses straddling the wrap: midpoint 65535, not (65530 + 4) / 2.
    EXPECT_EQ(CPulseDecoder::ReferenceFromSync(65530, 4, 10), 49);
}

TEST(PulseDecoder, SyncAcrossTheWrapKeepsItsTransmission)
{
    PulseFeeder f(10);
    f.Add(65530);
    f.Add(4);
    EXPECT_EQ(f.Add(14), 0);
    EXPECT_EQ(f.decoder.ReferenceTick(), 49);
    EXPECT_EQ(f.Add(49 + 5 * 6), 1);
    EXPECT_EQ(f.symbols[0], 6);
}

TEST(PulseDecoder, SyncNeedsGapsWithinTheLimits)
{
    struct Case { int d1, d2; bool sync; };
    // W 10: d1 <= 24, d2 <= 25, d1 + d2 <= 46.
    for (const Case& c : {Case{20, 20, true}, Case{24, 22, true}, Case{24, 26, false}, Case{24, 25, false},
                          Case{25, 20, false}, Case{21, 25, true}, Case{22, 25, false}, Case{1, 1, true}}) {
        // The limits are inclusive: 24 + 22 = 46 is a sync, while 22 + 25 = 47 is not, although
        // each of its gaps passes alone. One-tick gaps are accepted as well.
        PulseFeeder f(10);
        f.Add(1000);
        EXPECT_EQ(f.Add(1000 + c.d1), CPulseDecoder::kTooFewPulses);
        EXPECT_EQ(f.Add(1000 + c.d1 + c.d2), c.sync ? 0 : -1) << c.d1 << ", " << c.d2;
        if (c.sync) {
            // A sync fills the whole buffer with kEmptySymbol, so symbols of an earlier
            // transmission cannot survive into the new one.
            for (uint8_t s : f.symbols)
                ASSERT_EQ(s, kEmptySymbol);
        } else {
            EXPECT_EQ(f.symbols, Untouched());
            EXPECT_EQ(f.decoder.PulseCount(), 3);  // stored all the same
        }
    }
}

TEST(PulseDecoder, PulsePositionGivesSlotAndSymbol)
{
    for (int k : {0, 1, 7, 20}) {
        for (int v = 0; v <= 16; ++v) {
            PulseFeeder f(10);
            const int32_t r = f.Sync(1000);
            ASSERT_EQ(r, 1000 + 10 + 50);
            // The sync ends at 1040 and these pulses come at 1060 or 1065, so the last two gaps
            // are 20 + 20 or 20 + 25, within the limit of 46. Value 2 makes the gap 30, which is
            // too long.
            if (k == 0 && v <= 1) {
                // 2W and 2.5W after the third sync pulse: spaced like a sync, so it opens a new frame.
                EXPECT_EQ(f.Add(r + 5 * v), 0);
                continue;
            }
            EXPECT_EQ(f.Add(r + 95 * k + 5 * v), k + 1) << "slot " << k << " value " << v;
            EXPECT_EQ(f.symbols[static_cast<std::size_t>(k)], v) << "slot " << k << " value " << v;
            for (int j = 0; j < k; ++j)
                EXPECT_EQ(f.symbols[static_cast<std::size_t>(j)], kEmptySymbol);
        }
        PulseFeeder late(10);
        const int32_t r = late.Sync(1000);
        // Value 16 sits at offset 80. Beyond it, offset 83 still belongs to slot k but is stored
        // as 15, while offset 86 already counts as value 0 of slot k + 1.
        EXPECT_EQ(late.Add(r + 95 * k + 83), k + 1);
        EXPECT_EQ(late.symbols[static_cast<std::size_t>(k)], 15);

        PulseFeeder next(10);
        next.Sync(1000);
        EXPECT_EQ(next.Add(r + 95 * k + 86), k + 2);
        EXPECT_EQ(next.symbols[static_cast<std::size_t>(k)], kEmptySymbol);
        EXPECT_EQ(next.symbols[static_cast<std::size_t>(k + 1)], 0);
    }
}

TEST(PulseDecoder, SecondPulseInASlotWinsOnlyWithAHigherCentreSample)
{
    struct Case { float second; uint8_t expected; };
    // Offsets 15 and 25 are values 3 and 5 of slot 0. On equal centre samples the earlier pulse
    // keeps the slot.
    for (const Case& c : {Case{0.9f, 3}, Case{1.0f, 3}, Case{1.1f, 5}}) {
        PulseFeeder f(10);
        const int32_t r = f.Sync(1000);
        f.Add(r + 15, 1.0f);
        EXPECT_EQ(f.Add(r + 25, c.second), 1);
        EXPECT_EQ(f.symbols[0], c.expected) << c.second;
    }
    // A pulse in the late part of a slot sets 15 whatever was there.
    PulseFeeder f(10);
    const int32_t r = f.Sync(1000);
    f.Add(r + 15, 1.0f);
    f.Add(r + 84, 0.5f);
    EXPECT_EQ(f.symbols[0], 15);
}

TEST(PulseDecoder, RefusedPulses)
{
    PulseFeeder f(10);
    f.decoder.SetMinAmplitude(0.2f);
    // The minimum is inclusive: 0.2 is stored, 0.19999 is not. A repeated tick is refused even at
    // a sufficient height.
    EXPECT_EQ(f.decoder.AddPulseAt(100, 1.f, 0.2f, f.symbols), CPulseDecoder::kTooFewPulses);
    EXPECT_EQ(f.decoder.AddPulseAt(200, 1.f, 0.19999f, f.symbols), CPulseDecoder::kBelowMinimum);
    EXPECT_EQ(f.decoder.AddPulseAt(100, 1.f, 1.f, f.symbols), CPulseDecoder::kSameTick);
    EXPECT_EQ(f.decoder.PulseCount(), 1);
    EXPECT_EQ(f.symbols, Untouched());
}

TEST(PulseDecoder, FullListEmptiesItselfAndDropsThePulse)
{
    PulseFeeder f(10);
    // Gaps of 100 ticks are too long for a sync at W 10, so nothing trims the list before it is
    // full. The first two calls have too few pulses to look for one.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(f.Add(i * 100), i < 2 ? -2 : -1);
    EXPECT_EQ(f.decoder.PulseCount(), 256);
    EXPECT_EQ(f.Add(60000), CPulseDecoder::kListFull);
    EXPECT_EQ(f.decoder.PulseCount(), 0);
    EXPECT_EQ(f.Add(60100), CPulseDecoder::kTooFewPulses);
    EXPECT_EQ(f.decoder.PulseCount(), 1);
}

TEST(PulseDecoder, LaterSyncReanchorsTheFrame)
{
    PulseFeeder f(10);
    const int32_t r = f.Sync(1000);
    // Leaves value 4 in slot 2. The second sync must wipe it and drop the four older pulses, so
    // that just its own three remain.
    f.Add(r + 95 * 2 + 20);
    EXPECT_EQ(f.Sync(5000), 5060);
    EXPECT_EQ(f.decoder.PulseCount(), 3);
    EXPECT_EQ(f.Add(5060 + 5 * 4), 1);
    EXPECT_EQ(f.symbols[0], 4);
    EXPECT_EQ(f.symbols[2], kEmptySymbol);
}

TEST(PulseDecoder, PulseWidthOnlyFromOneToTwenty)
{
    CPulseDecoder d;
    for (int w : {0, 21, 26, 36, 255, -1}) {
        // A refused width leaves the previous one in force, here the default of 15.
        EXPECT_FALSE(d.SetPulseWidth(w)) << w;
        EXPECT_EQ(d.PulseWidth(), 15);
    }
    for (int w : {1, 5, 7, 10, 20}) {
        EXPECT_TRUE(d.SetPulseWidth(w));
        EXPECT_EQ(d.PulseWidth(), w);
    }
}

TEST(PulseDecoder, PulseFarAfterItsSyncWritesNothingAndTheNextTransmissionDecodes)
{
    PulseFeeder f(10);
    const int32_t r = f.Sync(1000);
    EXPECT_EQ(f.Add(r + 95 * 2 + 5 * 3), 3);
    const SymbolBuffer before = f.symbols;
    // 300 slots on: past the buffer, so nothing is written and the sync is not reported.
    EXPECT_EQ(f.Add(r + 95 * 300 + 5 * 3), -1);
    EXPECT_EQ(f.symbols, before);
    // The far pulse is stored even though it writes no symbol: three sync pulses, the one in slot
    // 2 and this one.
    EXPECT_EQ(f.decoder.PulseCount(), 5);
    const int32_t r2 = f.Sync(40000);
    EXPECT_EQ(f.Add(r2 + 95 + 5 * 9), 2);
    EXPECT_EQ(f.symbols[0], kEmptySymbol);
    EXPECT_EQ(f.symbols[1], 9);
}

TEST(PulseDecoder, PulseJustBeforeTheReferenceWritesNothing)
{
    PulseFeeder f(10);
    // The uneven gaps 24 and 10 put the reference at 1012 + 50 = 1062, 28 ticks after the third
    // pulse instead of 20. That leaves room for a pulse ahead of the reference whose gap of 26 is
    // too long for another sync.
    f.Add(1000);
    f.Add(1024);
    EXPECT_EQ(f.Add(1034), 0);
    EXPECT_EQ(f.decoder.ReferenceTick(), 1062);
    const SymbolBuffer before = f.symbols;
    // TickDiff of 1060 from 1062 is 65534, not -2, so the pulse counts as hundreds of slots late
    // and falls past the buffer.
    EXPECT_EQ(f.Add(1034 + 26), -1);
    EXPECT_EQ(f.symbols, before);
}

TEST(PulseDecoder, LastSlotIsTheEdgeOfTheBuffer)
{
    PulseFeeder f(10);
    const int32_t r = f.Sync(100);
    EXPECT_EQ(f.Add(r + 95 * 255 + 5 * 2), 256);
    EXPECT_EQ(f.symbols[255], 2);
    // The same slot's late part rounds into slot 256: refused.
    EXPECT_EQ(f.Add(r + 95 * 255 + 86), -1);
    EXPECT_EQ(f.symbols[255], 2);
}

// ---- Whole packets

TEST(PulseDecoder, PacketWithoutAPeakChangesNothing)
{
    CPulseDecoder d;
    SymbolBuffer symbols = Untouched();
    SamplePacket p;
    float v = 0.f;
    for (int k = 0; k < 10; ++k) {
        for (std::size_t i = 0; i < 10; ++i) {
            // The pressure rises through all 100 samples, so there is no local maximum, and Raw
            // keeps filter ringing from adding one.
            p.pressure[i] = v;
            v += 0.01f;
            p.ticks[i] = static_cast<uint16_t>(k * 10 + static_cast<int>(i));
        }
        EXPECT_EQ(d.Decode(symbols, p, DecodeFilter::Raw), -1);
    }
    EXPECT_EQ(d.PulseCount(), 0);
    EXPECT_EQ(symbols, Untouched());
}

TEST(PulseDecoder, OnlyTheOlderOfTwoPeaksInOnePacketIsAnalysed)
{
    // Packet q's peak and packet p's peak reach window entries 35..44 in the same call; the
    // newer one has left the range by the next call.
    CPulseDecoder d;
    ASSERT_TRUE(d.SetPulseWidth(3));
    SymbolBuffer symbols{};
    std::vector<std::array<float, 10>> shapes(12, std::array<float, 10>{});
    // The peaks are at ticks 57 and 62. With the oldest of eight packets in entries 0..9, the call
    // for packet 9 has them at entries 37 and 42; one call later they are at 27 and 32.
    shapes[5] = {0, 0, 0, 0, 0, 0, 1, 2, 1, 0};
    shapes[6] = {0, 1, 2, 1, 0, 0, 0, 0, 0, 0};
    for (std::size_t k = 0; k < shapes.size(); ++k) {
        SamplePacket p;
        p.pressure = shapes[k];
        for (std::size_t i = 0; i < 10; ++i)
            p.ticks[i] = static_cast<uint16_t>(k * 10 + i);
        d.Decode(symbols, p, DecodeFilter::Raw);
    }
    ASSERT_EQ(d.PulseCount(), 1);
    EXPECT_GE(d.Pulse(0).tick, 56);
    EXPECT_LE(d.Pulse(0).tick, 59);
}

TEST(PulseDecoder, ResetClearsPulsesAndTraceOnly)
{
    CPulseDecoder d;
    d.SetPulseWidth(10);
    d.SetMinAmplitude(0.3f);
    SymbolBuffer symbols{};
    for (const SamplePacket& p : PulseStream({200.0, 220.0, 240.0}, 10, 1.f, 10.f, 40, 0))
        d.Decode(symbols, p, DecodeFilter::LowPass);
    ASSERT_EQ(d.PulseCount(), 3);
    // Plain auto copies the window, so the check after Reset compares with the earlier state and
    // not with the live array.
    const auto samples = d.SampleWindow();
    const int32_t drawn = d.LastDrawnTick();
    d.Reset();
    EXPECT_EQ(d.PulseCount(), 0);
    EXPECT_EQ(d.DisplayWindow(), (std::array<float, 80>{}));
    EXPECT_EQ(d.SampleWindow(), samples);
    EXPECT_EQ(d.LastDrawnTick(), drawn);
    EXPECT_EQ(d.PulseWidth(), 10);
    EXPECT_EQ(d.MinAmplitude(), 0.3f);
}

TEST(PulseDecoder, RawTraceIsTheSampleWindowSevenPacketsLate)
{
    CPulseDecoder d;
    SymbolBuffer symbols{};
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(0.f, 5.f);
    std::vector<SamplePacket> sent;
    for (int k = 0; k < 20; ++k) {
        SamplePacket p;
        for (std::size_t i = 0; i < 10; ++i) {
            p.pressure[i] = dist(rng);
            p.ticks[i] = static_cast<uint16_t>(k * 10 + static_cast<int>(i));
        }
        sent.push_back(p);
        d.Decode(symbols, p, DecodeFilter::Raw);
        if (k >= 8) {
            for (int j = 0; j <= 44; ++j)
                ASSERT_EQ(d.DisplayWindow()[static_cast<std::size_t>(j)], d.SampleWindow()[static_cast<std::size_t>(j)]);
            // The 80 entries hold eight packets, so the oldest, packet k - 7, fills the first ten.
            for (std::size_t i = 0; i < 10; ++i)
                ASSERT_EQ(d.GetDisplayBuffer()[i], sent[static_cast<std::size_t>(k - 7)].pressure[i]);
        }
    }
}

TEST(PulseDecoder, RejectedPulseIsStillDrawn)
{
    CPulseDecoder d;
    d.SetPulseWidth(10);
    d.SetMinAmplitude(5.f);
    SymbolBuffer symbols = Untouched();
    const auto packets = PulseStream({200.0}, 10, 1.f, 10.f, 40, 0);
    int refused = 0;
    float drawn = 0.f;
    for (const SamplePacket& p : packets) {
        if (d.Decode(symbols, p, DecodeFilter::LowPass) == CPulseDecoder::kBelowMinimum)
            ++refused;
        // The trace moves on with each packet, so the maximum is collected over all calls; the
        // final window may no longer hold the pulse.
        for (float e : d.DisplayWindow())
            drawn = std::max(drawn, e);
    }
    EXPECT_GE(refused, 1);
    EXPECT_EQ(d.PulseCount(), 0);
    EXPECT_GT(drawn, 0.5f);
    EXPECT_EQ(symbols, Untouched());
}

// From its centre on, a drawn pulse is the raised cosine of its height bit for bit, also after
// the pulse width changes.
TEST(PulseDecoder, DrawnPulseIsTheRaisedCosineOfItsWidth)
{
    CPulseDecoder d;
    SymbolBuffer symbols{};
    int checked = 0;
    for (int width : {10, 15, 7}) {
        ASSERT_TRUE(d.SetPulseWidth(width));
        // One decoder serves all three widths, so a shape kept from the old width would show.
        // Start ticks 10000, 15000 and 7000 keep the pulses far apart, so that LastDrawnTick
        // changes for each stream.
        const auto packets = PulseStream({200.0}, width, 1.f, 10.f, 40, static_cast<uint16_t>(1000 * width));
        for (const SamplePacket& p : packets) {
            const int32_t before = d.LastDrawnTick();
            d.Decode(symbols, p, DecodeFilter::LowPass);
            if (d.LastDrawnTick() == before)
                continue;
            const auto& ticks = d.TickWindow();
            const auto c = static_cast<int>(std::find(ticks.begin(), ticks.end(), d.LastDrawnTick()) - ticks.begin());
            // If the tick is not in the window, c is 80 and this check ends the test before the
            // reads below.
            ASSERT_LE(c + width, 79);
            // The centre entry is the full height: m = 0 gives half + half, and m = W gives half -
            // half = 0.
            const double half = d.DisplayWindow()[static_cast<std::size_t>(c)] / 2.0;
            for (int m = 0; m <= width; ++m) {
                const auto expected = static_cast<float>(half + half * std::cos(m * std::numbers::pi / width));
                const float drawn = d.DisplayWindow()[static_cast<std::size_t>(c + m)];
                ASSERT_EQ(std::memcmp(&drawn, &expected, sizeof drawn), 0) << "W " << width << " m " << m;
            }
            ++checked;
        }
    }
    // Without this count the test would also pass if no pulse were drawn at all.
    EXPECT_GE(checked, 3);
}

TEST(PulseDecoder, FilteredPulseStreamDecodesItsSymbols)
{
    // Includes both ends, 0 and 16, but no accidental sync: the closest neighbours, 12 then 0, are
    // 9.5W - 6W = 3.5W apart, and the first value is above 1.
    const std::vector<int> values = {6, 3, 12, 0, 7, 9, 1, 14, 16, 5};
    for (int width : {10, 15, 20}) {
        // A start of 65000 wraps the ticks after 536 samples, among the data pulses.
        for (uint16_t start : {uint16_t{0}, uint16_t{65000}}) {
            CPulseDecoder d;
            ASSERT_TRUE(d.SetPulseWidth(width));
            d.SetMinAmplitude(0.2f);
            SymbolBuffer symbols{};
            const auto centres = Transmission(300.0, width, values);
            // The ten extra packets carry the last pulse through the filter delay and on to the
            // part of the window where peaks are analysed.
            const int packets = static_cast<int>(centres.back() / 10) + 10;
            int32_t last = -1;
            for (const SamplePacket& p : PulseStream(centres, width, 1.f, 10.f, packets, start)) {
                const int32_t r = d.Decode(symbols, p, DecodeFilter::LowPass);
                // Packets that complete no pulse return a negative code. The last other result is
                // the final slot's index plus one, hence the number of values.
                if (r >= 0)
                    last = r;
            }
            ASSERT_EQ(last, static_cast<int32_t>(values.size())) << "W " << width << " start " << start;
            for (std::size_t k = 0; k < values.size(); ++k)
                EXPECT_EQ(symbols[k], values[k]) << "W " << width << " slot " << k;
        }
    }
}

TEST(PulseDecoder, NoisyStreamsStayInsideTheirBuffers)
{
    // These are the ends of the accepted width range, where the drawn shape is narrowest and
    // widest.
    for (int width : {1, 20}) {
        CPulseDecoder d;
        ASSERT_TRUE(d.SetPulseWidth(width));
        SymbolBuffer symbols{};
        std::mt19937 rng(static_cast<unsigned>(width));
        std::normal_distribution<float> noise(0.f, 0.3f);
        std::uniform_int_distribution<int> gap(1, 40);
        int nextPulse = 5;
        // The 16-bit tick wraps by itself on increment: 100000 samples from 65000 take it past
        // zero twice.
        uint16_t tick = 65000;
        for (int k = 0; k < 10000; ++k) {
            SamplePacket p;
            for (std::size_t i = 0; i < 10; ++i, ++tick) {
                float v = 10.f + noise(rng);
                // Raised samples follow each other after 1 to 40 ticks; a gap of 1 puts two side
                // by side, so peaks can crowd or merge.
                if (--nextPulse <= 0) {
                    v += 1.f;
                    nextPulse = gap(rng);
                }
                p.pressure[i] = v;
                p.ticks[i] = tick;
            }
            const int32_t r = d.Decode(symbols, p, k % 3 == 0 ? DecodeFilter::Raw : DecodeFilter::LowPass);
            ASSERT_GE(r, -5);
            ASSERT_LE(r, kSymbolSlots);
            ASSERT_LE(d.PulseCount(), CPulseDecoder::kMaxPulses);
            if (r >= 0) {
                for (uint8_t s : symbols)
                    ASSERT_TRUE(s <= 16 || s == kEmptySymbol);
            }
        }
    }
}

}  // namespace
