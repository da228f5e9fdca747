/*
 * Packs the coding table into its 207 bytes and back, builds the default table, and walks a
 * sequence to find what a transmission of it carries. SequenceEntries alone decides where a
 * sequence ends; the field list and the symbol counts are built on it, so they agree on the
 * length. The functions keep no state, and the read and write orders must mirror each other.
 */
#include "core/survey/pulse_mode_record.h"

#include "core/survey/parameter_codes.h"
#include "platform/byte_io.h"

void CodingEntry::SetCounts(int symbolCount, int repeatCount)
{
    // Masking before the shift keeps an oversized count out of the other field. 2 symbols and 6
    // repeats give 2 | 6 << 5 = 194.
    counts = static_cast<uint8_t>((static_cast<unsigned>(symbolCount) & 0x1Fu) |
                                  ((static_cast<unsigned>(repeatCount) & 0x07u) << 5));
}

void WritePulseModeRecord(const PulseModeRecord& record, uint8_t* out207)
{
    // The order of these statements is the layout: 6 x 16 entries of two bytes fill 0..191, then
    // 15 single bytes end at 206. The caller provides room for 207 bytes; nothing here checks it.
    std::size_t at = 0;
    for (const auto& sequence : record.sequences) {
        for (const CodingEntry& entry : sequence) {
            out207[at++] = entry.code;
            out207[at++] = entry.counts;
        }
    }
    out207[at++] = record.roleA;
    out207[at++] = record.roleB;
    out207[at++] = record.roleC;
    out207[at++] = record.roleD;
    out207[at++] = record.roleE;
    out207[at++] = record.unused197;
    out207[at++] = record.countA;
    out207[at++] = record.countB;
    out207[at++] = record.pulseWidth;
    out207[at++] = record.pumpOnWait;
    out207[at++] = record.pumpOffWait;
    out207[at++] = record.toolfaceThreshold;
    out207[at++] = record.toolfaceBand;
    out207[at++] = record.flowGyroMode;
    out207[at++] = record.byte206;
}

PulseModeRecord ReadPulseModeRecord(const uint8_t* in207)
{
    // Takes any byte values without a check, so reading and writing back gives the same 207 bytes.
    platform::ByteReader in(in207, PulseModeRecord::kSize);
    PulseModeRecord record;
    for (auto& sequence : record.sequences) {
        for (CodingEntry& entry : sequence) {
            entry.code = in.U8();
            entry.counts = in.U8();
        }
    }
    record.roleA = in.U8();
    record.roleB = in.U8();
    record.roleC = in.U8();
    record.roleD = in.U8();
    record.roleE = in.U8();
    record.unused197 = in.U8();
    record.countA = in.U8();
    record.countB = in.U8();
    record.pulseWidth = in.U8();
    record.pumpOnWait = in.U8();
    record.pumpOffWait = in.U8();
    record.toolfaceThreshold = in.U8();
    record.toolfaceBand = in.U8();
    record.flowGyroMode = in.U8();
    record.byte206 = in.U8();
    return record;
}

std::array<uint8_t, PulseModeRecord::kSize> PulseModeRecordBytes(const PulseModeRecord& record)
{
    std::array<uint8_t, PulseModeRecord::kSize> bytes{};
    WritePulseModeRecord(record, bytes.data());
    return bytes;
}

PulseModeRecord DefaultPulseModeRecord()
{
    using namespace param_code;
    PulseModeRecord record;  // every entry cleared first
    // Neither number is range-checked: the sequence counts from 1, the entry index from 0. Entries
    // must be set without a gap, since a cleared entry ends the walk.
    auto set = [&](int sequence, int index, uint8_t code, int symbols, int repeats) {
        CodingEntry& entry = record.Sequence(sequence)[static_cast<std::size_t>(index)];
        entry.code = code;
        entry.SetCounts(symbols, repeats);
    };
    set(4, 0, kToolface, 2, 6);
    set(5, 0, kToolface, 2, 6);
    set(6, 0, kInclination, 3, 1);
    set(6, 1, kAzimuth, 3, 1);
    set(6, 2, kToolface, 2, 1);
    set(6, 3, kMagneticDip, 3, 1);
    set(6, 4, kProbeTemperature, 2, 1);
    set(6, 5, kBatteryVoltage, 2, 1);
    set(6, 6, kGravityTotal, 2, 1);
    set(6, 7, kMagneticTotal, 2, 1);
    record.roleA = 4;
    record.roleB = 5;
    record.roleC = 6;
    record.roleD = 3;
    record.roleE = 0;
    record.countA = 1;
    record.countB = 1;
    record.pulseWidth = 15;
    record.pumpOnWait = 40;
    record.pumpOffWait = 40;
    record.toolfaceThreshold = 8;
    record.toolfaceBand = 1;
    record.flowGyroMode = 0;
    return record;
}

// The span points into the record, so it must not outlive it. Entries behind the first unusable
// one are left out even when they are filled in.
std::span<const CodingEntry> SequenceEntries(const PulseModeRecord& record, int sequence)
{
    if (sequence < 1 || sequence > PulseModeRecord::kSequenceCount)
        return {};
    const auto& entries = record.Sequence(sequence);
    std::size_t n = 0;
    while (n < entries.size() && entries[n].code != 0 && entries[n].SymbolCount() != 0 &&
           entries[n].RepeatCount() != 0)
        ++n;
    return std::span<const CodingEntry>(entries.data(), n);
}

std::vector<SequenceField> SequenceFields(const PulseModeRecord& record, int sequence)
{
    std::vector<SequenceField> fields;
    // Position 0 is the sequence number. In the default sequence 6 the inclination (3 symbols)
    // starts at 1, the azimuth at 4 and the toolface at 7; in sequence 4 the six repeats start at
    // 1, 3, 5, 7, 9 and 11.
    int position = 1;
    int index = 0;
    for (const CodingEntry& entry : SequenceEntries(record, sequence)) {
        for (int k = 0; k < entry.RepeatCount(); ++k) {
            fields.push_back({entry.code, entry.SymbolCount(), index, k, position});
            position += entry.SymbolCount();
        }
        ++index;
    }
    return fields;
}

int SequenceSymbolCount(const PulseModeRecord& record, int sequence)
{
    // For the default sequence 6: 3 + 3 + 2 + 3 + 2 + 2 + 2 + 2 = 19 symbols, so SequenceLength
    // gives 20.
    int total = 0;
    for (const CodingEntry& entry : SequenceEntries(record, sequence))
        total += entry.SymbolCount() * entry.RepeatCount();
    return total;
}

int SequenceLength(const PulseModeRecord& record, int sequence)
{
    // An empty sequence, or a number outside 1..6, still gives 1.
    return 1 + SequenceSymbolCount(record, sequence);
}

bool RoleNamesSequence(uint8_t role, int sequence)
{
    // Equality alone would let an unassigned role 0 match a sequence number 0.
    return role >= 1 && role <= PulseModeRecord::kSequenceCount && role == sequence;
}

bool IsSurveySequence(const PulseModeRecord& record, int sequence)
{
    return RoleNamesSequence(record.roleC, sequence);
}
