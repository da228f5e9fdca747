#pragma once
// Decoded values: the symbols after a sync, walked through the job's coding table, become one
// _uPulseCode per field; the step around the decoder keeps the four status values and sends each
// completed field after a delay of a few packets.

#include "core/telemetry/pulse_decoder.h"
#include "core/survey/pulse_mode_record.h"
#include "platform/ole_datetime.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// One decoded value, in memory and in the decode record file. 44 bytes, little-endian:
//   0 value f32 | 4 resolution f32 | 8 code u8 | 9..11 zero | 12 time f64 | 20 time status i32
//   24 flags u8 (bit 0 survey sequence) | 25..40 raw symbols | 41..43 zero
struct _uPulseCode {
    static constexpr std::size_t kSize = 44;
    static constexpr std::size_t kRawSymbols = 16;
    static constexpr uint8_t kSurveyFlag = 0x01;

    float value = 0.f;
    float resolution = 0.f;        // one least significant step; 0 for raw codes
    uint8_t code = 0;              // ParameterCode
    platform::OleDateTime time{};  // 0 when decoded; the list stamps the time of receipt
    uint8_t flags = 0;
    std::array<uint8_t, kRawSymbols> raw{};  // raw codes 208..237 only

    bool IsSurvey() const { return (flags & kSurveyFlag) != 0; }

    static _uPulseCode Read(const uint8_t* in44);
    void Write(uint8_t* out44) const;
    std::array<uint8_t, kSize> Bytes() const;

    bool operator==(const _uPulseCode&) const = default;
};
static_assert(_uPulseCode::kSize == 4 + 4 + 1 + 3 + 8 + 4 + 1 + _uPulseCode::kRawSymbols + 3);

// Decodes one field starting at symbols[0]; `available` symbols lie from there to the end of the
// received ones. Clears and refills the record. Returns available - symbol count, or -1 when the
// field is not complete (record untouched) or its code has no full scale (record cleared).
// A toolface field (code 18) with the magnetic bit set has 8 taken off its last symbol in place.
// A raw field copies at most 16 symbols.
int DecodeField(_uPulseCode& record, std::span<uint8_t> symbols, int available, CodingEntry entry);

// What DecodeSequence learnt about the last field it decoded.
struct DecodedFieldInfo {
    int firstSymbol = 0;        // position of its first symbol (1 is the one after the sequence)
    int symbolCount = 0;
    bool hasEmptySlot = false;  // a slot of it received no pulse (read as the digit 255)
};

// Decodes symbol slots 0..n-1: 1 when they end exactly at the end of a field (the record holds
// that field), 0 when only the sequence number is there, -1 when a field is incomplete or
// undecodable, -2 when there are more symbols than the sequence holds, -3 when the first symbol
// names no sequence 1..6.
int DecodeSequence(_uPulseCode& record, std::span<uint8_t> symbols, int n, const PulseModeRecord& coding,
                   DecodedFieldInfo* lastField = nullptr);

// The four status values shown in the status bar; -1 is "无".
struct DecoderStatus {
    int32_t sync = 0;         // 1 synchronised
    int32_t count = -1;       // symbols received after the sequence number
    int32_t sequence = -1;    // the first symbol
    int32_t lastSymbol = -1;  // the newest symbol

    bool operator==(const DecoderStatus&) const = default;
};

// The records a step hands on, oldest first (at most a waiting field sent early and one whose
// delay has passed).
struct DecodedRecords {
    int size = 0;
    std::array<_uPulseCode, 2> records{};

    const _uPulseCode* begin() const { return records.data(); }
    const _uPulseCode* end() const { return records.data() + size; }
    bool empty() const { return size == 0; }
    void Push(const _uPulseCode& record) { records[static_cast<std::size_t>(size++)] = record; }
};

// Everything of one decoding step after the decoder's result: status, field decoding, survey
// flag and the send delay.
//
// A completed field waits until the packets counted since the sync reach
// (count + 1) x 0.789 x W. It waits as a copy of its own, so a later pulse (which decodes the
// fields again) cannot clear its survey flag. A different field completing while one waits sends
// the waiting one at once, so every field goes out once and in order; the same field decoded
// again (a later pulse in its own slots) only replaces it. A field holding an empty slot is never
// sent (it would be an invented value), though the walk still decodes it so that the later
// fields keep their positions.
class DecodedValueStep {
public:
    // `decoderResult` is what CPulseDecoder::Decode just returned for `symbols`; `pulseWidth` the
    // decoder's W. Returns the records to send now, oldest first.
    DecodedRecords Step(int32_t decoderResult, SymbolBuffer& symbols, const PulseModeRecord& coding,
                        int pulseWidth);

    // The status part of the decoder reset: not synchronised, the others -1. A waiting field is
    // returned to be sent now rather than carried into the next run.
    DecodedRecords Reset();

    const DecoderStatus& Status() const { return m_status; }
    bool Pending() const { return m_pending; }
    int32_t PacketCounter() const { return m_packetCounter; }

private:
    DecoderStatus m_status;
    bool m_pending = false;
    int32_t m_packetCounter = -65535;  // packets since the last fresh sync
    int m_waitingEnd = 0;              // end slot of the waiting field, its identity in the frame
    _uPulseCode m_waiting{};
    _uPulseCode m_scratch{};
};
