/*
 * Converts integers, floating-point values and UTF-16 text to and from little-endian bytes by
 * shifting single bytes, so neither the host's integer byte order nor the buffer's alignment
 * matters. The free Load and Store functions do no bounds checks; ByteReader puts Need in front of
 * them and advances only after the check has passed, while ByteWriter grows its vector first and
 * stores into the new tail. Signed, floating and 64-bit values all go through the 32-bit pair, so
 * a change to LoadU32 or StoreU32 reaches them too.
 */
#include "platform/byte_io.h"

#include <cstring>
#include <limits>

namespace platform {

uint16_t LoadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t LoadU32(const uint8_t* p)
{
    // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more shifted by
    // 24 would run into the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

int32_t LoadI32(const uint8_t* p)
{
    return static_cast<int32_t>(LoadU32(p));
}

float LoadF32(const uint8_t* p)
{
    const uint32_t bits = LoadU32(p);
    float v;
    // The bit pattern is copied, not converted; reading it through a cast pointer would break the
    // aliasing rules.
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double LoadF64(const uint8_t* p)
{
    // Low half first: bytes 0 to 3 are bits 0 to 31, bytes 4 to 7 the rest.
    const uint64_t bits = static_cast<uint64_t>(LoadU32(p)) | (static_cast<uint64_t>(LoadU32(p + 4)) << 32);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void StoreU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void StoreU32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

void StoreI32(uint8_t* p, int32_t v)
{
    StoreU32(p, static_cast<uint32_t>(v));
}

void StoreF32(uint8_t* p, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    StoreU32(p, bits);
}

void StoreF64(uint8_t* p, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    StoreU32(p, static_cast<uint32_t>(bits));
    StoreU32(p + 4, static_cast<uint32_t>(bits >> 32));
}

// ---------------------------------------------------------------------------------------------

ByteReader::ByteReader(const uint8_t* data, std::size_t size)
    : m_data(data), m_size(data ? size : 0)
{
}

ByteReader::ByteReader(std::span<const uint8_t> bytes)
    : ByteReader(bytes.data(), bytes.size())
{
}

bool ByteReader::Need(std::size_t n)
{
    if (m_failed)
        return false;
    // m_pos never exceeds m_size, so the subtraction cannot wrap, as m_pos + n could for a huge n.
    // With size 10 and position 8, a request for 3 fails (3 > 2) and the position stays 8.
    if (n > m_size - m_pos) {
        m_failed = true;
        return false;
    }
    return true;
}

uint8_t ByteReader::U8()
{
    if (!Need(1))
        return 0;
    return m_data[m_pos++];
}

uint16_t ByteReader::U16()
{
    if (!Need(2))
        return 0;
    const uint16_t v = LoadU16(m_data + m_pos);
    m_pos += 2;
    return v;
}

int32_t ByteReader::I32()
{
    return static_cast<int32_t>(U32());
}

uint32_t ByteReader::U32()
{
    if (!Need(4))
        return 0;
    const uint32_t v = LoadU32(m_data + m_pos);
    m_pos += 4;
    return v;
}

float ByteReader::F32()
{
    if (!Need(4))
        return 0.0f;
    const float v = LoadF32(m_data + m_pos);
    m_pos += 4;
    return v;
}

double ByteReader::F64()
{
    if (!Need(8))
        return 0.0;
    const double v = LoadF64(m_data + m_pos);
    m_pos += 8;
    return v;
}

OleDateTime ByteReader::DateTime()
{
    // Checked as a whole, so a record cut short yields a default value and leaves the position at
    // its start.
    if (!Need(OleDateTime::kSize))
        return OleDateTime{};
    OleDateTime v;
    v.date = F64();
    v.status = I32();
    return v;
}

bool ByteReader::Bytes(uint8_t* out, std::size_t n)
{
    if (!Need(n))
        return false;
    // memcpy must not get a null pointer even for zero bytes, and an empty reader may hold one.
    if (n != 0)
        std::memcpy(out, m_data + m_pos, n);
    m_pos += n;
    return true;
}

bool ByteReader::Skip(std::size_t n)
{
    if (!Need(n))
        return false;
    m_pos += n;
    return true;
}

std::u16string ByteReader::CountedUtf16(std::size_t maxUnits)
{
    if (!Need(4))
        return {};
    const int32_t count = LoadI32(m_data + m_pos);
    // The sign is tested before the casts, which would turn -1 into a huge size. Halving the bytes
    // left avoids the overflow that doubling the count could bring: with 5 bytes after the count,
    // 2 units fit and a count of 3 fails.
    if (count < 0 || static_cast<std::size_t>(count) > maxUnits ||
        static_cast<std::size_t>(count) > (m_size - m_pos - 4) / 2) {
        m_failed = true;
        return {};
    }
    m_pos += 4;
    std::u16string text(static_cast<std::size_t>(count), u'\0');
    for (auto& unit : text) {
        unit = static_cast<char16_t>(LoadU16(m_data + m_pos));
        m_pos += 2;
    }
    return text;
}

std::u16string ByteReader::FixedUtf16(std::size_t cellBytes)
{
    if (!Need(cellBytes))
        return {};
    std::u16string text;
    // An odd last byte is never read as half a unit: a cell of 5 bytes gives the units at 0 and 2.
    for (std::size_t i = 0; i + 1 < cellBytes; i += 2) {
        const char16_t unit = static_cast<char16_t>(LoadU16(m_data + m_pos + i));
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    // The whole cell is consumed wherever the text ended, so the next field starts at its proper
    // offset.
    m_pos += cellBytes;
    return text;
}

// ---------------------------------------------------------------------------------------------

void ByteWriter::U8(uint8_t v)
{
    m_bytes.push_back(v);
}

void ByteWriter::U16(uint16_t v)
{
    // An offset is kept, not a pointer, because resize may move the buffer.
    const std::size_t at = m_bytes.size();
    m_bytes.resize(at + 2);
    StoreU16(m_bytes.data() + at, v);
}

void ByteWriter::I32(int32_t v)
{
    U32(static_cast<uint32_t>(v));
}

void ByteWriter::U32(uint32_t v)
{
    const std::size_t at = m_bytes.size();
    m_bytes.resize(at + 4);
    StoreU32(m_bytes.data() + at, v);
}

void ByteWriter::F32(float v)
{
    const std::size_t at = m_bytes.size();
    m_bytes.resize(at + 4);
    StoreF32(m_bytes.data() + at, v);
}

void ByteWriter::F64(double v)
{
    const std::size_t at = m_bytes.size();
    m_bytes.resize(at + 8);
    StoreF64(m_bytes.data() + at, v);
}

void ByteWriter::DateTime(const OleDateTime& v)
{
    F64(v.date);
    I32(v.status);
}

void ByteWriter::Bytes(const uint8_t* data, std::size_t n)
{
    // The source must lie outside this writer's own vector, as insert requires.
    if (n != 0)
        m_bytes.insert(m_bytes.end(), data, data + n);
}

void ByteWriter::Zeros(std::size_t n)
{
    m_bytes.resize(m_bytes.size() + n, 0);
}

void ByteWriter::CountedUtf16(const std::u16string& text)
{
    // The layouts hold an int32 count; callers bound their texts far below that.
    I32(static_cast<int32_t>(text.size()));
    for (char16_t unit : text)
        U16(static_cast<uint16_t>(unit));
}

bool ByteWriter::FixedUtf16(const std::u16string& text, std::size_t cellBytes)
{
    const std::size_t at = m_bytes.size();
    m_bytes.resize(at + cellBytes, 0);
    // The extra unit is the terminator: a cell of 8 bytes takes 3 units ((3 + 1) * 2 = 8) and
    // refuses 4. The cell has been added already, so later fields keep their offsets after a
    // refusal.
    if ((text.size() + 1) * 2 > cellBytes)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        StoreU16(m_bytes.data() + at + 2 * i, static_cast<uint16_t>(text[i]));
    return true;
}

}  // namespace platform
