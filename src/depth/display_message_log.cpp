/*
 * Keeps a list of messages in an append-only binary file. An entry is a 32-bit byte count followed
 * by that many bytes of GBK text, with no header and no separator, so reading has to walk the
 * counts from the start. Callers see UTF-8 on both sides, and Append refuses what Read could not
 * give back unchanged.
 */
#include "depth/display_message_log.h"

#include "platform/byte_io.h"
#include "platform/file_io.h"
#include "platform/text.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace depth {

DisplayMessageLog::ReadResult DisplayMessageLog::Read() const
{
    // A missing file is not an error: it gives the default result without texts. A file that is
    // there but cannot be read sets exists to true and ok to false.
    if (!platform::FileExists(m_path))
        return {};
    std::string error;
    const auto bytes = platform::ReadWholeFile(m_path, &error);
    if (!bytes) {
        ReadResult result;
        result.exists = true;
        result.ok = false;
        result.error = error;
        return result;
    }
    ReadResult result = ReadBytes(*bytes);
    result.exists = true;
    return result;
}

DisplayMessageLog::ReadResult DisplayMessageLog::ReadBytes(const std::vector<uint8_t>& bytes)
{
    ReadResult result;
    platform::ByteReader in(bytes);
    while (in.remaining() > 0) {
        const int32_t count = in.I32();
        // The count is checked before anything is allocated. With 10 bytes left, a count of 12
        // marks the file damaged; a count of 0 is a valid empty text. Nothing marks where the next
        // entry would begin, so reading stops there and keeps the texts found so far.
        if (!in.ok() || count < 0 || static_cast<std::size_t>(count) > kDisplayMessageMaxBytes ||
            static_cast<std::size_t>(count) > in.remaining()) {
            result.damaged = true;
            break;
        }
        std::string gbk(static_cast<std::size_t>(count), '\0');
        for (char& c : gbk)
            c = static_cast<char>(in.U8());
        result.texts.push_back(platform::GbkToUtf8(gbk));
    }
    return result;
}

bool DisplayMessageLog::Append(std::string_view utf8, std::string* error) const
{
    const platform::GbkResult gbk = platform::Utf8ToGbk(utf8);
    // The limit applies to the GBK bytes, not to the UTF-8 length. A longer entry would make
    // ReadBytes stop at it and lose all entries behind it.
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

    // O_APPEND puts the write at the end of the file as it is at that moment, even if another
    // writer has added to it since the open.
    const int fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (error)
            *error = platform::FileErrorText("cannot open", m_path, errno);
        return false;
    }
    // One write: a reader never sees a count without its bytes from a writer that went on.
    bool ok = platform::WriteFully(fd, bytes.data(), bytes.size());
    // errno is saved before close() can overwrite it. A failing close() is reported only when the
    // write succeeded, so the first error is the one the caller sees.
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok && error)
        *error = platform::FileErrorText("cannot write", m_path, err);
    return ok;
}

bool DisplayMessageLog::Clear(std::string* error) const
{
    // Clearing a log that does not exist counts as a failure with its own message.
    if (!platform::FileExists(m_path)) {
        if (error)
            *error = "没有找到 " + m_path.generic_string() + "。";
        return false;
    }
    return platform::RemoveFile(m_path, error);
}

}  // namespace depth
