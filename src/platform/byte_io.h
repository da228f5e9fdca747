#pragma once
// Bounded little-endian readers and writers for the fixed file and record layouts. A reader
// never reads past its end: a short read sets the failed flag, returns zeros and reads nothing
// further, so a caller checks ok() once after a group of fields.

#include "platform/ole_datetime.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

class ByteReader {
public:
    ByteReader(const uint8_t* data, std::size_t size);
    explicit ByteReader(std::span<const uint8_t> bytes);

    bool ok() const { return !m_failed; }
    std::size_t position() const { return m_pos; }
    std::size_t remaining() const { return m_failed ? 0 : m_size - m_pos; }
    bool atEnd() const { return remaining() == 0; }

    uint8_t U8();
    uint16_t U16();
    int32_t I32();
    uint32_t U32();
    float F32();
    double F64();
    OleDateTime DateTime();
    // Copies n raw bytes; fails (and copies nothing) when fewer remain.
    bool Bytes(uint8_t* out, std::size_t n);
    bool Skip(std::size_t n);
    // An int32 count of UTF-16 code units followed by the units. A negative count, a count above
    // maxUnits or one that runs past the end fails before anything is allocated.
    std::u16string CountedUtf16(std::size_t maxUnits);
    // A fixed cell of cellBytes bytes holding UTF-16 code units up to the first 0.
    std::u16string FixedUtf16(std::size_t cellBytes);

private:
    bool Need(std::size_t n);

    const uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    bool m_failed = false;
};

class ByteWriter {
public:
    ByteWriter() = default;

    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    std::vector<uint8_t> take() { return std::move(m_bytes); }
    std::size_t size() const { return m_bytes.size(); }

    void U8(uint8_t v);
    void U16(uint16_t v);
    void I32(int32_t v);
    void U32(uint32_t v);
    void F32(float v);
    void F64(double v);
    void DateTime(const OleDateTime& v);
    void Bytes(const uint8_t* data, std::size_t n);
    void Zeros(std::size_t n);
    void CountedUtf16(const std::u16string& text);
    // Writes the text into a fixed cell of cellBytes bytes, zero-filled; false (and the cell
    // written empty) when the text and its terminator do not fit.
    bool FixedUtf16(const std::u16string& text, std::size_t cellBytes);

private:
    std::vector<uint8_t> m_bytes;
};

// Little-endian scalars at a position of a byte buffer (the caller has checked the bounds).
uint16_t LoadU16(const uint8_t* p);
uint32_t LoadU32(const uint8_t* p);
int32_t LoadI32(const uint8_t* p);
float LoadF32(const uint8_t* p);
double LoadF64(const uint8_t* p);
void StoreU16(uint8_t* p, uint16_t v);
void StoreU32(uint8_t* p, uint32_t v);
void StoreI32(uint8_t* p, int32_t v);
void StoreF32(uint8_t* p, float v);
void StoreF64(uint8_t* p, double v);

}  // namespace platform
