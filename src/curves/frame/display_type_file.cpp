/*
 * Keeps one int32 as a four-byte file. Reading lays the file's bytes over the caller's value, and
 * storing compares before it rewrites; both go through ReadHead, which reports how many bytes it
 * got.
 */
#include "curves/frame/display_type_file.h"

#include "platform/byte_io.h"
#include "platform/file_io.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>

namespace curves {

namespace {

// At most the first 5 bytes: enough to tell a file of exactly 4 bytes from a longer one.
bool ReadHead(const std::filesystem::path& path, std::array<uint8_t, 5>& head, std::size_t& got, std::string* error)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::OpenRegularStream(path, error), &std::fclose);
    if (!file)
        return false;
    got = std::fread(head.data(), 1, head.size(), file.get());
    if (std::ferror(file.get())) {
        if (error)
            *error = platform::FileErrorText("read", path, EIO);
        return false;
    }
    return true;
}

}  // namespace

bool ReadDisplayType(const std::filesystem::path& path, int32_t& value, std::string* error)
{
    std::array<uint8_t, 5> head{};
    std::size_t got = 0;
    if (!ReadHead(path, head, got, error))
        return false;
    std::array<uint8_t, 4> bytes{};
    // Starting from the caller's bytes lets a short file change only the low ones: over the value
    // 1, a file with the single byte 2 gives 2. A failed read returns earlier and leaves value
    // alone.
    platform::StoreI32(bytes.data(), value);
    for (std::size_t i = 0; i < std::min<std::size_t>(got, 4); ++i)
        bytes[i] = head[i];
    value = platform::LoadI32(bytes.data());
    return true;
}

bool StoreDisplayType(const std::filesystem::path& path, int32_t value, std::string* error)
{
    std::array<uint8_t, 4> bytes{};
    platform::StoreI32(bytes.data(), value);
    std::array<uint8_t, 5> head{};
    std::size_t got = 0;
    // A longer file gives got == 5 and is rewritten even if its first four bytes match. A failed
    // read also leads to the rewrite, which reports its own error.
    if (platform::FileExists(path) && ReadHead(path, head, got, nullptr) && got == 4 &&
        std::equal(bytes.begin(), bytes.end(), head.begin()))
        return true;
    return platform::AtomicWriteFile(path, bytes, error);
}

}  // namespace curves
