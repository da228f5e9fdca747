#pragma once
// What may take the name of a file the programs keep without being one: a FIFO (whose plain open
// waits for a writer forever), a socket, a device and a folder.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <system_error>

namespace testenv {

enum class SpecialFile { Fifo, Socket, Device, Folder };
inline constexpr SpecialFile kSpecialFiles[] = {SpecialFile::Fifo, SpecialFile::Socket, SpecialFile::Device,
                                                SpecialFile::Folder};

inline const char* SpecialFileName(SpecialFile kind)
{
    switch (kind) {
    case SpecialFile::Fifo: return "a FIFO";
    case SpecialFile::Socket: return "a socket";
    case SpecialFile::Device: return "a device";
    case SpecialFile::Folder: return "a folder";
    }
    return "?";
}

// One of them in place of path (which goes first): the device is a link to /dev/null, as a
// test may not make device nodes. A socket's path must fit sockaddr_un (a relative one does).
inline ::testing::AssertionResult MakeSpecialFile(const std::filesystem::path& path, SpecialFile kind)
{
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    bool made = false;
    switch (kind) {
    case SpecialFile::Fifo: made = ::mkfifo(path.c_str(), 0644) == 0; break;
    case SpecialFile::Device: made = ::symlink("/dev/null", path.c_str()) == 0; break;
    case SpecialFile::Folder: made = std::filesystem::create_directory(path, ec); break;
    case SpecialFile::Socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.native().size() >= sizeof address.sun_path)
            return ::testing::AssertionFailure() << "socket path too long: " << path;
        std::memcpy(address.sun_path, path.c_str(), path.native().size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        made = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd);
        break;
    }
    }
    if (!made)
        return ::testing::AssertionFailure() << "cannot make " << SpecialFileName(kind) << " at " << path;
    return ::testing::AssertionSuccess();
}

}  // namespace testenv
