#pragma once
// Bytes of the depth record logs (8-byte header, then fixed-size records) for fixtures and
// byte comparisons; Record is any record type with kSize, Write and Read.

#include "platform/byte_io.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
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

// The parts one after another.
inline LogBytes ConcatBytes(std::initializer_list<LogBytes> parts)
{
    LogBytes all;
    for (const LogBytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// `size` bytes from `from` on.
inline LogBytes SliceBytes(const LogBytes& bytes, std::size_t from, std::size_t size)
{
    return LogBytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                    bytes.begin() + static_cast<std::ptrdiff_t>(from + size));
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
