#pragma once
// A file of any size that takes no room on the disk (all a hole): an oversized log.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>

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

}  // namespace testenv
