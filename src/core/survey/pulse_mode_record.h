#pragma once
// The coding table of a job: which parameters each of the six sequences carries, with how many
// symbols and how many repeats, which sequence plays which role, and the probe's timing
// settings. One 207-byte record that is at once the start of the job file, the header of every
// waveform file, the payload of the probe transfer and the decoder's table.
//
//   0..191   six sequences of 16 two-byte entries: code, then symbols (bits 0-4) | repeats << 5
//   192..196 sequence numbers of roles A..E     197 not used
//   198,199  A and B counts   200 pulse width (0.1 s)   201,202 pump-on / pump-off waits
//   203,204  toolface switch threshold and band   205 flow-switch/gyro mode   206 written as 0
//
// Records from a file or the probe are carried byte for byte, odd values included; only the
// sequence walk below decides how far a sequence reaches.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct CodingEntry {
    uint8_t code = 0;    // ParameterCode; 0 ends the sequence
    uint8_t counts = 0;  // bits 0-4 symbol count, bits 5-7 repeat count

    int SymbolCount() const { return counts & 0x1F; }
    int RepeatCount() const { return counts >> 5; }
    // Only 5 and 3 bits are stored: 32 symbols keep 0, 8 repeats keep 0.
    void SetCounts(int symbolCount, int repeatCount);

    bool operator==(const CodingEntry&) const = default;
};
static_assert(sizeof(CodingEntry) == 2);

struct PulseModeRecord {
    static constexpr std::size_t kSize = 207;
    static constexpr int kSequenceCount = 6;
    static constexpr int kEntryCount = 16;
    static constexpr std::size_t kSequenceBytes = 32;

    // sequences[n - 1] is sequence n.
    std::array<std::array<CodingEntry, kEntryCount>, kSequenceCount> sequences{};
    uint8_t roleA = 0;             // "定向序列A"
    uint8_t roleB = 0;             // "定向序列B"
    uint8_t roleC = 0;             // "停泵序列C", the survey sequence
    uint8_t roleD = 0;             // "导向序列D"
    uint8_t roleE = 0;             // "复合序列E"
    uint8_t unused197 = 0;
    uint8_t countA = 0;            // "序列A/B次数比"
    uint8_t countB = 0;
    uint8_t pulseWidth = 0;        // tenths of a second: 5, 7, 10, 15 or 20
    uint8_t pumpOnWait = 0;        // "开泵等待"
    uint8_t pumpOffWait = 0;       // "关泵等待"
    uint8_t toolfaceThreshold = 0; // degrees of inclination
    uint8_t toolfaceBand = 0;      // ± degrees
    uint8_t flowGyroMode = 0;      // 2 flow switch, 1 flow switch and rotating gyro, 0 neither
    uint8_t byte206 = 0;

    // Sequence n (1..6); the caller keeps n in range.
    std::array<CodingEntry, kEntryCount>& Sequence(int n) { return sequences[static_cast<std::size_t>(n - 1)]; }
    const std::array<CodingEntry, kEntryCount>& Sequence(int n) const
    {
        return sequences[static_cast<std::size_t>(n - 1)];
    }

    bool operator==(const PulseModeRecord&) const = default;
};
// Every field is a byte, so the struct has no padding; the layout itself is written field by
// field below.
static_assert(sizeof(PulseModeRecord) == PulseModeRecord::kSize);

void WritePulseModeRecord(const PulseModeRecord& record, uint8_t* out207);
PulseModeRecord ReadPulseModeRecord(const uint8_t* in207);
std::array<uint8_t, PulseModeRecord::kSize> PulseModeRecordBytes(const PulseModeRecord& record);

// The table a new job starts with: sequences 4 and 5 one toolface of 2 symbols x 6, sequence 6
// the survey, roles A 4, B 5, C 6, D 3 (empty), E 0; counts 1:1, pulse 1.5 s, waits 40, toolface
// switch 8 ± 1, no flow switch; bytes 197 and 206 are 0.
PulseModeRecord DefaultPulseModeRecord();

// ---- The sequence walk, shared by the decoder, the coding-table dialog and the probe transfer.

// The entries a transmission of sequence n carries: from entry 0 up to, not including, the
// first entry with code 0, symbol count 0 or repeat count 0, and at most 16 (a zero count would
// make the field walk stand still or run past the sequence). Empty for n outside 1..6.
std::span<const CodingEntry> SequenceEntries(const PulseModeRecord& record, int sequence);

// One field of a transmission: the value of one repetition of one entry.
struct SequenceField {
    uint8_t code = 0;
    int symbolCount = 0;
    int entryIndex = 0;   // 0..15
    int repetition = 0;   // 0 .. repeat count - 1
    int firstSymbol = 0;  // position in the transmission; 1 is the symbol after the sequence number

    bool operator==(const SequenceField&) const = default;
};

// The fields of sequence n in the order they are sent.
std::vector<SequenceField> SequenceFields(const PulseModeRecord& record, int sequence);

// Sum of symbol count x repeat count over the walked entries (0 for n outside 1..6).
int SequenceSymbolCount(const PulseModeRecord& record, int sequence);
// Length of a transmission of sequence n in symbols: the sequence number plus its fields.
int SequenceLength(const PulseModeRecord& record, int sequence);

// True when role byte `role` names sequence n; role numbers outside 1..6 name none.
bool RoleNamesSequence(uint8_t role, int sequence);
// True when sequence n is the survey sequence (role C).
bool IsSurveySequence(const PulseModeRecord& record, int sequence);
