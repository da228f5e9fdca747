/*
 * Moves the selection's flags between memory and their file, and answers which channels they show.
 * LoadOrCreate goes through Read when the file exists, otherwise it sets the defaults and writes
 * them. Save and Write end in the same writer, Save testing for the file first. ResChannelShown
 * looks up a channel's flag through ResChannelFlag, which never yields an "ALL" flag.
 */
#include "shared/res_display_selection.h"

#include "platform/byte_io.h"
#include "platform/file_io.h"
#include "platform/prompts.h"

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

void ResDisplaySelection::SetCurveEditorDefault()
{
    flags.fill(0);
    for (std::size_t i = 13; i <= 17; ++i)
        flags[i] = 1;
}

bool ResDisplaySelection::Read(const std::filesystem::path& path, std::string* error)
{
    const auto bytes = platform::ReadWholeFile(path, kFileSize, error);
    if (!bytes)
        return false;
    // Only whole flags count: a 10-byte file sets flags 0 and 1 and its last two bytes are
    // ignored. The cap keeps the loop inside the array.
    const std::size_t held = std::min(bytes->size() / 4, kFlagCount);
    for (std::size_t i = 0; i < held; ++i)
        flags[i] = platform::LoadI32(bytes->data() + 4 * i);
    return true;
}

bool ResDisplaySelection::LoadOrCreate(const std::filesystem::path& path, std::string* error)
{
    if (platform::FileExists(path))
        return Read(path, error);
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

// Channels are numbered without gaps, but each group of five takes six flags, hence the step of 6.
// Channel 7 gives 1 + 6 * 1 + 2 = 9, and channel 54 gives 33, the last flag.
std::size_t ResChannelFlag(std::size_t channel)
{
    // Four groups of five channels, one flag each after the group's "ALL" flag.
    if (channel < 20)
        return 1 + 6 * (channel / 5) + channel % 5;
    // Normal (7), boundary (7), image resistivity (8) and image gamma (8): one flag a group.
    if (channel < 27)
        return 24;
    if (channel < 34)
        return 25;
    if (channel < 42)
        return 26;
    if (channel < 50)
        return 27;
    // Azimuthal gamma: one flag each after its "ALL" flag 28.
    return 29 + (channel - 50);
}

bool ResChannelShown(const ResDisplaySelection& selection, std::size_t channel)
{
    // The range test must come first: channel 55 would map to flag 34, one past the end of the
    // array.
    return channel < kResSelectableChannels && selection.flags[ResChannelFlag(channel)] != 0;
}

void ReportResSelectionProblem(const std::string& text)
{
    platform::MessageBoxRequest box;
    box.text = text;
    box.caption = kResSelectionCaption;
    box.buttons = platform::BoxButtons::Ok;
    box.icon = platform::BoxIcon::Warning;
    box.singleKey = "resSelection";
    platform::MessageBox(box);
}
