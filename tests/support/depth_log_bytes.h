#pragma once
// Bytes of the depth record logs (8-byte header, then fixed-size records) for fixtures and
// byte comparisons; Record is any record type with kSize, Write and Read.

#include "platform/byte_io.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testenv {

using LogBytes = std::vector<uint8_t>;

template <class Record>
LogBytes RecordBytes(const Record& record)
{
    LogBytes b(Record::kSize);
    record.Write(b.data());
    return b;
}

inline LogBytes HeaderBytes(int32_t counter, float depth)
{
    LogBytes b(8);
    platform::StoreI32(b.data(), counter);
    platform::StoreF32(b.data() + 4, depth);
    return b;
}

template <class Record>
LogBytes DepthLogBytes(const LogBytes& header, const std::vector<Record>& records)
{
    LogBytes out = header;
    for (const auto& r : records) {
        const LogBytes b = RecordBytes(r);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

template <class Record>
Record RecordAt(const LogBytes& log, std::size_t i)
{
    return Record::Read(log.data() + 8 + i * Record::kSize);
}

}  // namespace testenv
