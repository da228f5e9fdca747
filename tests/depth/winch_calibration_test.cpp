// "Save/winch.ini" on the counted-name record file.

#include "depth/tracking/depth_tracker.h"
#include "depth/calibration/winch_calibration.h"
#include "depth_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace depthtest;
using depth::DrumModel;
using depth::NamedRecordFile;
using depth::WinchCalibration;
using depth::WinchCalibrationFile;

namespace {

// The record that Save writes for crew "7" and well "A1" with the default drum at the test clock's
// start. Tests below also append it by hand, whole, cut short or altered.
constexpr char kSevenA1[] =
    "01 00 00 00 37 00 02 00 00 00 41 00 31 00 20 00 00 00 13 00 00 00 20 00 00 00 92 09 00 00 0C 00 00 00 "
    "A5 5A BB C6 30 34 E6 40 00 00 00 00";

// The seconds shift the saved time, so that a record written again can be told from the first one.
WinchCalibration Calibration(std::u16string crew, std::u16string well, DrumModel drum = {}, int secondsLater = 0)
{
    WinchCalibration c;
    c.crew = std::move(crew);
    c.well = std::move(well);
    c.drum = drum;
    c.saved = TestClock(secondsLater);
    return c;
}

// The file object does not keep the records between calls: tests change the bytes on disk through
// Write, and the next List, Save or Delete works on what is there.
class WinchTest : public DepthFolderTest {
protected:
    WinchCalibrationFile file;
};

}  // namespace

TEST_F(WinchTest, OneRecordIsExactly46Bytes)
{
    // There is no file yet, so this save also creates it, and the record gets index 0.
    const auto result = file.Save(Calibration(u"7", u"A1"));
    ASSERT_EQ(result.status, NamedRecordFile::WriteStatus::Written) << result.error;
    EXPECT_TRUE(result.appended);
    EXPECT_EQ(result.index, 0u);
    EXPECT_EQ(Read("Save/winch.ini"), Hex(kSevenA1));
    // A record takes 40 bytes plus 2 for each character of its two names: 40 + 2 × (1 + 2) = 46.
    EXPECT_EQ(Hex(kSevenA1).size(), 46u);
}

TEST_F(WinchTest, SavingThePairAgainReplacesAnotherWellAppends)
{
    ASSERT_EQ(file.Save(Calibration(u"7", u"A1")).status, NamedRecordFile::WriteStatus::Written);
    // Crew and well together are the key. A different drum and a later time for the same pair
    // overwrite the record in place, so the index stays 0 and the file stays at 46 bytes.
    const auto again = file.Save(Calibration(u"7", u"A1", DrumModel(32, 19, 32, 2450, 10), 60));
    ASSERT_EQ(again.status, NamedRecordFile::WriteStatus::Written) << again.error;
    EXPECT_FALSE(again.appended);
    EXPECT_EQ(again.index, 0u);
    const WinchCalibrationFile::Listing one = file.List();
    ASSERT_EQ(one.records.size(), 1u);
    EXPECT_EQ(one.records[0].drum.K, 10);
    EXPECT_EQ(one.records[0].saved, TestClock(60));
    EXPECT_EQ(Read("Save/winch.ini").size(), 46u);

    // The same crew with another well is a new key and goes to the end, leaving record 0 as it
    // was.
    const auto other = file.Save(Calibration(u"7", u"A2", DrumModel(30, 18, 31, 2400, 8)));
    EXPECT_TRUE(other.appended);
    EXPECT_EQ(other.index, 1u);
    const WinchCalibrationFile::Listing two = file.List();
    ASSERT_EQ(two.records.size(), 2u);
    EXPECT_EQ(two.records[0], Calibration(u"7", u"A1", DrumModel(32, 19, 32, 2450, 10), 60));
    EXPECT_EQ(two.records[1], Calibration(u"7", u"A2", DrumModel(30, 18, 31, 2400, 8)));
    EXPECT_EQ(file.FindIndex(u"7", u"A2"), 1u);
    EXPECT_FALSE(file.FindIndex(u"7", u"a2").has_value());  // case-sensitive
    EXPECT_FALSE(two.damage.has_value());
}

TEST_F(WinchTest, LoadCalibrationByIndex)
{
    StandInHost host;
    StandInTally tally;
    depth::DepthTracker tracker(host, tally);

    // A missing file: false, the model stays.
    EXPECT_FALSE(tracker.LoadCalibration(0).exists);
    EXPECT_EQ(tracker.Drum(), DrumModel());

    file.Save(Calibration(u"1", u"W1", DrumModel(30, 10, 30, 2000, 8)));
    file.Save(Calibration(u"2", u"W2", DrumModel(31, 11, 31, 2100, 9)));
    file.Save(Calibration(u"3", u"W3", DrumModel(34, 12, 33, 2200, 10)));

    // A negative index picks nothing. The file is reported as present, but there is no record and
    // the drum model is left alone.
    const auto minusOne = tracker.LoadCalibration(-1);
    EXPECT_TRUE(minusOne.exists);
    EXPECT_FALSE(minusOne.record.has_value());
    EXPECT_EQ(tracker.Drum(), DrumModel());

    // Indexes start at 0, so 2 is the third record. Loading it also makes its drum the tracker's
    // live model.
    const auto third = tracker.LoadCalibration(2);
    EXPECT_TRUE(third.exists);
    ASSERT_TRUE(third.record.has_value());
    EXPECT_EQ(third.record->well, u"W3");
    EXPECT_EQ(tracker.Drum(), DrumModel(34, 12, 33, 2200, 10));

    // Past the end: the last complete record read.
    const auto past = tracker.LoadCalibration(7);
    ASSERT_TRUE(past.record.has_value());
    EXPECT_EQ(past.record->well, u"W3");
    EXPECT_FALSE(past.damage.has_value());
}

TEST_F(WinchTest, CountOf32StopsTheReaderAndRefusesSaves)
{
    file.Save(Calibration(u"1", u"W1", DrumModel(30, 10, 30, 2000, 8)));
    file.Save(Calibration(u"2", u"W2", DrumModel(31, 11, 31, 2100, 9)));
    file.Save(Calibration(u"3", u"W3", DrumModel(34, 12, 33, 2200, 10)));
    Bytes bytes = Read("Save/winch.ini");
    // Each of these records has three name characters and so 46 bytes, which puts the third one at
    // byte 92.
    const std::size_t third = 2 * (40 + 2 * 3);
    ASSERT_EQ(bytes[third], 1);
    // One more than the 31 characters a name may have, so the reader cannot trust the length and
    // has no way to find what follows.
    bytes[third] = 32;  // record 2's crew count
    Write("Save/winch.ini", bytes);

    StandInHost host;
    StandInTally tally;
    depth::DepthTracker tracker(host, tally);
    // The record asked for is the damaged one. The caller gets the record before it together with
    // the damage, and that earlier drum goes live.
    const auto loaded = tracker.LoadCalibration(2);
    EXPECT_TRUE(loaded.exists);
    ASSERT_TRUE(loaded.record.has_value());
    EXPECT_EQ(loaded.record->well, u"W2");  // stopped after record 1
    ASSERT_TRUE(loaded.damage.has_value());
    // The message counts records from 0, as the index does.
    EXPECT_NE(loaded.damage->find("record 2"), std::string::npos) << *loaded.damage;
    EXPECT_EQ(tracker.Drum(), DrumModel(31, 11, 31, 2100, 9));

    const auto listing = file.List();
    EXPECT_EQ(listing.records.size(), 2u);
    EXPECT_TRUE(listing.damage.has_value());

    // Refused both for a pair that is still readable in front of the damage and for a new one.
    // Either way the bytes on disk stay as they are.
    for (const auto& save : {Calibration(u"2", u"W2"), Calibration(u"9", u"W9")}) {
        const auto refused = file.Save(save);
        EXPECT_EQ(refused.status, NamedRecordFile::WriteStatus::Damaged);
        EXPECT_NE(refused.error.find("Save/winch.ini"), std::string::npos) << refused.error;
        EXPECT_EQ(Read("Save/winch.ini"), bytes);
    }
    EXPECT_EQ(depth::CalibrationNotSavedText(file.path()), "Save/winch.ini 已损坏，未保存！");
    // A delete in front of the damage moves the damaged bytes down unchanged.
    EXPECT_EQ(file.Delete(0).status, NamedRecordFile::WriteStatus::Written);
    EXPECT_EQ(Read("Save/winch.ini"), Bytes(bytes.begin() + 46, bytes.end()));
}

TEST_F(WinchTest, RecordRunningPastTheEndIsDamage)
{
    file.Save(Calibration(u"1", u"W1"));
    Bytes bytes = Read("Save/winch.ini");
    const Bytes second = Hex(kSevenA1);
    // 45 of the 46 bytes, so the second record lacks just its last one.
    bytes.insert(bytes.end(), second.begin(), second.end() - 1);
    Write("Save/winch.ini", bytes);
    const auto listing = file.List();
    EXPECT_EQ(listing.records.size(), 1u);
    ASSERT_TRUE(listing.damage.has_value());
    EXPECT_NE(listing.damage->find("past the end"), std::string::npos) << *listing.damage;
    // Even the intact pair cannot be saved again while the tail of the file is damaged.
    EXPECT_EQ(file.Save(Calibration(u"1", u"W1")).status, NamedRecordFile::WriteStatus::Damaged);
}

TEST_F(WinchTest, RecordWithNoLinesIsNeverMadeLive)
{
    file.Save(Calibration(u"1", u"W1", DrumModel(30, 10, 30, 2000, 8)));
    // Written by hand: the writer refuses K = 0.
    Bytes bytes = Read("Save/winch.ini");
    Bytes zero = Hex(kSevenA1);
    // K lies at byte 30 in this record. The names come before it, so the offset holds for this
    // crew and well and not for longer names.
    platform::StoreI32(zero.data() + 30, 0);  // K
    bytes.insert(bytes.end(), zero.begin(), zero.end());
    Write("Save/winch.ini", bytes);

    StandInHost host;
    StandInTally tally;
    depth::DepthTracker tracker(host, tally);
    // The record is complete in length, but K = 0 counts as damage, and the load falls back to
    // record 0.
    const auto loaded = tracker.LoadCalibration(1);
    ASSERT_TRUE(loaded.damage.has_value());
    EXPECT_NE(loaded.damage->find("K = 0"), std::string::npos) << *loaded.damage;
    EXPECT_EQ(tracker.Drum(), DrumModel(30, 10, 30, 2000, 8));  // the record before it

    EXPECT_FALSE(tracker.SetDrumModel(DrumModel(32, 19, 32, 2450, 0)));
    EXPECT_EQ(tracker.Drum(), DrumModel(30, 10, 30, 2000, 8));
    // Refused and not Damaged, although the file is damaged by now: the values of the new record
    // are judged before the state of the file.
    EXPECT_EQ(file.Save(Calibration(u"5", u"W5", DrumModel(32, 19, 32, 2450, 0))).status,
              NamedRecordFile::WriteStatus::Refused);
    EXPECT_EQ(Read("Save/winch.ini"), bytes);
}

TEST_F(WinchTest, SettingsLoadUsesTheStoredIndexAndReportsDamage)
{
    file.Save(Calibration(u"1", u"W1", DrumModel(30, 10, 30, 2000, 8)));
    file.Save(Calibration(u"2", u"W2", DrumModel(31, 11, 31, 2100, 9)));
    depth::DepthSettings settings;
    // The settings hold just the index. The drum itself comes from that record in the winch file.
    settings.winchIndex = 1;
    Write("Save/depth.ini", settings.Write());
    StandInHost host;
    StandInTally tally;
    depth::DepthTracker tracker(host, tally);
    EXPECT_TRUE(tracker.LoadDepthSettings().failures.empty());
    EXPECT_EQ(tracker.State().winchIndex, 1);
    EXPECT_EQ(tracker.Drum(), DrumModel(31, 11, 31, 2100, 9));

    Bytes bytes = Read("Save/winch.ini");
    // Three bytes short, so record 1, the one the settings point to, is no longer complete.
    bytes.resize(bytes.size() - 3);
    Write("Save/winch.ini", bytes);
    // A new tracker starts from the default drum, so the model checked below must have come from
    // record 0 in this load.
    depth::DepthTracker again(host, tally);
    const depth::DepthResult r = again.LoadDepthSettings();
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0].boxText, "绞车标定文件 \"Save/winch.ini\" 已损坏");
    EXPECT_EQ(again.Drum(), DrumModel(30, 10, 30, 2000, 8));

    // A new job's missing settings keep the drum model as it is.
    fs::remove(m_dir / "Save/depth.ini");
    again.LoadDepthSettings();
    EXPECT_EQ(again.Drum(), DrumModel(30, 10, 30, 2000, 8));
}

TEST_F(WinchTest, DeleteMovesTheLaterRecordsDown)
{
    file.Save(Calibration(u"1", u"W1"));
    // Longer names make this record 40 + 2 × 5 = 50 bytes against 46 for its neighbours, so the
    // size checked below shows that the right one was cut out.
    file.Save(Calibration(u"22", u"W22"));
    file.Save(Calibration(u"3", u"W3"));
    EXPECT_EQ(file.Delete(1).status, NamedRecordFile::WriteStatus::Written);
    const auto listing = file.List();
    ASSERT_EQ(listing.records.size(), 2u);
    EXPECT_EQ(listing.records[1].well, u"W3");
    EXPECT_EQ(Read("Save/winch.ini").size(), 2u * 46);
    // Two records are left, so index 2 is just past the end. A delete reports that and does not
    // fall back to the last record as a load does.
    EXPECT_EQ(file.Delete(2).status, NamedRecordFile::WriteStatus::BadIndex);
    fs::remove(m_dir / "Save/winch.ini");
    EXPECT_EQ(file.Delete(0).status, NamedRecordFile::WriteStatus::NoFile);
    // A delete without a file must not leave an empty one behind.
    EXPECT_FALSE(Exists("Save/winch.ini"));
}

TEST_F(WinchTest, NamesLongerThan31AreRefused)
{
    // 32 characters is one too many. The name is refused before anything is written, so no file
    // appears, while 31 in the save below go through.
    const auto refused = file.Save(Calibration(std::u16string(32, u'x'), u"W"));
    EXPECT_EQ(refused.status, NamedRecordFile::WriteStatus::Refused);
    EXPECT_FALSE(Exists("Save/winch.ini"));
    EXPECT_EQ(file.Save(Calibration(std::u16string(31, u'x'), u"井号")).status, NamedRecordFile::WriteStatus::Written);
    EXPECT_EQ(file.List().records.at(0).well, u"井号");
}
