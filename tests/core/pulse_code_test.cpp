/*
 * Checks the way from received symbols to sent values, layer by layer. DecodeField turns the
 * symbols of one field into a record, DecodeSequence walks a sequence of the table to find the
 * field that ends at the latest symbol, and DecodedValueStep holds that record back until its
 * delay has passed. The step tests use StepRun, which stands in for the symbol decoder and counts
 * one packet per call. Decoding may alter the symbols it is given, so a buffer has to be refilled
 * before it is decoded again.
 */
#include "core/telemetry/pulse_code.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

SymbolBuffer Symbols(std::initializer_list<int> values)
{
    SymbolBuffer s{};
    // Slots behind the given values hold the empty marker and not 0, because 0 is a valid symbol.
    s.fill(kEmptySymbol);
    std::size_t i = 0;
    for (int v : values)
        s[i++] = static_cast<uint8_t>(v);
    return s;
}

// Packs the symbol count into the low five bits and the repeat count into the upper three: 2
// symbols repeated 3 times give 2 + 96 = 98. That leaves room for 31 symbols and 7 repeats; 8
// repeats would be cut to 0 by the cast.
CodingEntry Entry(uint8_t code, int symbols, int repeats = 1)
{
    CodingEntry e;
    e.code = code;
    e.counts = static_cast<uint8_t>((symbols & 0x1F) | (repeats << 5));
    return e;
}

// Sequence 1 = {16: 4 symbols, 17: 4 symbols}; role C names `survey`.
PulseModeRecord Table(uint8_t survey = 6)
{
    PulseModeRecord t{};
    t.Sequence(1)[0] = Entry(16, 4);
    t.Sequence(1)[1] = Entry(17, 4);
    // Records of sequence 1 carry the survey flag only when this is 1, so the default of 6 leaves
    // it off.
    t.roleC = survey;
    t.pulseWidth = 15;
    return t;
}

TEST(PulseCode, RecordHasTheGoldenBytes)
{
    _uPulseCode r;
    r.value = 90.0f;                     // 00 00 B4 42
    r.resolution = 2.8125f;              // 00 00 34 40
    r.code = 209;
    r.time = {45000.5, 1};               // 00 00 00 00 10 F9 E5 40, 01 00 00 00
    r.flags = 1;
    r.raw = {3, 10, 16, 255};
    // Value and resolution take bytes 0 to 7, the code byte 8, the time 12 to 23, the flags 24 and
    // the raw symbols 25 to 40. Bytes 9 to 11 and 41 to 43 are padding.
    const std::array<uint8_t, 44> golden = {
        0x00, 0x00, 0xB4, 0x42, 0x00, 0x00, 0x34, 0x40, 209, 0, 0, 0,
        0x00, 0x00, 0x00, 0x00, 0x10, 0xF9, 0xE5, 0x40, 0x01, 0x00, 0x00, 0x00,
        0x01, 3, 10, 16, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(r.Bytes(), golden);
    EXPECT_EQ(_uPulseCode::Read(golden.data()), r);

    // The padding is written as zero and ignored on reading.
    std::array<uint8_t, 44> dirty = golden;
    dirty[9] = dirty[10] = dirty[11] = 0x55;
    dirty[41] = dirty[43] = 0xAA;
    EXPECT_EQ(_uPulseCode::Read(dirty.data()), r);
    EXPECT_EQ(_uPulseCode::Read(dirty.data()).Bytes(), golden);
}

TEST(PulseCode, FieldValuesByCode)
{
    struct Case {
        uint8_t code;
        std::vector<int> symbols;
        int result;
        uint8_t outCode;
        float value;
        float resolution;
    };
    // Symbols are base-16 digits with the lowest first, scaled to the field's range and shifted by
    // its lower bound. For code 16, {0, 0, 0, 8} is 8 x 4096 = 32768, half of 65536, so 90 of 180.
    // Code 18 gives up the top bit of its last symbol to choose between 19 and 20: in {4, 9} the 9
    // loses 8, leaving 4 + 16 = 20 steps of 2.8125, or 56.25.
    const std::vector<Case> cases = {
        {16, {0, 0, 0, 8}, 0, 16, 90.0f, 180.0f / 65536},
        {16, {15, 15, 15, 15}, 0, 16, static_cast<float>(180.0 * 65535 / 65536), 180.0f / 65536},
        {17, {0, 0, 0, 4}, 0, 17, 90.0f, 360.0f / 65536},
        {18, {4, 9}, 0, 20, 56.25f, 2.8125f},
        {18, {4, 1}, 0, 19, 56.25f, 2.8125f},
        {18, {0, 15}, 0, 20, 315.0f, 2.8125f},
        {22, {0, 0}, 0, 22, -50.0f, 255.0f / 256},
        {23, {0, 8}, 0, 23, 50.0f, 100.0f / 256},
        {24, {0, 0, 0, 0, 8}, 0, 24, 50000.0f, static_cast<float>(100000.0 / 1048576)},
        {25, {0, 8}, 0, 25, 0.0f, 3.0f / 256},
        {30, {0, 0}, 0, 30, -1.5f, 3.0f / 256},
        {31, {0, 8}, 0, 31, 0.75f, 1.5f / 256},
        {50, {0, 8}, 0, 50, 500.0f, 1000.0f / 256},
        {53, {0, 8}, 0, 53, 500.0f, 1000.0f / 256},
        {54, {8}, 0, 54, 500.0f, 1000.0f / 16},
        // A symbol 16 counts as 16 and an empty slot as 255 (the step decides what is sent).
        {16, {16}, 0, 16, 180.0f, 180.0f / 16},
        {16, {0, 255}, 0, 16, static_cast<float>(255 * 180.0 / 16), 180.0f / 256},
    };
    for (const Case& c : cases) {
        SymbolBuffer s{};
        for (std::size_t i = 0; i < c.symbols.size(); ++i)
            s[i] = static_cast<uint8_t>(c.symbols[i]);
        _uPulseCode r;
        // Stale flags and raw bytes are planted so the checks below show that decoding clears
        // them.
        r.flags = 1;
        r.raw[0] = 9;
        // Two symbols more than the field needs, so the expected result of 2 is the number left
        // over.
        const int available = static_cast<int>(c.symbols.size()) + 2;
        EXPECT_EQ(DecodeField(r, s, available, Entry(c.code, static_cast<int>(c.symbols.size()))), 2)
            << int(c.code);
        EXPECT_EQ(r.code, c.outCode) << int(c.code);
        EXPECT_EQ(r.value, c.value) << int(c.code);
        EXPECT_EQ(r.resolution, c.resolution) << int(c.code);
        EXPECT_EQ(r.flags, 0);
        EXPECT_EQ(r.raw, (std::array<uint8_t, 16>{}));
    }
}

TEST(PulseCode, ToolfaceTakesItsKindBitOffTheCallersSymbol)
{
    SymbolBuffer s = Symbols({4, 9, 7});
    _uPulseCode r;
    ASSERT_EQ(DecodeField(r, s, 3, Entry(18, 2)), 1);
    EXPECT_EQ(s[0], 4);
    // The kind bit is removed in the caller's buffer, turning 9 into 1. Decoding the same slots
    // again would then give code 19 instead of 20.
    EXPECT_EQ(s[1], 1);
    EXPECT_EQ(s[2], 7);
}

TEST(PulseCode, RawFieldsCopyTheirSymbols)
{
    SymbolBuffer s = Symbols({3, 10, 16});
    _uPulseCode r;
    EXPECT_EQ(DecodeField(r, s, 2, Entry(209, 2)), 0);
    EXPECT_EQ(r.code, 209);
    EXPECT_EQ(r.value, 0.0f);
    EXPECT_EQ(r.resolution, 0.0f);
    EXPECT_EQ(r.raw, (std::array<uint8_t, 16>{3, 10}));

    // 31 symbols do not fit: 16 are copied, the field still takes 31.
    SymbolBuffer many{};
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<uint8_t>(i % 17);
    // The return value counts all 31 symbols as used, 40 - 31 = 9, although the record has room
    // for just 16. Counting only the copied ones would put a following field in the wrong place.
    EXPECT_EQ(DecodeField(r, many, 40, Entry(237, 31)), 9);
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(r.raw[i], i % 17);
    EXPECT_EQ(r.code, 237);
}

TEST(PulseCode, FieldFailures)
{
    SymbolBuffer s = Symbols({1, 2, 3, 4});
    _uPulseCode r;
    r.value = 7.f;
    // Not complete: the record is untouched.
    EXPECT_EQ(DecodeField(r, s, 3, Entry(16, 4)), -1);
    EXPECT_EQ(r.value, 7.f);
    // No full scale: the record is cleared.
    for (uint8_t code : {0, 15, 33, 49, 55, 207, 238, 255}) {
        // Set anew for each code, because the failure before it has cleared the record.
        r.value = 7.f;
        EXPECT_EQ(DecodeField(r, s, 4, Entry(code, 2)), -1) << int(code);
        EXPECT_EQ(r, _uPulseCode{});
    }
    // Never reads past the span it is given.
    EXPECT_EQ(DecodeField(r, std::span<uint8_t>(s.data(), 2), 4, Entry(16, 4)), -1);
}

TEST(PulseCode, SequenceWalk)
{
    const PulseModeRecord t = Table();
    struct Case {
        std::vector<int> symbols;
        int result;
        uint8_t code;
        float value;
    };
    // The results are 0 for the sequence number alone, 1 when a field ends exactly at the last
    // symbol, -1 inside a field, -2 beyond the end of the sequence and -3 for a sequence number
    // such as 0, 7 or 255. With fields of four symbols, 5 and 9 symbols give 1, while 7 gives -1.
    const std::vector<Case> cases = {
        {{1}, 0, 0, 0.f},
        {{1, 0, 0}, -1, 0, 0.f},
        {{1, 0, 0, 0, 8}, 1, 16, 90.0f},
        {{1, 0, 0, 0, 8, 0, 0}, -1, 16, 90.0f},
        {{1, 0, 0, 0, 8, 0, 0, 0, 4}, 1, 17, 90.0f},
        {{1, 0, 0, 0, 8, 0, 0, 0, 4, 3}, -2, 0, 0.f},
        {{7, 0, 0, 0, 8}, -3, 0, 0.f},
        {{255, 0, 0, 0, 8}, -3, 0, 0.f},
        {{0, 0, 0, 0, 8}, -3, 0, 0.f},
        // Sequence 2 is empty: any symbol after its number is one too many.
        {{2, 5}, -2, 0, 0.f},
    };
    for (const Case& c : cases) {
        SymbolBuffer s{};
        s.fill(kEmptySymbol);
        for (std::size_t i = 0; i < c.symbols.size(); ++i)
            s[i] = static_cast<uint8_t>(c.symbols[i]);
        _uPulseCode r;
        DecodedFieldInfo info;
        const int n = static_cast<int>(c.symbols.size());
        EXPECT_EQ(DecodeSequence(r, s, n, t, &info), c.result) << "n " << n << " first " << c.symbols[0];
        // The record is compared only for a finished field, so the 16 and 90 in the unfinished row
        // with seven symbols go unchecked.
        if (c.result == 1) {
            EXPECT_EQ(r.code, c.code);
            EXPECT_EQ(r.value, c.value);
            // The field reported is the one just finished: with nine symbols it starts at 5 and
            // has 4.
            EXPECT_EQ(info.firstSymbol + info.symbolCount, n);
            EXPECT_FALSE(info.hasEmptySlot);
        }
    }
}

TEST(PulseCode, WalkRepeatsEntriesAndReportsEmptySlots)
{
    PulseModeRecord t{};
    // Three repeats of two symbols take slots 1 to 6 and the next entry takes 7 to 9, so the
    // sequence is full at ten symbols.
    t.Sequence(4)[0] = Entry(18, 2, 3);
    t.Sequence(4)[1] = Entry(16, 3, 1);
    SymbolBuffer s = Symbols({4, 1, 2, 0xFF, 9, 3, 4, 1, 2, 3});
    _uPulseCode r;
    DecodedFieldInfo info;
    EXPECT_EQ(DecodeSequence(r, s, 5, t, &info), 1);
    EXPECT_EQ(info.firstSymbol, 3);
    // An empty slot does not stop the field from being decoded; it is only reported, and the
    // caller decides what to do with it.
    EXPECT_TRUE(info.hasEmptySlot);
    EXPECT_EQ(r.code, 20);  // 9 has the magnetic bit
    // Refilled because the call before took the top bit off the 9.
    s = Symbols({4, 1, 2, 0xFF, 9, 3, 4, 1, 2, 3});
    EXPECT_EQ(DecodeSequence(r, s, 7, t, &info), 1);
    EXPECT_EQ(info.firstSymbol, 5);
    // Slot 3 is still empty, but the flag speaks only of the field reported, which lies in slots 5
    // and 6.
    EXPECT_FALSE(info.hasEmptySlot);
    EXPECT_EQ(r.code, 19);
    EXPECT_EQ(r.value, static_cast<float>(3 * 360.0 / 128 + 4 * 45.0));
    EXPECT_EQ(DecodeSequence(r, s, 10, t, &info), 1);
    EXPECT_EQ(r.code, 16);
    EXPECT_EQ(DecodeSequence(r, s, 11, t, &info), -2);
}

TEST(PulseCode, ZeroCountsEndTheSequence)
{
    // Either count being zero makes the entry an end mark. The usable entry behind it must not be
    // reached, so a fourth symbol is already one too many.
    for (CodingEntry bad : {Entry(16, 0, 1), Entry(16, 4, 0)}) {
        PulseModeRecord t{};
        t.Sequence(3)[0] = Entry(17, 2);
        t.Sequence(3)[1] = bad;
        t.Sequence(3)[2] = Entry(22, 2);
        // Sequence 4 right behind must never be read as part of 3.
        t.Sequence(4)[0] = Entry(23, 2);
        SymbolBuffer s = Symbols({3, 1, 2, 3, 4});
        _uPulseCode r;
        EXPECT_EQ(DecodeSequence(r, s, 3, t), 1);
        EXPECT_EQ(r.code, 17);
        EXPECT_EQ(DecodeSequence(r, s, 4, t), -2);
        EXPECT_EQ(DecodeSequence(r, s, 5, t), -2);
    }
}

// ---- The step around the decoder

struct StepRun {
    DecodedValueStep step;
    PulseModeRecord table = Table();
    SymbolBuffer symbols{};
    int width = 15;
    std::vector<_uPulseCode> sent;
    std::vector<int> sentAt;  // packet counter at each send
    std::vector<int> symbolsSoFar;

    void Feed(int32_t r)
    {
        for (const _uPulseCode& c : step.Step(r, symbols, table, width)) {
            sent.push_back(c);
            sentAt.push_back(step.PacketCounter());
        }
    }
    void Sync()
    {
        // The sync restarts both the buffer and the symbol count, and the packet counter stands at
        // 0 after it.
        symbols.fill(kEmptySymbol);
        symbolsSoFar.clear();
        Feed(0);
    }
    // The decoder reports one more symbol slot filled.
    void Symbol(int v)
    {
        symbolsSoFar.push_back(v);
        // Rebuilt from the kept list on each call, since decoding may have changed symbols in the
        // buffer.
        symbols.fill(kEmptySymbol);
        for (std::size_t i = 0; i < symbolsSoFar.size(); ++i)
            symbols[i] = static_cast<uint8_t>(symbolsSoFar[i]);
        Feed(static_cast<int32_t>(symbolsSoFar.size()));
    }
    void Idle(int packets)
    {
        for (int i = 0; i < packets; ++i)
            Feed(-1);
    }
};

TEST(DecodedValueStep, StatusFollowsTheDecoder)
{
    StepRun run;
    // The four numbers are whether a sync is held, the index of the latest slot, the sequence
    // number and the latest symbol, with -1 for what is not known yet.
    EXPECT_EQ(run.step.Status(), (DecoderStatus{0, -1, -1, -1}));
    run.Sync();
    EXPECT_EQ(run.step.Status(), (DecoderStatus{1, -1, -1, -1}));
    EXPECT_EQ(run.step.PacketCounter(), 0);
    run.Symbol(1);
    EXPECT_EQ(run.step.Status(), (DecoderStatus{1, 0, 1, -1}));
    run.Symbol(0);
    EXPECT_EQ(run.step.Status(), (DecoderStatus{1, 1, 1, 0}));
    run.Feed(-4);  // negative results leave the status
    EXPECT_EQ(run.step.Status(), (DecoderStatus{1, 1, 1, 0}));
    for (int v : {0, 0, 8, 0, 0, 0, 4})
        run.Symbol(v);
    EXPECT_EQ(run.step.Status(), (DecoderStatus{1, 8, 1, 4}));
    // Sequence 1 has 4 + 4 symbols after its number. One more cannot belong to it, so the sync is
    // given up and the status returns to its start.
    run.Symbol(3);  // a ninth symbol after the sequence number
    EXPECT_EQ(run.step.Status(), (DecoderStatus{0, -1, -1, -1}));

    for (int first : {7, 0xFF}) {
        StepRun bad;
        bad.Sync();
        // The buffer is filled directly and five symbols are reported in one call. The status
        // shows the bad sequence number as received, yet nothing is sent for it.
        bad.symbols = Symbols({first, 0, 0, 0, 8});
        bad.Feed(5);
        EXPECT_EQ(bad.step.Status(), (DecoderStatus{1, 4, first, 8}));
        bad.Idle(100);
        EXPECT_TRUE(bad.sent.empty());
    }
}

TEST(DecodedValueStep, FieldsAreSentOnceInOrder)
{
    StepRun run;
    run.Sync();
    for (int v : {1, 0, 0, 0, 8})
        run.Symbol(v);
    // Brings the counter to 65, past the 60 packets a first field of four symbols waits: (4 + 1) x
    // 0.789 x 15 = 59.2.
    run.Idle(60);
    ASSERT_EQ(run.sent.size(), 1u);
    EXPECT_EQ(run.sent[0].code, 16);
    EXPECT_EQ(run.sent[0].value, 90.0f);
    EXPECT_EQ(run.sent[0].resolution, 180.0f / 65536);
    // Two of the four symbols of the second field leave it unfinished, and that must not send the
    // first field again.
    run.Symbol(0);
    run.Symbol(0);
    run.Idle(60);
    EXPECT_EQ(run.sent.size(), 1u);
    run.Symbol(0);
    run.Symbol(4);
    run.Idle(100);
    ASSERT_EQ(run.sent.size(), 2u);
    EXPECT_EQ(run.sent[1].code, 17);
    EXPECT_EQ(run.sent[1].value, 90.0f);
}

TEST(DecodedValueStep, SurveyFlagExactlyForRoleC)
{
    for (uint8_t role : {0, 1, 2, 6, 255}) {
        StepRun run;
        run.table = Table(role);
        run.Sync();
        for (int v : {1, 0, 0, 0, 8, 1})  // the last pulse re-decodes field 1 before it is sent
            run.Symbol(v);
        run.Idle(80);
        // The sixth symbol only begins field 2, so field 1 is the single record to come out.
        ASSERT_EQ(run.sent.size(), 1u);
        EXPECT_EQ(run.sent[0].IsSurvey(), role == 1) << int(role);
        EXPECT_EQ(run.sent[0].flags & ~1, 0);
    }
}

TEST(DecodedValueStep, SendDelayCountsPacketsSinceTheSync)
{
    // W 15, first field of 3 symbols: sent at counter (3 + 1) x 0.789 x 15 = 47.34, i.e. 48.
    StepRun run;
    run.table = PulseModeRecord{};
    run.table.Sequence(5)[0] = Entry(17, 3, 2);
    run.Sync();
    for (int v : {5, 1, 2, 3})
        run.Symbol(v);
    // The sync leaves the counter at 0 and four symbols bring it to 4, so 42 idle packets make 46.
    // The next one makes 47, still below 47.34, and the one after that sends.
    run.Idle(42);
    EXPECT_EQ(run.step.PacketCounter(), 46);
    EXPECT_TRUE(run.sent.empty());
    run.Idle(1);
    EXPECT_TRUE(run.sent.empty());
    run.Idle(1);
    ASSERT_EQ(run.sent.size(), 1u);
    EXPECT_EQ(run.sentAt[0], 48);

    // Completed later than the delay: sent in the step that completes it.
    StepRun slow;
    slow.table = run.table;
    slow.Sync();
    slow.Symbol(5);
    slow.Symbol(1);
    // Two symbols and 70 packets put the counter at 72, well past 48. The last two symbols make it
    // 74, and the field goes out in that same step.
    slow.Idle(70);
    slow.Symbol(2);
    EXPECT_TRUE(slow.sent.empty());
    slow.Symbol(3);
    ASSERT_EQ(slow.sent.size(), 1u);
    EXPECT_EQ(slow.sentAt[0], 74);
}

TEST(DecodedValueStep, WaitingFieldIsNeverLostOrDoubled)
{
    PulseModeRecord table{};
    // Two fields of two symbols each: {0, 8} is 128 of 256 and gives 90, {0, 4} is 64 of 256 and
    // gives 45.
    table.Sequence(4)[0] = Entry(16, 2, 2);
    table.roleC = 4;

    // Two fields completing within one delay: both sent, in order; the first at once.
    StepRun run;
    run.table = table;
    run.Sync();
    for (int v : {4, 0, 8, 0})
        run.Symbol(v);
    EXPECT_TRUE(run.sent.empty());
    // The second field completes at packet 5, while the first is still waiting. The first is sent
    // early to make room, since otherwise it would be overwritten.
    run.Symbol(4);
    ASSERT_EQ(run.sent.size(), 1u);
    EXPECT_EQ(run.sent[0].value, 90.0f);
    EXPECT_TRUE(run.sent[0].IsSurvey());
    run.Idle(100);
    ASSERT_EQ(run.sent.size(), 2u);
    EXPECT_EQ(run.sent[1].value, 45.0f);
    EXPECT_TRUE(run.sent[1].IsSurvey());

    // The same field decoded again (a later pulse in its own slot) only replaces it.
    StepRun again;
    again.table = table;
    again.Sync();
    for (int v : {4, 0, 8})
        again.Symbol(v);
    // Changes the slot in the buffer and reports the same count of 3 again. The kept list still
    // holds 8, so a further call to Symbol would undo this.
    again.symbols[2] = 4;
    again.Feed(3);
    again.Idle(100);
    ASSERT_EQ(again.sent.size(), 1u);
    EXPECT_EQ(again.sent[0].value, 45.0f);
}

TEST(DecodedValueStep, FieldWithAnEmptySlotIsNotSent)
{
    StepRun run;
    run.Sync();
    for (int v : {1, 0, 0xFF, 0, 8})
        run.Symbol(v);
    // The status moves on as usual despite the gap; only the sending is held back.
    EXPECT_EQ(run.step.Status(), (DecoderStatus{1, 4, 1, 8}));
    run.Idle(80);
    EXPECT_TRUE(run.sent.empty());
    // The gap costs only its own field, because the second field keeps its place in the sequence
    // and is sent.
    for (int v : {1, 2, 3, 4})
        run.Symbol(v);
    run.Idle(100);
    ASSERT_EQ(run.sent.size(), 1u);
    EXPECT_EQ(run.sent[0].code, 17);
    EXPECT_EQ(run.sent[0].value, static_cast<float>(360.0 * (1 + 2 * 16 + 3 * 256 + 4 * 4096) / 65536));
}

TEST(DecodedValueStep, ResetSendsAWaitingFieldAtOnce)
{
    StepRun run;
    run.Sync();
    for (int v : {1, 0, 0, 0, 8})
        run.Symbol(v);
    // The counter is only at 5 here, far from the delay, so the field is still held.
    EXPECT_TRUE(run.step.Pending());
    // The caller has to take the records returned here, because the step no longer holds them
    // afterwards.
    const DecodedRecords flushed = run.step.Reset();
    ASSERT_EQ(flushed.size, 1);
    EXPECT_EQ(flushed.records[0].code, 16);
    EXPECT_EQ(run.step.Status(), (DecoderStatus{0, -1, -1, -1}));
    EXPECT_FALSE(run.step.Pending());
    // Nothing is carried into the next run.
    run.Idle(200);
    EXPECT_TRUE(run.sent.empty());
    // A second reset has nothing left to hand over, so the field cannot be sent twice.
    EXPECT_TRUE(run.step.Reset().empty());
}

}  // namespace
