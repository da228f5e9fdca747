// A reading sequence without and with the tally correction, and the edge
// cases of one reading, the reset and the drilling time.

#include "depth/tracking/depth_tracker.h"
#include "depth_log_bytes.h"
#include "depth_test_support.h"
#include "shared/depth_records.h"
#include "shared/gamma_depth_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace depthtest;
namespace ctl = depth::control;

namespace {

// One expected display text: a control id and the exact string the tracker should put there.
struct Shown {
    int id;
    const char* text;
};

// Looks up each expected control in the result and compares its text exactly. Controls that are
// not listed are not checked, so an extra text goes unnoticed here. The function has to return
// void because ASSERT_NE leaves by a plain return, and that return ends only this helper, not the
// calling test.
void ExpectTexts(const depth::DepthResult& result, std::initializer_list<Shown> shown)
{
    for (const Shown& s : shown) {
        const std::string* text = result.texts.Find(s.id);
        // A control the tracker did not write gives a null pointer, so this has to stop before the
        // dereference below.
        ASSERT_NE(text, nullptr) << "control " << s.id;
        EXPECT_EQ(*text, s.text) << "control " << s.id;
    }
}

// The settings of the reading sequence as "Save/depth.ini" holds them.
depth::DepthSettings SequenceSettings(bool autoCorrect)
{
    depth::DepthSettings s;
    s.winchIndex = -1;  // the drum as constructed
    // Scale and offset turn the raw reading into apparent hookload: 5000 * 0.05 - 50 = 200, and
    // 3000 gives 100, on either side of the slips threshold of 160.
    s.hookScale = 0.05f;
    s.hookOffset = -50.0f;
    // Total hookload is the constant plus this weight times reference depth less kelly length: 30
    // + 0.26 * (1000 - 10) = 287.4.
    s.weightPerMetre = 0.26f;
    s.hookloadConstant = 30.0f;
    s.startLength = 0.0f;
    s.kellyLength = 10.0f;
    // Bit depth is the reference depth less the block height, so with the block at 0 the bit
    // starts exactly on the bottom of the hole.
    s.referenceDepth = 1000.0f;
    s.holeDepth = 1000.0f;
    s.slipsThreshold = 160.0f;
    // Far smaller than the 0.20 m that 48 counts move the block, so each such drilling step in the
    // sequences adds a log record.
    s.recordInterval = 0.05f;
    s.autoCorrect = autoCorrect ? 1 : 0;
    return s;
}

class TrackerTest : public DepthFolderTest {
protected:
    // The settings file has to be written first, because OnInitDialog loads it. A failed assertion
    // here ends only StartWith, and the test itself carries on.
    void StartWith(const depth::DepthSettings& settings)
    {
        Write("Save/depth.ini", settings.Write());
        const depth::DepthResult init = tracker.OnInitDialog();
        ASSERT_TRUE(init.failures.empty());
    }
    depth::DepthResult Feed(int32_t count, uint16_t raw) { return tracker.OnDepthRecord(Reading(count, raw)); }
    std::size_t DepthLogRecords() const
    {
        const Bytes log = Read("Save/depth.log");
        // The log is an 8-byte header followed by fixed-size records. A file shorter than the
        // header counts as no records, which also keeps the unsigned subtraction from wrapping.
        return log.size() < 8 ? 0 : (log.size() - 8) / DepthLogRecord::kSize;
    }

    StandInHost host;
    StandInTally tally;
    // Declared after host and tally because it is constructed from them; members are built in
    // declaration order and destroyed in reverse.
    RecordingTracker tracker{host, tally};
};

// Builds a gamma record whose depth and time vary. The other fields hold fixed, recognisable
// values, so a log rewrite that disturbs anything but the depth shows up in a byte comparison.
GammaDepthRecord GammaAt(float depth, int second)
{
    GammaDepthRecord r;
    r.gamma = 55.5f;
    r.upGamma = 60.25f;
    r.depth = depth;
    r.tvd = 0.0f;
    r.drillState = DrillStateDrilling;
    r.reserved = {0x11, 0x22, 0x33};
    r.time = platform::MakeDateTime({2024, 6, 30, 10, 0, second});
    r.spare = {0x44, 0x55, 0x66, 0x77};
    return r;
}

}  // namespace

// Follows one drilled stretch and a connection with automatic correction off. 10000 counts is
// block 0, fewer counts lower the block and deepen the bit, and 48 counts are about 0.2042 m.
TEST_F(TrackerTest, ReadingSequenceWithoutCorrection)
{
    StartWith(SequenceSettings(false));

    // Weight on bit is total less apparent hookload: 287.40 - 200.00 = 87.40.
    depth::DepthResult r = Feed(10000, 5000);
    ExpectTexts(r, {{ctl::kApparentHookload, "200.00"}, {ctl::kTotalHookload, "287.40"}, {ctl::kWeightOnBit, "87.40"},
                    {ctl::kBlockHeight, "0.00"}, {ctl::kBitDepth, "1000.00"}, {ctl::kHoleDepth, "1000.00"},
                    {ctl::kDrillState, "钻进"}, {ctl::kEncoderCount, "10000"}});
    EXPECT_TRUE(r.failures.empty());
    // The hole has not deepened yet, so there is nothing to log.
    EXPECT_FALSE(Exists("Save/depth.log"));

    // The block drops to -0.2042, so the bit is at 1000 + 0.2042 and takes the hole depth down
    // with it.
    r = Feed(9952, 5000);
    ExpectTexts(r, {{ctl::kBlockHeight, "-0.20"}, {ctl::kBitDepth, "1000.20"}, {ctl::kHoleDepth, "1000.20"},
                    {ctl::kDrillState, "钻进"}});
    // The new log has a header of 0 and 1000.2042, then one record: the same depth, the 8-byte
    // test clock and four zero bytes.
    EXPECT_EQ(Read("Save/depth.log"), Hex("00 00 00 00 11 0D 7A 44 "
                                          "11 0D 7A 44 A5 5A BB C6 30 34 E6 40 00 00 00 00"));

    r = Feed(9904, 5000);
    EXPECT_EQ(Four(tracker.State().holeDepth), "1000.4083");
    EXPECT_EQ(DepthLogRecords(), 2u);

    // 100 is below the threshold of 160, so the string goes into the slips with the block at about
    // -0.41 m. That height is what the later connection check compares against.
    r = Feed(9904, 3000);
    ExpectTexts(r, {{ctl::kApparentHookload, "100.00"}, {ctl::kDrillState, "坐卡"}});

    // In the slips the pipe does not follow the block, so the bit stays at 1000.41 while the block
    // rises to 9.89.
    r = Feed(12208, 3000);
    ExpectTexts(r, {{ctl::kBlockHeight, "9.89"}, {ctl::kBitDepth, "1000.41"}, {ctl::kDrillState, "坐卡"}});

    // Out of the slips 10.29 m higher: a connection; the switch is off, so no correction.
    r = Feed(12208, 5000);
    // The reference is rebased so the bit stays where it was: 1000.4083 + 9.885 = 1010.2933.
    // Without this the bit would appear to jump up by the length of the new pipe.
    EXPECT_EQ(Four(tracker.State().referenceDepth), "1010.2933");
    ExpectTexts(r, {{ctl::kDrillState, "钻进"}, {ctl::kBitDepth, "1000.41"}});
    EXPECT_EQ(tally.matchCalls, 0);
    EXPECT_TRUE(tracker.calls.empty());
    EXPECT_TRUE(host.corrections.empty());
    EXPECT_EQ(tracker.State().depthCorrection, 0.0f);
    // The current pipe is highlighted on a connection even when no correction is made.
    EXPECT_EQ(tally.highlights, std::vector<float>{tracker.State().holeDepth});

    r = Feed(12160, 5000);
    // The total hookload now rests on the rebased reference: 30 + 0.26 * (1010.2933 - 10) =
    // 290.08. The bit drills on by the usual 0.23 m from 1000.41.
    ExpectTexts(r, {{ctl::kTotalHookload, "290.08"}, {ctl::kBitDepth, "1000.64"}, {ctl::kHoleDepth, "1000.64"}});
    EXPECT_EQ(DepthLogRecords(), 3u);
    EXPECT_EQ(tracker.RefusedReadings(), 0u);
}

// The same readings with correction on and a tally row near the hole depth. It checks the
// corrected state, the order of the two log stretches and the host notice, and the exact bytes of
// both logs.
TEST_F(TrackerTest, ReadingSequenceWithTallyCorrection)
{
    StartWith(SequenceSettings(true));
    // The hole will be at 1000.4083, inside 1001 plus or minus 2, so the row matches with a
    // correction of 1001 - 1000.4083 = 0.5917.
    tally.kellyDown = {1001.00f};
    tally.tolerance = 2.0f;
    // "Save/gmdepth.log": header (0, 1000.0), depths 1000.2 and 1000.4.
    const std::vector<GammaDepthRecord> gamma = {GammaAt(1000.2f, 1), GammaAt(1000.4f, 2)};
    const Bytes gammaBefore = testenv::DepthLogBytes(testenv::HeaderBytes(0, 1000.0f), gamma);
    Write("Save/gmdepth.log", gammaBefore);

    Feed(10000, 5000);
    Feed(9952, 5000);
    Feed(9904, 5000);
    Feed(9904, 3000);
    Feed(12208, 3000);
    // Taken in the slips, just before the connection, so the time bytes can be compared with those
    // in the rewritten log.
    const Bytes depthLogBefore = Read("Save/depth.log");
    ASSERT_EQ(depthLogBefore.size(), 8u + 2 * 16);

    // At the callback both logs are already stretched.
    Bytes depthLogAtCallback, gammaLogAtCallback;
    // Counts the stretch calls made by the time the host is told. Together with the two file
    // copies it proves that the notice comes last, so a host that rereads the logs sees the
    // corrected depths.
    std::size_t callsAtCallback = 0;
    host.onCorrected = [&] {
        depthLogAtCallback = Read("Save/depth.log");
        gammaLogAtCallback = Read("Save/gmdepth.log");
        callsAtCallback = tracker.calls.size();
    };

    const depth::DepthResult r = Feed(12208, 5000);
    EXPECT_TRUE(r.failures.empty());
    EXPECT_EQ(tracker.State().holeDepth, 1001.0f);
    // Compared as bytes because the correction has to be the exact single-precision difference;
    // the decimal text below shows the same value readably.
    EXPECT_EQ(FloatBytes(tracker.State().depthCorrection), Hex("00 78 17 3F"));
    EXPECT_EQ(platform::FormatC("%.7f", static_cast<double>(tracker.State().depthCorrection)), "0.5916748");
    EXPECT_EQ(FloatBytes(tracker.State().referenceDepth), Hex("A4 B8 7C 44"));
    // The rebased reference of 1010.2933 moves by the correction too, which leaves the bit at 1001
    // on the bottom of the corrected hole.
    EXPECT_EQ(Four(tracker.State().referenceDepth), "1010.8850");
    EXPECT_EQ(tracker.State().bitDepth, 1001.0f);

    ASSERT_EQ(tracker.calls.size(), 2u);
    // The depth log is stretched before the gamma log, and both calls get the same new hole depth
    // and correction.
    EXPECT_EQ(tracker.calls[0].log, "depth");
    EXPECT_EQ(tracker.calls[1].log, "gamma");
    for (const auto& call : tracker.calls) {
        EXPECT_EQ(call.newHoleDepth, 1001.0f);
        EXPECT_EQ(FloatBytes(call.correction), Hex("00 78 17 3F"));
    }
    ASSERT_EQ(host.corrections.size(), 1u);
    EXPECT_EQ(host.corrections[0], tracker.State().depthCorrection);
    EXPECT_EQ(callsAtCallback, 2u);
    // The highlight uses the corrected hole depth, not the 1000.4083 from before the match.
    EXPECT_EQ(tally.highlights, std::vector<float>{1001.0f});

    // "Save/depth.log": header (1, 1001.0), the two depths stretched, their times unchanged.
    const Bytes depthLog = Read("Save/depth.log");
    EXPECT_EQ(depthLogAtCallback, depthLog);
    ASSERT_EQ(depthLog.size(), 8u + 2 * 16);
    EXPECT_EQ(Slice(depthLog, 0, 8), Hex("01 00 00 00 00 40 7A 44"));
    // The stretch maps the span from the old header depth to the old hole depth onto the span
    // ending at the new one. This record sits at the header depth, 1000.2042, so it stays put
    // apart from one step of rounding.
    EXPECT_EQ(Slice(depthLog, 8, 4), Hex("10 0D 7A 44"));
    // The record at the old hole depth, 1000.4083, lands on the new one; single-precision rounding
    // leaves it one step short of 1001.
    EXPECT_EQ(Slice(depthLog, 24, 4), Hex("FF 3F 7A 44"));
    // Bytes 12 to 23 are the first record's time and its last four bytes, which a stretch must
    // leave alone.
    EXPECT_EQ(Slice(depthLog, 12, 12), Slice(depthLogBefore, 12, 12));
    EXPECT_EQ(Slice(depthLog, 28, 12), Slice(depthLogBefore, 28, 12));

    // "Save/gmdepth.log": header (1, 1001.0), depths stretched, every other byte unchanged.
    const Bytes gammaLog = Read("Save/gmdepth.log");
    EXPECT_EQ(gammaLogAtCallback, gammaLog);
    // Starts from the original file and patches only the header and the two depths, so the final
    // comparison also covers every byte that must not change.
    Bytes expected = gammaBefore;
    const Bytes header = Hex("01 00 00 00 00 40 7A 44");
    std::copy(header.begin(), header.end(), expected.begin());
    // The gamma header starts at 1000.0, so the factor is 1 / 0.4083 = 2.449: 1000.2 becomes
    // 1000.4898 and 1000.4 becomes 1000.9797.
    const Bytes first = Hex("59 1F 7A 44"), second = Hex("B3 3E 7A 44");
    // Records are 48 bytes after the 8-byte header, with the depth at offset 20 in each.
    std::copy(first.begin(), first.end(), expected.begin() + 8 + 20);
    std::copy(second.begin(), second.end(), expected.begin() + 8 + 48 + 20);
    EXPECT_EQ(gammaLog, expected);

    // The next reading drills on from the corrected depth: one more record at 1001.2332.
    Feed(12160, 5000);
    const Bytes after = Read("Save/depth.log");
    ASSERT_EQ(after.size(), 8u + 3 * 16);
    // Logging after a correction appends; the stretched header and records stay as they are.
    EXPECT_EQ(Slice(after, 0, 40), depthLog);
    EXPECT_EQ(Slice(after, 40, 4), Hex("EC 4E 7A 44"));
    EXPECT_EQ(Four(tracker.State().holeDepth), "1001.2332");
    EXPECT_EQ(host.corrections.size(), 1u);
}

// The row at 1100 is about 100 m from the hole, well outside the tolerance, so the connection
// rebases the reference and leaves hole depth and logs alone.
TEST_F(TrackerTest, CorrectionWithoutMatchingRowOnlyRebases)
{
    StartWith(SequenceSettings(true));
    tally.kellyDown = {1100.0f};
    tally.exists = false;
    Feed(10000, 5000);
    Feed(9904, 5000);
    Feed(9904, 3000);
    Feed(12208, 3000);
    Feed(12208, 5000);
    // The tally is asked for a match even though its window does not exist; only the highlight
    // depends on the window.
    EXPECT_EQ(tally.matchCalls, 1);
    EXPECT_TRUE(tracker.calls.empty());
    EXPECT_TRUE(host.corrections.empty());
    EXPECT_TRUE(tally.highlights.empty());  // no tally window
    EXPECT_EQ(Four(tracker.State().holeDepth), "1000.4083");
}

// Edge cases of one reading.
TEST_F(TrackerTest, SlipsThresholdIsStrict)
{
    StartWith(SequenceSettings(false));
    struct Case {
        uint16_t raw;
        const char* hookload;
        bool inSlips;
    };
    // 4198 * 0.05 - 50 = 159.90 is below the threshold and in the slips; 4200 gives exactly 160.00
    // and is out of them.
    for (const Case& c : {Case{4198, "159.90", true}, Case{4200, "160.00", false}}) {
        SCOPED_TRACE(c.raw);
        const depth::DepthResult r = Feed(10000, c.raw);
        ExpectTexts(r, {{ctl::kApparentHookload, c.hookload}});
        EXPECT_EQ(tracker.State().drillState == DrillStateInSlips, c.inSlips);
        EXPECT_EQ(tracker.State().inSlips, c.inSlips ? 1 : 0);
    }
}

// Compares a block rise of exactly 5 m in the slips with one of 5.01 m. Only the larger counts as
// a connection.
TEST_F(TrackerTest, ConnectionNeedsMoreThanFiveMetres)
{
    struct Case {
        float travelMm;
        bool connection;
    };
    for (const Case& c : {Case{5000.0f, false}, Case{5010.0f, true}}) {
        SCOPED_TRACE(c.travelMm);
        // Both cases share one folder, so the log of the previous case is removed, and each case
        // gets its own host, tally and tracker so that no state carries over.
        fs::remove(m_dir / "Save/depth.log");
        StandInHost h;
        StandInTally t;
        depth::DepthTracker tr(h, t);
        StandInTravel travel;
        // Only the raised count has a travel; 10000 is not in the map and gives 0 mm, which puts
        // the block at 0.
        travel.travels = {{20000, c.travelMm}};
        tr.UseTravelModel(&travel);
        Write("Save/depth.ini", SequenceSettings(false).Write());
        tr.OnInitDialog();
        tr.OnDepthRecord(Reading(10000, 5000));  // out of the slips at block 0
        tr.OnDepthRecord(Reading(10000, 3000));  // into the slips at block 0
        tr.OnDepthRecord(Reading(20000, 3000));  // the block goes up in the slips
        // Still 1000 for both heights, since the bit is held while in the slips.
        EXPECT_EQ(tr.State().bitDepth, 1000.0f);
        tr.OnDepthRecord(Reading(20000, 5000));  // out of the slips
        const float block = c.travelMm == 5000.0f ? 5.0f : 5.01f;
        EXPECT_EQ(tr.State().blockHeight, block);
        if (c.connection) {
            EXPECT_EQ(tr.State().referenceDepth, 1000.0f + block);
            // Written as an addition and a subtraction so the expected value goes through the same
            // single-precision rounding as the tracker's.
            EXPECT_EQ(tr.State().bitDepth, 1000.0f + block - block);
            EXPECT_EQ(t.highlights.size(), 1u);
        } else {
            EXPECT_EQ(tr.State().referenceDepth, 1000.0f);
            // Without a connection the rise counts as pulling the pipe, so the bit comes up from
            // 1000 to 995.
            EXPECT_EQ(tr.State().bitDepth, 1000.0f - 5.0f);
            EXPECT_TRUE(t.highlights.empty());
        }
    }
}

TEST_F(TrackerTest, OnBottomWithinOneCentimetre)
{
    struct Case {
        float hole;
        const char* state;
    };
    // The limit is 0.01 m off bottom: 2.01 - 2.0 falls just inside it in single precision, while
    // 2.011 - 2.0 is outside and shows no drilling state.
    for (const Case& c : {Case{2.01f, "钻进"}, Case{2.011f, "- - - -"}}) {
        SCOPED_TRACE(c.hole);
        depth::DepthSettings s = SequenceSettings(false);
        s.referenceDepth = 2.0f;
        s.holeDepth = c.hole;
        StartWith(s);
        Feed(10000, 5000);  // bit 2.0, below the hole
        EXPECT_EQ(tracker.State().bitDepth, 2.0f);
        EXPECT_EQ(tracker.State().bitOffBottom, c.hole - 2.0f);
        // The first reading has set the distance off bottom; the state is checked on this second
        // one.
        const depth::DepthResult r = Feed(10000, 5000);
        ExpectTexts(r, {{ctl::kDrillState, c.state}});
    }
    // Shows why 2.01 is a usable edge value: the single-precision difference comes out slightly
    // below 0.01.
    EXPECT_EQ(platform::FormatC("%.10f", static_cast<double>(2.01f - 2.0f)), "0.0099999905");
}

TEST_F(TrackerTest, ForceNotDrillingHoldsTheBitAtTheHole)
{
    StartWith(SequenceSettings(false));
    host.boxes[ctl::kForceNotDrilling] = true;
    Feed(10000, 5000);
    const depth::DepthResult r = Feed(9952, 5000);  // the bit would go 0.20 m below the hole
    EXPECT_EQ(tracker.State().bitDepth, 1000.0f);
    EXPECT_EQ(tracker.State().holeDepth, 1000.0f);
    // The bit is held by moving the reference instead: 1000 + (-0.2042) = 999.7958, so bit depth
    // still equals reference less block height.
    EXPECT_EQ(tracker.State().referenceDepth, 1000.0f + tracker.State().blockHeight);
    ExpectTexts(r, {{ctl::kBitDepth, "1000.00"}, {ctl::kHoleDepth, "1000.00"}, {ctl::kDrillState, "钻进"}});
    // No advance of the hole means no record, although the state shown is still drilling.
    EXPECT_FALSE(Exists("Save/depth.log"));
}

// Remeasuring lets the bit pass the known bottom, to 1000.20, without deepening the hole or
// logging.
TEST_F(TrackerTest, RemeasureOnBottomDoesNotAdvance)
{
    StartWith(SequenceSettings(false));
    host.boxes[ctl::kRemeasure] = true;
    Feed(10000, 5000);
    const depth::DepthResult r = Feed(9952, 5000);
    ExpectTexts(r, {{ctl::kDrillState, "复测"}, {ctl::kBitDepth, "1000.20"}, {ctl::kHoleDepth, "1000.00"}});
    EXPECT_EQ(tracker.State().drillState, DrillStateRemeasure);
    EXPECT_EQ(tracker.State().holeDepth, 1000.0f);
    EXPECT_FALSE(Exists("Save/depth.log"));
}

TEST_F(TrackerTest, ForceDrillingOverridesTheSlips)
{
    StartWith(SequenceSettings(false));
    host.boxes[ctl::kForceDrilling] = true;
    // Raw 1000 is 0 hookload, which would normally mean in the slips; the force box wins over it.
    const depth::DepthResult r = Feed(10000, 1000);
    ExpectTexts(r, {{ctl::kDrillState, "钻进"}});
    // With both boxes checked and the bit on bottom, remeasuring takes precedence over forced
    // drilling.
    host.boxes[ctl::kRemeasure] = true;
    ExpectTexts(Feed(10000, 1000), {{ctl::kDrillState, "复测"}});
}

// A force handler acts only when its own box is checked: it clears the opposite box and sets the
// drill state at once, without waiting for a reading.
TEST_F(TrackerTest, ForceBoxesUncheckEachOther)
{
    StartWith(SequenceSettings(false));
    host.boxes[ctl::kForceNotDrilling] = true;
    host.boxes[ctl::kForceDrilling] = true;
    tracker.OnForceDrilling();
    EXPECT_FALSE(host.IsChecked(ctl::kForceNotDrilling));
    EXPECT_EQ(tracker.State().drillState, DrillStateDrilling);
    host.boxes[ctl::kForceNotDrilling] = true;
    tracker.OnForceNotDrilling();
    EXPECT_FALSE(host.IsChecked(ctl::kForceDrilling));
    EXPECT_EQ(tracker.State().drillState, DrillStateNone);
    // Unchecking changes nothing else.
    EditState(tracker, [&](depth::DepthState& s) { s.drillState = DrillStateInSlips; });
    // With its own box unchecked the handler must leave the slips state set above as it is.
    host.boxes[ctl::kForceNotDrilling] = false;
    tracker.OnForceNotDrilling();
    EXPECT_EQ(tracker.State().drillState, DrillStateInSlips);
}

// A typed block height is kept as an offset, so the same count goes on reading 5.00. The reset has
// to clear that offset, or count 10000 would not read as block 0.
TEST_F(TrackerTest, ResetAcknowledgement)
{
    StartWith(SequenceSettings(false));
    Feed(10048, 5000);
    depth::DepthResult typed = tracker.OnSetBlockHeight("5");
    ExpectTexts(typed, {{ctl::kBlockHeight, "5"}, {ctl::kBlockHeightEntry, ""}});
    ExpectTexts(Feed(10048, 5000), {{ctl::kBlockHeight, "5.00"}});

    const depth::DepthResult reset = tracker.OnDrawworksReset();
    // The display moves to count 10000 at once, while the stored count keeps its last received
    // value.
    ExpectTexts(reset, {{ctl::kEncoderCount, "10000"}, {ctl::kBlockHeight, "0.00"}, {ctl::kKellyIn, "10.00"}});
    EXPECT_EQ(tracker.State().blockHeight, 0.0f);
    EXPECT_EQ(tracker.State().blockZero, 0.0f);
    EXPECT_EQ(tracker.State().encoderCount, 10048);  // until the next reading

    ExpectTexts(Feed(10000, 5000), {{ctl::kBlockHeight, "0.00"}});
    EXPECT_EQ(tracker.State().blockHeight, 0.0f);
}

// Time per metre is measured between ticks of UpdateRateOfPenetration. The first tick records a
// start, a deeper bit yields a figure and ends the timing, and the tick after that starts afresh.
TEST_F(TrackerTest, DrillingTimePerMetre)
{
    StartWith(SequenceSettings(false));
    StandInTravel travel;
    travel.travels = {{1, -200.0f}, {2, -440.0f}, {3, -300.0f}};
    tracker.UseTravelModel(&travel);

    ExpectTexts(Feed(1, 5000), {{ctl::kBitDepth, "1000.20"}});
    EXPECT_TRUE(tracker.UpdateRateOfPenetration().texts.empty());  // starts
    ExpectTexts(Feed(2, 5000), {{ctl::kBitDepth, "1000.44"}});
    host.now = TestClock(5);
    // 5 s over 0.24 m: (5 / 60) / 0.24 = 0.347, shown as 0.35.
    ExpectTexts(tracker.UpdateRateOfPenetration(), {{ctl::kRateOfPenetration, "0.35 min/m"}});
    EXPECT_EQ(tracker.State().ropStarted, 0);

    host.now = TestClock(10);
    EXPECT_TRUE(tracker.UpdateRateOfPenetration().texts.empty());  // a new start at 1000.44
    EXPECT_EQ(tracker.State().ropStartDepth, 1000.44f);
    Feed(3, 5000);  // the bit comes up 0.14 m
    EXPECT_EQ(tracker.BitDepthText(), "1000.30");
    host.now = TestClock(15);
    // A bit that has come up gives 0 instead of a negative time, and also ends the timing.
    ExpectTexts(tracker.UpdateRateOfPenetration(), {{ctl::kRateOfPenetration, "0 min/m"}});
    EXPECT_EQ(tracker.State().ropStarted, 0);
    host.now = TestClock(20);
    EXPECT_TRUE(tracker.UpdateRateOfPenetration().texts.empty());  // the next tick starts again
    EXPECT_EQ(tracker.State().ropStarted, 1);
    EXPECT_EQ(tracker.State().ropStartDepth, 1000.30f);
    EXPECT_EQ(tracker.State().ropStartTime, TestClock(20));

    // No change keeps timing.
    host.now = TestClock(25);
    EXPECT_TRUE(tracker.UpdateRateOfPenetration().texts.empty());
    // The start time stays at 20 s, so a later figure will include the time spent standing still.
    EXPECT_EQ(tracker.State().ropStartTime, TestClock(20));
    tracker.OnAcquisitionStopped();
    EXPECT_EQ(tracker.State().ropStarted, 0);
}

// No reading comes between the ticks, so the depths come from the typed entries, and the spaces
// must not upset them: 30 s over 1.0 m is 0.50 min/m.
TEST_F(TrackerTest, DrillingTimeReadsTheTypedBitDepth)
{
    StartWith(SequenceSettings(false));
    tracker.OnSetBitDepth("1000.5");
    tracker.UpdateRateOfPenetration();
    tracker.OnSetBitDepth(" 1001.5 ");
    host.now = TestClock(30);
    ExpectTexts(tracker.UpdateRateOfPenetration(), {{ctl::kRateOfPenetration, "0.50 min/m"}});
}

// The first reading out of the slips at 9.89 m is more than 5 m above the initial 0, so it is
// handled as a connection. Rebasing to bit plus block, 990.11 + 9.89, gives back 1000 and does no
// harm to the depth.
TEST_F(TrackerTest, FirstReadingAboveFiveMetresRebasesToTheSameReference)
{
    StartWith(SequenceSettings(false));
    Feed(12208, 5000);  // block 9.89 m, compared with a block height at slips of 0
    EXPECT_EQ(tracker.State().referenceDepth, tracker.State().bitDepth + tracker.State().blockHeight);
    EXPECT_EQ(Four(tracker.State().referenceDepth), "1000.0000");
    EXPECT_EQ(tally.highlights.size(), 1u);
}

TEST_F(TrackerTest, SettingsRewrittenEveryReading)
{
    StartWith(SequenceSettings(false));
    // Deleting the file proves that a single reading writes it again in full, with the new hole
    // depth and the host's coefficients.
    fs::remove(m_dir / "Save/depth.ini");
    Feed(9952, 5000);
    const Bytes file = Read("Save/depth.ini");
    ASSERT_EQ(file.size(), 81u);
    depth::DepthSettings read;
    read.Read(file);
    EXPECT_EQ(read.holeDepth, tracker.State().holeDepth);
    EXPECT_EQ(read.coefficients, host.coefficients);
}

TEST_F(TrackerTest, ManualSettings)
{
    StartWith(SequenceSettings(false));
    Feed(10000, 5000);  // apparent 200, total 287.4

    depth::DepthResult r = tracker.OnSetTotalHookload("300");
    ExpectTexts(r, {{ctl::kTotalHookload, "300"}, {ctl::kTotalHookloadEntry, ""}, {ctl::kWeightOnBit, "100.00"}});
    // The typed total is kept by solving for the constant: 300 - 0.26 * 990 = 42.6. The next
    // reading then computes 300.00 again instead of falling back to 287.40.
    EXPECT_EQ(tracker.State().hookloadConstant, 300.0f - 0.26f * 990.0f);
    ExpectTexts(Feed(10000, 5000), {{ctl::kTotalHookload, "300.00"}});

    r = tracker.OnSetBitDepth("995.5");
    ExpectTexts(r, {{ctl::kBitDepth, "995.5"}, {ctl::kBitDepthEntry, ""}, {ctl::kBitOffBottom, "4.50"}});
    // The block is at 0, so the reference equals the typed bit depth; off bottom is 1000 - 995.5 =
    // 4.50.
    EXPECT_EQ(tracker.State().referenceDepth, 995.5f);

    r = tracker.OnSetHoleDepth(" 12 ");  // the text shown as typed
    // The hole may be set above the bit, which makes the distance negative: 12 - 995.5 = -983.50.
    ExpectTexts(r, {{ctl::kHoleDepth, " 12 "}, {ctl::kHoleDepthEntry, ""}, {ctl::kBitOffBottom, "-983.50"}});
    EXPECT_EQ(tracker.State().holeDepth, 12.0f);
    r = tracker.OnSetHoleDepth(" -.5");
    EXPECT_FALSE(r.refused);
    EXPECT_EQ(tracker.State().holeDepth, -0.5f);
    r = tracker.OnSetHoleDepth("0");
    EXPECT_EQ(tracker.State().holeDepth, 0.0f);
    // Typing hole depths has not moved the last logged depth.
    EXPECT_EQ(tracker.State().lastLoggedDepth, 1000.0f);
}

// Every "←" entry takes a whole number its quantity can be, or refuses the text and changes
// nothing: no state, no display, no log header.
TEST_F(TrackerTest, ArrowEntriesRefuseWhatIsNotANumberTheyCanTake)
{
    StartWith(SequenceSettings(false));
    Feed(10000, 5000);
    using Setter = depth::DepthResult (depth::DepthTracker::*)(std::string_view);
    struct Entry {
        const char* name;
        Setter set;
        int entry;
    };
    const Entry entries[] = {
        {"总钩载", &depth::DepthTracker::OnSetTotalHookload, ctl::kTotalHookloadEntry},
        {"游车高", &depth::DepthTracker::OnSetBlockHeight, ctl::kBlockHeightEntry},
        {"钻头深", &depth::DepthTracker::OnSetBitDepth, ctl::kBitDepthEntry},
        {"井眼深", &depth::DepthTracker::OnSetHoleDepth, ctl::kHoleDepthEntry},
    };
    struct Typed {
        const char* text;
        const char* refusal;
    };
    // 1e39 overflows a float and 1e400 a double, while 3e38 fits a float but exceeds what the
    // entries accept. The texts nan and inf are refused as not being numbers, although standard
    // number parsing would take them.
    const Typed typed[] = {
        {"abc", kNotANumberText},   {"1,5", kNotANumberText},         {"nan", kNotANumberText},
        {"", kNotANumberText},      {"12abc", kNotANumberText},       {"1-2", kNotANumberText},
        {"inf", kNotANumberText},   {"1e39", depth::kOutOfRangeText}, {"1e400", depth::kOutOfRangeText},
        {"-1e400", depth::kOutOfRangeText}, {"3e38", depth::kOutOfRangeText},
    };
    // Both logs exist as bare zero headers, so a refused entry that still touched a header would
    // be seen in the comparisons after the loop.
    Write("Save/depth.log", Bytes(8, 0));
    Write("Save/gmdepth.log", Bytes(8, 0));
    // Gathers the figures the four entries could change. Comparing them as a vector would also
    // fail on a NaN, which is never equal to itself.
    const auto stateOf = [this] {
        const depth::DepthState& s = tracker.State();
        return std::vector<float>{s.totalHookload, s.hookloadConstant, s.weightOnBit, s.blockHeight, s.blockZero,
                                  s.bitDepth,      s.referenceDepth,   s.bitOffBottom, s.holeDepth};
    };
    for (const Entry& e : entries) {
        for (const Typed& t : typed) {
            SCOPED_TRACE(std::string(e.name) + " " + t.text);
            const std::vector<float> before = stateOf();
            const depth::DepthResult r = (tracker.*e.set)(t.text);
            EXPECT_TRUE(r.refused);
            EXPECT_EQ(r.refusal, t.refusal);
            EXPECT_EQ(r.refusedControl, e.entry);
            EXPECT_TRUE(r.texts.empty());
            EXPECT_EQ(stateOf(), before);
        }
    }
    EXPECT_EQ(Read("Save/depth.log"), Bytes(8, 0));
    EXPECT_EQ(Read("Save/gmdepth.log"), Bytes(8, 0));
    // The hookloads stay finite with the largest of everything.
    EXPECT_FALSE(tracker.OnApply({"100000", "100000", "1000", "10000000", "1"}).refused);
    // With the kelly at 100000 and 1000 per metre, the weight term is 1000 * (-100000 - 100000) =
    // -2e8, far inside the range of a float.
    EXPECT_FALSE(tracker.OnSetBitDepth("-100000").refused);
    EXPECT_FALSE(tracker.OnSetTotalHookload("-10000000").refused);
    Feed(10000, 5000);
    EXPECT_TRUE(std::isfinite(tracker.State().totalHookload));
    EXPECT_TRUE(std::isfinite(tracker.State().hookloadConstant));
    EXPECT_TRUE(std::isfinite(tracker.State().weightOnBit));
}

// All five edits are checked before any is stored, so one bad field leaves every setting as it
// was.
TEST_F(TrackerTest, ApplyTakesTheEditsOrNothing)
{
    StartWith(SequenceSettings(false));
    depth::DepthTracker::SettingsEntries entries{"0.1", "12.5", "0.3", "150", "2"};
    depth::DepthResult r = tracker.OnApply(entries);
    EXPECT_FALSE(r.refused);
    EXPECT_EQ(tracker.State().recordInterval, 0.1f);
    EXPECT_EQ(tracker.State().kellyLength, 12.5f);
    EXPECT_EQ(tracker.State().weightPerMetre, 0.3f);
    EXPECT_EQ(tracker.State().slipsThreshold, 150.0f);
    EXPECT_EQ(tracker.State().timeInterval, 2);
    ExpectTexts(r, {{ctl::kRecordInterval, "0.1"}, {ctl::kKellyLength, "12.5"}, {ctl::kWeightPerMetre, "0.3"},
                    {ctl::kSlipsThreshold, "150"}, {ctl::kTimeInterval, "2"}});

    struct Bad {
        depth::DepthTracker::SettingsEntries entries;
        int control;
        const char* text;
    };
    const std::vector<Bad> bad = {
        {{"0.1", "x", "0.3", "150", "2"}, ctl::kKellyLength, depth::kNotANumberText},
        {{"0.1", "12", "0.3", "1e39", "2"}, ctl::kSlipsThreshold, depth::kOutOfRangeText},
        {{"0.1", "12", "3e38", "150", "2"}, ctl::kWeightPerMetre, depth::kOutOfRangeText},
        {{"0.1", "12", "1,5", "150", "2"}, ctl::kWeightPerMetre, depth::kNotANumberText},
        {{"0.1", "1e400", "0.3", "150", "2"}, ctl::kKellyLength, depth::kOutOfRangeText},
        {{"", "12", "0.3", "150", "2"}, ctl::kRecordInterval, depth::kNotANumberText},
        {{"0.2", "12", "0.3", "150", "0"}, ctl::kTimeInterval, depth::kTimeIntervalRangeText},
        {{"0.2", "12", "0.3", "150", "1.5"}, ctl::kTimeInterval, depth::kTimeIntervalRangeText},
    };
    for (const Bad& b : bad) {
        r = tracker.OnApply(b.entries);
        EXPECT_TRUE(r.refused);
        EXPECT_EQ(r.refusedControl, b.control);
        EXPECT_EQ(r.refusal, b.text);
        EXPECT_TRUE(r.texts.empty());
        // The last two rows carry a valid 0.2 here and fail only on the time interval; 0.1 shows
        // that the earlier field was not stored first. They also show that the interval refuses 0
        // and fractions.
        EXPECT_EQ(tracker.State().recordInterval, 0.1f);
        EXPECT_EQ(tracker.State().kellyLength, 12.5f);
        EXPECT_EQ(tracker.State().timeInterval, 2);
    }
}

// Opening the dialog clears the slips and first-reading flags left from before, then fills the
// edits with the loaded settings in their shortest form.
TEST_F(TrackerTest, InitDialogResetsAndFillsTheEdits)
{
    Write("Save/depth.ini", SequenceSettings(false).Write());
    EditState(tracker, [&](depth::DepthState& s) {
        s.inSlips = 1;
        s.leftSlips = 1;
        s.firstReadingSeen = 1;
    });
    const depth::DepthResult r = tracker.OnInitDialog();
    EXPECT_EQ(tracker.State().inSlips, 0);
    EXPECT_EQ(tracker.State().leftSlips, 0);
    EXPECT_EQ(tracker.State().firstReadingSeen, 0);
    ExpectTexts(r, {{ctl::kRecordInterval, "0.05"}, {ctl::kKellyLength, "10"}, {ctl::kWeightPerMetre, "0.26"},
                    {ctl::kSlipsThreshold, "160"}, {ctl::kTimeInterval, "1"}});
    // As a float, 12.345 is stored slightly above that value, so two decimals round up to 12.35.
    ExpectTexts(tracker.OnDataUpdate(12.345f), {{ctl::kPumpPressure, "12.35"}});
}
