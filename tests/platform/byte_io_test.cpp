/*
 * Pins the byte format that ByteWriter produces and ByteReader takes back, with the expected bytes
 * written out by hand so that a mistake shared by both would still show. The cases go from plain
 * fields and loads at odd offsets to reads that fail, then to counted and fixed-size UTF-16 text.
 * A failed read is final for its reader: later reads give nothing more, and ok tells such a zero
 * or empty text from a real one.
 */
#include "platform/byte_io.h"

#include <gtest/gtest.h>

#include <vector>

using platform::ByteReader;
using platform::ByteWriter;

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

}  // namespace

TEST(ByteIo, WritesLittleEndianFieldByField)
{
    ByteWriter w;
    w.U8(0xAB);
    w.U16(0x1234);
    w.I32(-2);
    w.U32(0xDEADBEEF);
    w.F32(-1.0f);
    w.F64(45052.297326388885);
    // A date takes twelve bytes: the double 1.0, then the status as a four-byte integer, 2 for
    // Null.
    w.DateTime({1.0, platform::OleDateTime::Null});
    EXPECT_EQ(w.bytes(), Bytes({0xAB, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0xEF, 0xBE, 0xAD, 0xDE,
                                0x00, 0x00, 0x80, 0xBF, 0x90, 0xA1, 0xB2, 0x83, 0x89, 0xFF, 0xE5, 0x40,
                                0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 2, 0, 0, 0}));

    ByteReader r(w.bytes());
    EXPECT_EQ(r.U8(), 0xAB);
    EXPECT_EQ(r.U16(), 0x1234);
    EXPECT_EQ(r.I32(), -2);
    EXPECT_EQ(r.U32(), 0xDEADBEEFu);
    EXPECT_EQ(r.F32(), -1.0f);
    EXPECT_EQ(r.F64(), 45052.297326388885);
    EXPECT_EQ(r.DateTime(), (platform::OleDateTime{1.0, platform::OleDateTime::Null}));
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.atEnd());
}

TEST(ByteIo, UnalignedLoadsAndStores)
{
    // The double fills bytes 3 to 10 and the float 11 to 14, so both fit. The integer at offset 1
    // comes last because its bytes 1 to 4 run into the double.
    uint8_t buffer[16] = {};
    platform::StoreF64(buffer + 3, 1000.5);
    platform::StoreF32(buffer + 11, 995.5f);
    EXPECT_EQ(platform::LoadF64(buffer + 3), 1000.5);
    EXPECT_EQ(platform::LoadF32(buffer + 11), 995.5f);
    platform::StoreI32(buffer + 1, -7);
    EXPECT_EQ(platform::LoadI32(buffer + 1), -7);
}

TEST(ByteIo, ShortReadFailsOnceAndReadsNothingFurther)
{
    const auto data = Bytes({1, 2, 3, 4, 5, 6});
    ByteReader r(data);
    EXPECT_EQ(r.U32(), 0x04030201u);
    EXPECT_EQ(r.U32(), 0u);  // two bytes left: fails, returns 0
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_EQ(r.U8(), 0);  // even a byte that is there is no longer read
    uint8_t out[1] = {9};
    EXPECT_FALSE(r.Bytes(out, 1));
    EXPECT_EQ(out[0], 9);

    ByteReader whole(data);
    uint8_t six[7] = {};
    EXPECT_FALSE(whole.Bytes(six, 7));  // all or nothing
    EXPECT_EQ(six[0], 0);
    EXPECT_TRUE(ByteReader(data).Skip(6));
    EXPECT_FALSE(ByteReader(data).Skip(7));
}

TEST(ByteIo, CountedUtf16ChecksCountBeforeAllocating)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::size_t maxUnits;
        bool ok;
        std::u16string text;
    };
    // The maximum counts 16-bit units, not bytes. The huge case asks for 0x7FFFFFFF units with a
    // maximum of SIZE_MAX, so only the two bytes really left can refuse it. Half a unit has one
    // byte where its count of 1 needs two.
    const std::vector<Case> cases = {
        {"two units", Bytes({2, 0, 0, 0, 0x30, 0, 0xD7, 0x72}), 63, true, u"0狗"},
        {"empty", Bytes({0, 0, 0, 0}), 63, true, u""},
        {"at the maximum", Bytes({1, 0, 0, 0, 0x41, 0}), 1, true, u"A"},
        {"over the maximum", Bytes({2, 0, 0, 0, 0x41, 0, 0x42, 0}), 1, false, u""},
        {"negative", Bytes({0xFF, 0xFF, 0xFF, 0xFF}), 63, false, u""},
        {"huge", Bytes({0xFF, 0xFF, 0xFF, 0x7F, 0x41, 0}), SIZE_MAX, false, u""},
        {"runs past the end", Bytes({3, 0, 0, 0, 0x41, 0, 0x42, 0}), 63, false, u""},
        {"half a unit", Bytes({1, 0, 0, 0, 0x41}), 63, false, u""},
        {"count cut", Bytes({1, 0}), 63, false, u""},
    };
    for (const auto& c : cases) {
        ByteReader r(c.bytes);
        EXPECT_EQ(r.CountedUtf16(c.maxUnits), c.text) << c.name;
        EXPECT_EQ(r.ok(), c.ok) << c.name;
    }

    ByteWriter w;
    w.CountedUtf16(u"0狗");
    EXPECT_EQ(w.bytes(), Bytes({2, 0, 0, 0, 0x30, 0, 0xD7, 0x72}));
}

TEST(ByteIo, FixedUtf16Cells)
{
    ByteWriter w;
    EXPECT_TRUE(w.FixedUtf16(u"AB", 6));      // text and terminator just fit
    EXPECT_FALSE(w.FixedUtf16(u"ABC", 6));    // no room for the terminator: written empty
    // Sizes are in bytes, so 6 holds three units. The refused text still takes up its six bytes,
    // all zero, which keeps whatever follows at its offset.
    EXPECT_EQ(w.bytes(), Bytes({0x41, 0, 0x42, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    const auto cell = Bytes({0x41, 0, 0, 0, 0x42, 0, 0x43, 0});
    ByteReader r(cell);
    EXPECT_EQ(r.FixedUtf16(8), u"A");  // up to the first 0, the whole cell consumed
    EXPECT_TRUE(r.atEnd());
    // Ten bytes are asked of a cell of eight, so the read fails even though a terminator lies
    // within.
    ByteReader shortCell(cell);
    EXPECT_EQ(shortCell.FixedUtf16(10), u"");
    EXPECT_FALSE(shortCell.ok());
}
