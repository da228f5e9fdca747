/*
 * Converts the two depth log records to and from byte images, field by field at fixed offsets, so
 * a type's Read and Write must use the same layout.
 */
#include "shared/depth_records.h"

#include "platform/byte_io.h"

using namespace platform;

DepthLogRecord DepthLogRecord::Read(const uint8_t* in)
{
    DepthLogRecord r;
    r.holeDepth = LoadF32(in);
    // The 12-byte date fills bytes 4 to 15.
    r.time = ReadDateTime(in + 4);
    return r;
}

void DepthLogRecord::Write(uint8_t* out) const
{
    StoreF32(out, holeDepth);
    WriteDateTime(time, out + 4);
}

DepthTimeRecord DepthTimeRecord::Read(const uint8_t* in)
{
    DepthTimeRecord r;
    r.time = ReadDateTime(in);
    r.holeDepth = LoadF32(in + 12);
    r.bitDepth = LoadF32(in + 16);
    return r;
}

void DepthTimeRecord::Write(uint8_t* out) const
{
    WriteDateTime(time, out);
    StoreF32(out + 12, holeDepth);
    StoreF32(out + 16, bitDepth);
}
