/*
 * Pins the byte layout of PulseModeRecord and the walk over its six sequences. The layout tests
 * turn records into bytes and back and hold the default record against a hand-written image. The
 * sequence tests build on it: SequenceEntries cuts a sequence at its first end marker,
 * SequenceFields expands the remaining entries by their repeat counts, and SequenceLength is one
 * more than the symbols covered.
 */
#include "core/survey/pulse_mode_record.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

std::array<uint8_t, PulseModeRecord::kSize> DefaultGolden()
{
    std::array<uint8_t, PulseModeRecord::kSize> bytes{};
    // A sequence is 16 entries of 2 bytes, code then counts, so sequence s starts at 32 * (s - 1):
    // 96 for sequence 4, 128 for 5 and 160 for 6.
    bytes[96] = 0x12;
    bytes[97] = 0xC2;
    bytes[128] = 0x12;
    bytes[129] = 0xC2;
    const uint8_t sequence6[16] = {0x10, 0x23, 0x11, 0x23, 0x12, 0x22, 0x15, 0x23,
                                   0x16, 0x22, 0x17, 0x22, 0x1F, 0x22, 0x20, 0x22};
    for (int i = 0; i < 16; ++i)
        bytes[160 + i] = sequence6[i];
    const uint8_t tail[15] = {0x04, 0x05, 0x06, 0x03, 0x00, 0x00, 0x01, 0x01,
                              0x0F, 0x28, 0x28, 0x08, 0x01, 0x00, 0x00};
    for (int i = 0; i < 15; ++i)
        bytes[192 + i] = tail[i];
    return bytes;
}

TEST(PulseModeRecord, DefaultRecordHasTheGoldenBytes)
{
    EXPECT_EQ(PulseModeRecordBytes(DefaultPulseModeRecord()), DefaultGolden());
}

TEST(PulseModeRecord, EveryByteRoundTripsAndLandsInItsField)
{
    // Odd values everywhere (unnamed codes, role 0xC3, a pulse width of 0xC8 ...) are carried
    // byte for byte, never repaired.
    std::array<uint8_t, PulseModeRecord::kSize> bytes{};
    // Because 7 is odd, the pattern does not repeat within 256 bytes, so a field read from the
    // wrong offset shows a wrong value.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    const PulseModeRecord record = ReadPulseModeRecord(bytes.data());
    EXPECT_EQ(PulseModeRecordBytes(record), bytes);

    EXPECT_EQ(record.Sequence(1)[0].code, bytes[0]);
    EXPECT_EQ(record.Sequence(1)[0].counts, bytes[1]);
    EXPECT_EQ(record.Sequence(3)[5].code, bytes[64 + 10]);
    EXPECT_EQ(record.Sequence(6)[15].counts, bytes[191]);
    EXPECT_EQ(record.roleA, bytes[192]);
    EXPECT_EQ(record.roleC, bytes[194]);
    EXPECT_EQ(record.roleE, bytes[196]);
    EXPECT_EQ(record.unused197, bytes[197]);
    EXPECT_EQ(record.countA, bytes[198]);
    EXPECT_EQ(record.pulseWidth, bytes[200]);
    EXPECT_EQ(record.toolfaceBand, bytes[204]);
    EXPECT_EQ(record.flowGyroMode, bytes[205]);
    EXPECT_EQ(record.byte206, bytes[206]);
}

TEST(PulseModeRecord, CountsKeepOnlyTheirBits)
{
    struct Case {
        int symbols, repeats;
        uint8_t byte;
        int keptSymbols, keptRepeats;
    };
    const Case cases[] = {
        {2, 6, 0xC2, 2, 6},
        {16, 1, 0x30, 16, 1},
        {31, 7, 0xFF, 31, 7},
        {32, 1, 0x20, 0, 1},  // only 5 bits of the symbol count
        {3, 8, 0x03, 3, 0},   // only 3 bits of the repeat count
        {33, 9, 0x21, 1, 1},
    };
    // Repeats take the top 3 bits and symbols the low 5: 2 symbols by 6 repeats is 6 * 32 + 2 =
    // 0xC2. Larger counts are cut, not clamped, and must not spill over: 33 by 9 becomes 1 by 1.
    for (const Case& c : cases) {
        CodingEntry entry;
        entry.SetCounts(c.symbols, c.repeats);
        EXPECT_EQ(entry.counts, c.byte) << c.symbols << " x " << c.repeats;
        EXPECT_EQ(entry.SymbolCount(), c.keptSymbols);
        EXPECT_EQ(entry.RepeatCount(), c.keptRepeats);
    }
}

TEST(PulseModeRecord, DefaultSequenceLengths)
{
    const PulseModeRecord record = DefaultPulseModeRecord();
    // Length is 1 plus symbols times repeats, so an empty sequence has 1, sequences 4 and 5 have 1
    // + 2 * 6 = 13 and sequence 6 has 1 + 19 = 20. Element 0 is a filler, as numbering starts at
    // 1.
    const int expected[7] = {0, 1, 1, 1, 13, 13, 20};
    for (int s = 1; s <= 6; ++s)
        EXPECT_EQ(SequenceLength(record, s), expected[s]) << "sequence " << s;
    // Only a sequence number 1..6 names a sequence.
    for (int s : {0, 7, -1, 255}) {
        EXPECT_TRUE(SequenceEntries(record, s).empty());
        EXPECT_TRUE(SequenceFields(record, s).empty());
        EXPECT_EQ(SequenceSymbolCount(record, s), 0);
    }
}

TEST(PulseModeRecord, FieldsFollowEntriesAndRepeats)
{
    const PulseModeRecord record = DefaultPulseModeRecord();

    const std::vector<SequenceField> survey = SequenceFields(record, 6);
    // Columns are code, symbol count, entry index, repeat index and start. Starts begin at 1 and
    // grow by the symbol count before: 1, 4, 7, 9. The last field ends at 18 + 2 = 20, the
    // sequence length.
    const std::vector<SequenceField> expectedSurvey = {
        {16, 3, 0, 0, 1},  {17, 3, 1, 0, 4},  {18, 2, 2, 0, 7},  {21, 3, 3, 0, 9},
        {22, 2, 4, 0, 12}, {23, 2, 5, 0, 14}, {31, 2, 6, 0, 16}, {32, 2, 7, 0, 18},
    };
    EXPECT_EQ(survey, expectedSurvey);

    // One entry with repeat count 6 becomes six fields that share entry index 0.
    const std::vector<SequenceField> toolfaces = SequenceFields(record, 4);
    ASSERT_EQ(toolfaces.size(), 6u);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(toolfaces[static_cast<std::size_t>(k)], (SequenceField{18, 2, 0, k, 1 + 2 * k}));
}

TEST(PulseModeRecord, WalkStopsAtEndMarkersAndAfterEntry15)
{
    struct Case {
        const char* name;
        int zeroAt;            // entry given the marker below, -1 for none
        uint8_t code, counts;  // the marker entry
        std::size_t entries;
    };
    const Case cases[] = {
        {"16 non-zero entries", -1, 0, 0, 16},
        {"code 0 ends", 5, 0, 0x22, 5},
        {"symbol count 0 ends", 3, 16, 0x20, 3},  // 32 symbols stored as 0
        {"repeat count 0 ends", 9, 17, 0x02, 9},
        {"empty sequence", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        PulseModeRecord record;
        // Two symbols, once per entry, make the expected length 1 + 2 * entries, which is 33 for a
        // full sequence.
        for (auto& entry : record.Sequence(2)) {
            entry.code = 25;
            entry.SetCounts(2, 1);
        }
        // A neighbour's entries must not be read as a continuation.
        record.Sequence(3)[0].code = 16;
        record.Sequence(3)[0].SetCounts(4, 1);
        // Entries after the marker stay filled, so a walk that skipped the marker instead of
        // stopping would return 15 entries.
        if (c.zeroAt >= 0)
            record.Sequence(2)[static_cast<std::size_t>(c.zeroAt)] = {c.code, c.counts};
        EXPECT_EQ(SequenceEntries(record, 2).size(), c.entries) << c.name;
        EXPECT_EQ(SequenceFields(record, 2).size(), c.entries) << c.name;
        EXPECT_EQ(SequenceLength(record, 2), 1 + 2 * static_cast<int>(c.entries)) << c.name;
    }
}

TEST(PulseModeRecord, SurveySequenceIsRoleC)
{
    PulseModeRecord record = DefaultPulseModeRecord();
    for (int s = 1; s <= 6; ++s)
        EXPECT_EQ(IsSurveySequence(record, s), s == 6);
    // 0 and 7 also occur as s below, so a role equal to the number is not enough: the number must
    // lie in 1..6.
    for (uint8_t role : {0, 7, 255}) {
        record.roleC = role;
        for (int s = 0; s <= 8; ++s)
            EXPECT_FALSE(IsSurveySequence(record, s)) << int(role) << " " << s;
    }
    EXPECT_TRUE(RoleNamesSequence(1, 1));
    EXPECT_FALSE(RoleNamesSequence(0, 0));
}

}  // namespace
