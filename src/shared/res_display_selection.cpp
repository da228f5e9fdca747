#include "shared/res_display_selection.h"

#include "platform/byte_io.h"
#include "platform/file_io.h"

#include <algorithm>
#include <vector>

namespace {

bool WriteFlags(const std::filesystem::path& path, const std::array<int32_t, ResDisplaySelection::kFlagCount>& flags,
                std::string* error)
{
    std::vector<uint8_t> bytes(ResDisplaySelection::kFileSize);
    for (std::size_t i = 0; i < flags.size(); ++i)
        platform::StoreI32(bytes.data() + 4 * i, flags[i]);
    return platform::AtomicWriteFile(path, bytes, error);
}

}  // namespace

void ResDisplaySelection::SetDefault()
{
    flags.fill(0);
    flags[1] = 1;
    flags[7] = 1;
    flags[13] = 1;
    flags[19] = 1;
}

bool ResDisplaySelection::LoadOrCreate(const std::filesystem::path& path, std::string* error)
{
    if (platform::FileExists(path)) {
        const auto bytes = platform::ReadWholeFile(path, error);
        if (!bytes)
            return false;
        const std::size_t held = std::min(bytes->size() / 4, kFlagCount);
        for (std::size_t i = 0; i < held; ++i)
            flags[i] = platform::LoadI32(bytes->data() + 4 * i);
        return true;
    }
    SetDefault();
    return WriteFlags(path, flags, error);
}

bool ResDisplaySelection::Save(const std::filesystem::path& path, std::string* error) const
{
    if (!platform::FileExists(path)) {
        if (error)
            *error = path.string() + " does not exist";
        return false;
    }
    return Write(path, error);
}

bool ResDisplaySelection::Write(const std::filesystem::path& path, std::string* error) const
{
    return WriteFlags(path, flags, error);
}
