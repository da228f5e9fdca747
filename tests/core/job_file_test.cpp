/*
 * Checks the reading and writing of job files and of path.dat, the small file that names the
 * previous job. A job is a 207-byte record followed by 28 bytes of settings, and either part can
 * be written alone over an existing file. The tests put known bytes on disk, call the functions
 * and compare the whole file, so a write that strays into the other part is seen. A failed call
 * has to leave the old file as it was and name the file in its error text.
 */
#include "core/survey/job_file.h"

#include "address_space_limit.h"
#include "file_size_limit.h"
#include "platform/file_io.h"
#include "sparse_file.h"
#include "test_environment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using testenv::ReadFileBytes;
using testenv::WriteFileBytes;

// Each byte is i * 13 + seed, modulo 256. As 13 is odd, values repeat only after 256 bytes, so no
// two bytes of a 235-byte job are equal and a shifted copy cannot pass. With seed 0x5A (90), byte
// 0 is 90 and byte 13 is 169 + 90 = 259, stored as 3.
Bytes Pattern(std::size_t size, uint8_t seed)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + seed);
    return bytes;
}

// Settings that differ from the defaults in every field.
CorrectionSettings OddSettings()
{
    CorrectionSettings settings;
    settings.imo = 1.5f;
    settings.dao = -2.5f;
    settings.emv = 7.0f;
    settings.pumpThreshold = 1234;
    settings.settleTime = 9;
    // The golden bytes of the default settings below end in two ints of 1, so 0 is what differs
    // here.
    settings.azimuthDeclination = 0;
    settings.toolfaceCorrection = 0;
    return settings;
}

class JobFileTest : public ::testing::Test {
protected:
    // Declared before m_job, which is built from it: members are initialised in this order.
    // GoogleTest makes a new fixture for each test, so FreshDir runs again every time.
    fs::path m_dir = testenv::FreshDir("job_file");
    fs::path m_job = m_dir / "job.ini";
};

TEST_F(JobFileTest, NewJobFileHasTheGoldenBytes)
{
    ASSERT_TRUE(WriteJobFile(m_job, DefaultPulseModeRecord(), CorrectionSettings{}));
    // Starts as all zeros, so only the bytes that are not zero need to be listed below.
    Bytes golden(235, 0);
    golden[96] = 0x12, golden[97] = 0xC2, golden[128] = 0x12, golden[129] = 0xC2;
    const Bytes sequence6 = {0x10, 0x23, 0x11, 0x23, 0x12, 0x22, 0x15, 0x23,
                             0x16, 0x22, 0x17, 0x22, 0x1F, 0x22, 0x20, 0x22};
    const Bytes roles = {0x04, 0x05, 0x06, 0x03, 0x00, 0x00, 0x01, 0x01, 0x0F, 0x28, 0x28, 0x08, 0x01, 0x00, 0x00};
    // Four little-endian ints: 0x07D0 = 2000, then 5, 1 and 1.
    const Bytes settings = {0xD0, 0x07, 0, 0, 0x05, 0, 0, 0, 0x01, 0, 0, 0, 0x01, 0, 0, 0};
    std::copy(sequence6.begin(), sequence6.end(), golden.begin() + 160);
    // 192 + 15 = 207, so these bytes close the record.
    std::copy(roles.begin(), roles.end(), golden.begin() + 192);
    // 219 + 16 = 235, the end of the file. The 12 bytes from 207 to 218 are the three float
    // settings, zero by default.
    std::copy(settings.begin(), settings.end(), golden.begin() + 219);
    EXPECT_EQ(ReadFileBytes(m_job), golden);
}

TEST_F(JobFileTest, WholeFileRoundTripsByteExact)
{
    // Arbitrary bytes, NaN and denormal patterns in the float fields included.
    const Bytes original = Pattern(235, 0x5A);
    WriteFileBytes(m_job, original);
    PulseModeRecord record;
    CorrectionSettings settings;
    std::string error;
    ASSERT_TRUE(ReadJobFile(m_job, record, settings, &error)) << error;
    const fs::path copy = m_dir / "copy.ini";
    ASSERT_TRUE(WriteJobFile(copy, record, settings, &error)) << error;
    // The bytes are compared and not the floats, because a NaN is unequal even to itself.
    EXPECT_EQ(ReadFileBytes(copy), original);

}

// A file longer than a job is not one (a workbook renamed .ini): refused by its size before it is
// read, with the file and its size named, by every reader and every partial write.
TEST_F(JobFileTest, AFileLongerThanAJobIsRefusedByItsSize)
{
    const Bytes job = Pattern(235, 0x5A);
    // 236 is the first size that is too long; 6 GB is far more than could be read into memory
    // under the limit below.
    for (const uint64_t size : {uint64_t{236}, uint64_t{6112}, uint64_t{6} << 30}) {
        SCOPED_TRACE(size);
        if (size < (1u << 20)) {
            Bytes longer = job;
            // The first 235 bytes stay a complete job, so nothing but the length can be the ground
            // for refusing it.
            longer.resize(size, 0xEE);
            WriteFileBytes(m_job, longer);
        } else {
            ASSERT_TRUE(testenv::MakeSparseFile(m_job, size));
        }
        const std::string refusal = m_job.string() + "：不是mwd配置文件（文件有" + std::to_string(size) +
                                    "字节，配置文件为207至235字节）";
        // With 64 MB of address space to spare nothing near the file's size can be held.
        const int code = testenv::ExitCodeUnderAddressSpaceLimit(64u << 20, [&] {
            // The callback reports through its return value: 0 when every call refused as
            // expected, otherwise the number of the step that did not.
            PulseModeRecord record;
            CorrectionSettings settings;
            std::string error;
            // Refusing is not enough, the text has to match exactly, the size in bytes included.
            if (ReadJobFile(m_job, record, settings, &error) || error != refusal)
                return 1;
            if (ReadJobFileBytes(m_job) || WriteJobRecord(m_job, record, &error) || error != refusal)
                return 2;
            if (WriteJobSettings(m_job, settings, &error) || error != refusal)
                return 3;
            // SaveJobSettings writes a whole new job over a file too short for a record. It must
            // not do the same to one that is too long, or a renamed workbook would be lost.
            return SaveJobSettings(m_job, record, settings, &error) ? 4 : 0;
        });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(fs::file_size(m_job), size);
    }
}

TEST_F(JobFileTest, ShortFilesByLength)
{
    struct Case {
        std::size_t size;
        bool accepted;
        bool settingsTaken;
    };
    // The limits from both sides: 206 cuts the last byte of the record, 207 is the record alone,
    // 234 lacks one byte of the settings and 235 is complete.
    const Case cases[] = {{0, false, false},   {150, false, false}, {206, false, false},
                          {207, true, false},  {234, true, false},  {235, true, true}};
    // Settings unlike the defaults, so it shows whether they came from the file or stayed as the
    // caller had them.
    const Bytes source = JobFileBytes(DefaultPulseModeRecord(), OddSettings());
    for (const Case& c : cases) {
        Bytes bytes = source;
        bytes.resize(c.size);
        WriteFileBytes(m_job, bytes);

        PulseModeRecord record;  // all zero, unlike the file's
        // A value that is not zero, so a reader that clears the record before it fails is caught
        // as well.
        record.roleE = 99;
        const PulseModeRecord recordBefore = record;
        const CorrectionSettings settingsBefore;
        CorrectionSettings settings = settingsBefore;
        std::string error;
        EXPECT_EQ(ReadJobFile(m_job, record, settings, &error), c.accepted) << c.size;
        if (c.accepted) {
            EXPECT_EQ(record, DefaultPulseModeRecord()) << c.size;
        } else {
            // On failure the caller's record is untouched, not half filled.
            EXPECT_EQ(record, recordBefore) << c.size;
            EXPECT_NE(error.find(m_job.string()), std::string::npos) << error;
        }
        // Settings are taken whole or not at all: at 234 bytes the read succeeds, yet all of them
        // stay as passed in.
        EXPECT_EQ(settings, c.settingsTaken ? OddSettings() : settingsBefore) << c.size;
    }
}

TEST_F(JobFileTest, ReadErrorsNameTheFile)
{
    PulseModeRecord record;
    CorrectionSettings settings;
    std::string error;
    EXPECT_FALSE(ReadJobFile(m_dir / "missing.ini", record, settings, &error));
    EXPECT_NE(error.find("missing.ini"), std::string::npos) << error;
    // The reason is in the system's English wording here, while the boxes of the main frame give
    // the same one in Chinese.
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    // On Linux a folder can be opened for reading, so a test for a missing file alone would not
    // catch this.
    EXPECT_FALSE(ReadJobFile(m_dir, record, settings, &error));  // a folder
    EXPECT_NE(error.find(m_dir.string()), std::string::npos) << error;
}

TEST_F(JobFileTest, RecordWriteTouchesOnlyBytes0To206)
{
    const Bytes original = Pattern(235, 1);
    WriteFileBytes(m_job, original);
    const PulseModeRecord record = DefaultPulseModeRecord();
    std::string error;
    ASSERT_TRUE(WriteJobRecord(m_job, record, &error)) << error;
    Bytes expected = original;
    const auto recordBytes = PulseModeRecordBytes(record);
    // Only the first 207 bytes are replaced; the 28 settings bytes of the pattern have to survive.
    std::copy(recordBytes.begin(), recordBytes.end(), expected.begin());
    EXPECT_EQ(ReadFileBytes(m_job), expected);

    // A short file becomes the record; a missing one is not created.
    WriteFileBytes(m_job, Pattern(10, 2));
    ASSERT_TRUE(WriteJobRecord(m_job, record, &error)) << error;
    // The file grows from 10 to 207 bytes and gets no settings. ReadJobFile accepts that length
    // and leaves the caller's settings alone.
    EXPECT_EQ(ReadFileBytes(m_job), Bytes(recordBytes.begin(), recordBytes.end()));
    const fs::path missing = m_dir / "missing.ini";
    // Unlike SaveJobSettings, which makes the file when it is missing.
    EXPECT_FALSE(WriteJobRecord(missing, record, &error));
    EXPECT_NE(error.find(missing.string()), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(JobFileTest, SettingsWriteTouchesOnlyBytes207To234)
{
    const Bytes original = Pattern(235, 3);
    WriteFileBytes(m_job, original);
    std::string error;
    ASSERT_TRUE(WriteJobSettings(m_job, OddSettings(), &error)) << error;
    Bytes expected = original;
    // The settings start right after the record, and 207 + 28 = 235 ends the buffer exactly.
    WriteCorrectionSettings(OddSettings(), expected.data() + 207);
    EXPECT_EQ(ReadFileBytes(m_job), expected);
    ASSERT_TRUE(WriteJobSettings(m_job, OddSettings(), &error));  // twice: the same file
    EXPECT_EQ(ReadFileBytes(m_job), expected);

    // A file holding only the record grows to 235 bytes.
    const Bytes recordOnly = Pattern(207, 4);
    WriteFileBytes(m_job, recordOnly);
    ASSERT_TRUE(WriteJobSettings(m_job, OddSettings(), &error)) << error;
    Bytes grown = recordOnly;
    // Grown before data() is taken: the settings need the room, and resize may move the buffer.
    grown.resize(235);
    WriteCorrectionSettings(OddSettings(), grown.data() + 207);
    EXPECT_EQ(ReadFileBytes(m_job), grown);

    // Under 207 bytes there is no record to keep: refused, file unchanged.
    const Bytes tooShort = Pattern(150, 5);
    WriteFileBytes(m_job, tooShort);
    // Settings placed at 207 would leave 207 - 150 = 57 bytes of the record that nobody ever
    // wrote.
    EXPECT_FALSE(WriteJobSettings(m_job, OddSettings(), &error));
    EXPECT_NE(error.find(m_job.string()), std::string::npos) << error;
    EXPECT_EQ(ReadFileBytes(m_job), tooShort);
}

TEST_F(JobFileTest, SaveJobSettingsPatchesOrWritesTheWholeJob)
{
    const PulseModeRecord jobRecord = DefaultPulseModeRecord();
    // What the file has to hold whenever the job is written from memory.
    const Bytes whole = JobFileBytes(jobRecord, OddSettings());
    std::string error;

    // Missing file and a file without a whole record: the job from memory.
    ASSERT_TRUE(SaveJobSettings(m_job, jobRecord, OddSettings(), &error)) << error;
    EXPECT_EQ(ReadFileBytes(m_job), whole);
    // 100 bytes hold no whole record, so there is nothing to keep. WriteJobSettings refuses such a
    // file, this function replaces it.
    WriteFileBytes(m_job, Pattern(100, 6));
    ASSERT_TRUE(SaveJobSettings(m_job, jobRecord, OddSettings(), &error)) << error;
    EXPECT_EQ(ReadFileBytes(m_job), whole);

    // A file with a record keeps it, even when it differs from the one in memory.
    const Bytes onDisk = Pattern(235, 7);
    WriteFileBytes(m_job, onDisk);
    ASSERT_TRUE(SaveJobSettings(m_job, jobRecord, OddSettings(), &error)) << error;
    Bytes expected = onDisk;
    // The record passed in is not used here; the one on disk stays and only the settings change.
    WriteCorrectionSettings(OddSettings(), expected.data() + 207);
    EXPECT_EQ(ReadFileBytes(m_job), expected);

    // A folder in the way is reported, not replaced.
    EXPECT_FALSE(SaveJobSettings(m_dir, jobRecord, OddSettings(), &error));
    EXPECT_TRUE(fs::is_directory(m_dir));
}

TEST_F(JobFileTest, FailedWritesLeaveTheOldFileWhole)
{
    const Bytes original = Pattern(235, 8);
    WriteFileBytes(m_job, original);
    const PulseModeRecord record = DefaultPulseModeRecord();
    std::string error;

    // Target folder missing.
    const fs::path nowhere = m_dir / "no-such-folder" / "job.ini";
    EXPECT_FALSE(WriteJobFile(nowhere, record, OddSettings(), &error));
    EXPECT_NE(error.find(nowhere.string()), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(nowhere.parent_path()));  // folders are never created

    // A write error in the middle of the file.
    {
        // Even the record alone, at 207 bytes, is over this limit, so all three writers fail
        // part-way.
        testenv::ScopedFileSizeLimit limit(100);
        std::string wholeError, recordError, settingsError;
        // A writer that went straight into the old file would have spoiled its first 100 bytes by
        // the time it failed. The comparison after the block rules that out.
        EXPECT_FALSE(WriteJobFile(m_job, record, OddSettings(), &wholeError));
        EXPECT_FALSE(WriteJobRecord(m_job, record, &recordError));
        EXPECT_FALSE(WriteJobSettings(m_job, OddSettings(), &settingsError));
        for (const std::string* text : {&wholeError, &recordError, &settingsError}) {
            EXPECT_NE(text->find(m_job.string()), std::string::npos) << *text;
            EXPECT_NE(text->find("File too large"), std::string::npos) << *text;
        }
    }
    EXPECT_EQ(ReadFileBytes(m_job), original);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

TEST_F(JobFileTest, PathDatGoldenBytesAndRoundTrip)
{
    const fs::path pathDat = m_dir / "path.dat";
    // The error pointer may be null when the caller does not want the text.
    ASSERT_TRUE(WritePathDat("C:\\a.ini", nullptr, pathDat));
    // A 4-byte little-endian count of UTF-16 units, then the units, low byte first, with no
    // terminator. The path has 8 characters, so the file is 4 + 16 = 20 bytes.
    const Bytes golden = {0x08, 0x00, 0x00, 0x00, 0x43, 0x00, 0x3A, 0x00, 0x5C, 0x00,
                          0x61, 0x00, 0x2E, 0x00, 0x69, 0x00, 0x6E, 0x00, 0x69, 0x00};
    EXPECT_EQ(ReadFileBytes(pathDat), golden);
    EXPECT_EQ(ReadPathDat(pathDat), "C:\\a.ini");

    // Chinese and a character outside the BMP (a surrogate pair: 2 units).
    const std::string path = "/home/钻井/作业\xF0\x9F\x98\x80.ini";
    ASSERT_TRUE(WritePathDat(path, nullptr, pathDat));
    EXPECT_EQ(ReadFileBytes(pathDat)[0], 17);  // 6 + 2 + 1 + 2 + 2 + 4 units
    EXPECT_EQ(ReadPathDat(pathDat), path);
}

TEST_F(JobFileTest, PathDatDefaultsToSaveFolder)
{
    // The default path is relative, so the test moves into its own folder first and never meets a
    // real Save folder.
    testenv::ScopedCurrentDir cd(m_dir);
    std::string error;
    EXPECT_FALSE(WritePathDat("/x/job.ini", &error));  // "Save/" is never created
    EXPECT_NE(error.find("Save/path.dat"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists("Save"));
    // A missing file is no value, not an empty path.
    EXPECT_EQ(ReadPathDat(), std::nullopt);
    fs::create_directory("Save");
    ASSERT_TRUE(WritePathDat("/x/job.ini", &error)) << error;
    EXPECT_EQ(ReadPathDat(), "/x/job.ini");
}

TEST_F(JobFileTest, DamagedPathDatReadsAsNoPreviousJob)
{
    struct Case {
        const char* name;
        Bytes bytes;
        std::optional<std::string> path;
    };
    // Examples: count 3 needs 6 bytes of text and has 4; 0x8000 is 32768, one over the limit.
    // Count 0 is valid and gives an empty path, which is not the same as no value.
    const Case cases[] = {
        {"empty file", {}, std::nullopt},
        {"count cut short", {0x08, 0x00, 0x00}, std::nullopt},
        {"shorter than its count", {0x03, 0, 0, 0, 0x61, 0, 0x62, 0}, std::nullopt},
        {"odd byte short", {0x01, 0, 0, 0, 0x61}, std::nullopt},
        {"negative count", {0xFF, 0xFF, 0xFF, 0xFF, 0x61, 0}, std::nullopt},
        {"count above 32767", {0x00, 0x80, 0, 0}, std::nullopt},
        {"lone high surrogate", {0x02, 0, 0, 0, 0x3D, 0xD8, 0x61, 0}, std::nullopt},
        {"lone low surrogate", {0x01, 0, 0, 0, 0x00, 0xDC}, std::nullopt},
        {"count 0", {0, 0, 0, 0}, std::string()},
        {"bytes after the text ignored", {0x01, 0, 0, 0, 0x61, 0, 0x62, 0}, std::string("a")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParsePathDat(c.bytes), c.path) << c.name;
    std::string error;
    EXPECT_EQ(ReadPathDat(m_dir / "missing.dat", &error), std::nullopt);
    EXPECT_EQ(error, "");  // missing: no previous job, nothing to say

    // A file that is there and cannot be used says why.
    const fs::path pathDat = m_dir / "path.dat";
    // Count 3 with only one unit behind it.
    WriteFileBytes(pathDat, {0x03, 0, 0, 0, 0x61, 0});
    EXPECT_EQ(ReadPathDat(pathDat, &error), std::nullopt);
    EXPECT_EQ(error, pathDat.string() + "：文件已损坏");
    // 4 + 65534 + 1 = 65539 bytes, one more than the longest valid file.
    ASSERT_TRUE(testenv::MakeSparseFile(pathDat, 4 + 2 * 32767 + 1));
    EXPECT_EQ(ReadPathDat(pathDat, &error), std::nullopt);
    EXPECT_EQ(error, pathDat.string() + "：文件过大（最多65538字节）");

    // Over the limit with the text really there.
    Bytes big(4 + 2 * 32768, 0x41);
    // Count 32768, with all 65536 bytes of text present, so it is the count that is refused and
    // not a lack of data.
    big[0] = 0x00, big[1] = 0x80, big[2] = 0, big[3] = 0;
    EXPECT_EQ(ParsePathDat(big), std::nullopt);
    // 0x7FFF. The two bytes left over at the end are ignored, as in the last case of the table.
    big[0] = 0xFF, big[1] = 0x7F;  // exactly 32767 units
    ASSERT_TRUE(ParsePathDat(big).has_value());
    EXPECT_EQ(ParsePathDat(big)->size(), 32767u * 3);  // U+4141 is three UTF-8 bytes
}

TEST_F(JobFileTest, PathThatUtf16CannotHoldIsRefused)
{
    const fs::path pathDat = m_dir / "path.dat";
    WriteFileBytes(pathDat, {0x01, 0, 0, 0, 0x61, 0});
    std::string error;
    // 0xFF and 0xFE never occur in UTF-8, so this path has no UTF-16 form.
    EXPECT_FALSE(WritePathDat("/tmp/\xFF\xFE.ini", &error, pathDat));
    EXPECT_NE(error.find(pathDat.string()), std::string::npos) << error;
    // The path is refused before the old file is touched, so the previous job can still be found.
    EXPECT_EQ(ReadPathDat(pathDat), "a");
}

}  // namespace
