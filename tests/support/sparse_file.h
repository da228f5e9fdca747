#pragma once
// A file of any size that takes no room on the disk (all a hole): an oversized log; and one
// record of such a log, read on its own.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace testenv {

// A sparse file of `size` bytes in place of `path`.
inline ::testing::AssertionResult MakeSparseFile(const std::filesystem::path& path, uint64_t size)
{
    std::filesystem::remove(path);
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return ::testing::AssertionFailure() << "cannot create " << path;
    const bool sized = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    ::close(fd);
    return sized ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "cannot size " << path;
}

// Record `index` of a log of an 8-byte header and Records, read alone (a log at a cap is never
// read whole here); a default record, with a test failure, when it is not there.
template <class Record>
Record LogRecordAt(const std::filesystem::path& path, std::size_t index)
{
    std::vector<uint8_t> bytes(Record::kSize);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool read = fd >= 0 && ::pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(8 + index * bytes.size())) ==
                                     static_cast<ssize_t>(bytes.size());
    if (fd >= 0)
        ::close(fd);
    if (!read) {
        ADD_FAILURE() << "no record " << index << " in " << path;
        return Record{};
    }
    return Record::Read(bytes.data());
}

}  // namespace testenv
