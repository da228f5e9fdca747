/*
 * Keeps the sent texts as length-prefixed GBK entries laid end to end in one file. Reading checks
 * the size first, then walks the entries up to the first impossible count and notes how many bytes
 * were whole. Appending depends on that walk: it reads an existing file, cuts a bad tail at the
 * whole-byte mark and only then writes the new entry.
 */
#include "depth/messages/display_message_log.h"

#include "platform/byte_io.h"
#include "platform/file_io.h"
#include "platform/text.h"
#include "shared/whole_log_read.h"

#include <system_error>

namespace depth {

std::string DamagedDisplayMessageLogText(const std::filesystem::path& path, std::size_t listed)
{
    return path.generic_string() + "：文件已损坏，只能列出前" + std::to_string(listed) +
           "条消息；发送新消息时，其后无法读取的部分将被删除。";
}

DisplayMessageLog::ReadResult DisplayMessageLog::Read() const
{
    if (!platform::FileExists(m_path))
        return {};
    ReadResult result;
    result.exists = true;
    std::vector<uint8_t> bytes;
    uint64_t size = 0;
    switch (platform::ReadWholeFileCapped(m_path, kMaxDisplayMessageLogBytes, &bytes, &size, &result.error)) {
    case platform::CappedFileRead::Read: break;
    case platform::CappedFileRead::TooLarge:
        // The size alone refuses the file, before any entry is read, so there is no count to give.
        result.error = TooLargeLogText(m_path, size, std::nullopt, kMaxDisplayMessages);
        [[fallthrough]];
    case platform::CappedFileRead::Failed: result.ok = false; return result;
    }
    ReadResult read = ReadBytes(bytes);
    // The byte cap does not bound the count: empty entries take 4 bytes each, so 6,800,000 bytes
    // could hold 1,700,000 of them.
    if (read.texts.size() > kMaxDisplayMessages) {
        result.ok = false;
        result.error = TooLargeLogText(m_path, size, read.texts.size(), kMaxDisplayMessages);
        return result;
    }
    read.exists = true;
    return read;
}

DisplayMessageLog::ReadResult DisplayMessageLog::ReadBytes(const std::vector<uint8_t>& bytes)
{
    ReadResult result;
    platform::ByteReader in(bytes);
    while (in.remaining() > 0) {
        const int32_t count = in.I32();
        // A tail of 1 to 3 bytes fails ok(); a count of 10 with 6 bytes left fails the last test.
        if (!in.ok() || count < 0 || static_cast<std::size_t>(count) > kDisplayMessageMaxBytes ||
            static_cast<std::size_t>(count) > in.remaining()) {
            result.damaged = true;
            break;
        }
        std::string gbk(static_cast<std::size_t>(count), '\0');
        for (char& c : gbk)
            c = static_cast<char>(in.U8());
        result.texts.push_back(platform::GbkToUtf8(gbk));
        // Moves on only past a complete entry: texts of 5 and 3 bytes give 9, then 16, and a
        // broken third leaves it at 16.
        result.wholeBytes = bytes.size() - in.remaining();
    }
    return result;
}

bool DisplayMessageLog::Append(std::string_view utf8, std::string* error) const
{
    const platform::GbkResult gbk = platform::Utf8ToGbk(utf8);
    if (!gbk.lossless || gbk.bytes.size() > kDisplayMessageMaxBytes) {
        if (error)
            *error = "display message log: the text does not fit an entry";
        return false;
    }
    platform::ByteWriter entry;
    entry.I32(static_cast<int32_t>(gbk.bytes.size()));
    for (char c : gbk.bytes)
        entry.U8(static_cast<uint8_t>(c));
    const std::vector<uint8_t> bytes = entry.take();
    // The reader stops at the first broken entry, so a new one after it would never be listed:
    // a damaged tail (a write cut by a power failure) goes first, and one write at the end is cut
    // back when it fails part-way.
    if (platform::FileExists(m_path)) {
        const ReadResult read = Read();
        if (!read.ok) {
            if (error)
                *error = read.error;
            return false;
        }
        // One more entry would make the next Read refuse the whole file.
        if (read.texts.size() >= kMaxDisplayMessages) {
            if (error)
                *error = TooLargeLogText(m_path, read.wholeBytes, read.texts.size(), kMaxDisplayMessages);
            return false;
        }
        std::error_code ec;
        // The comma operator makes the cut and then tests its error code, and only for a damaged
        // file.
        if (read.damaged && (std::filesystem::resize_file(m_path, read.wholeBytes, ec), ec)) {
            if (error)
                *error = platform::FileErrorText("cannot cut the torn tail of", m_path, ec.value());
            return false;
        }
    }
    return platform::AppendToFile(m_path, bytes, error);
}

bool DisplayMessageLog::Clear(std::string* error) const
{
    if (!platform::FileExists(m_path)) {
        if (error)
            *error = "没有找到 " + m_path.generic_string() + "。";
        return false;
    }
    return platform::RemoveFile(m_path, error);
}

}  // namespace depth
