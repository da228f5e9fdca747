/*
 * Packs a header into eight caller-supplied bytes and unpacks it again, counter at offset 0, depth
 * at offset 4.
 */
#include "shared/log_header.h"

#include "platform/byte_io.h"

void WriteLogHeader(const LogHeader& header, uint8_t* out8)
{
    platform::StoreI32(out8, header.counter);
    platform::StoreF32(out8 + 4, header.depth);
}

LogHeader ReadLogHeader(const uint8_t* in8)
{
    LogHeader header;
    header.counter = platform::LoadI32(in8);
    header.depth = platform::LoadF32(in8 + 4);
    return header;
}
