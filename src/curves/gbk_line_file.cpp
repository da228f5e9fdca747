/*
 * Moves text lines between UTF-8 in memory and GBK on disk. Reading is bounded in both lines and
 * bytes. Writing goes one of two ways: WriteGbkLines encodes the full list before it touches the
 * file, while the streamed form sends each line through GbkLineWriter and replaces the file at
 * Commit. Both encode with AppendGbkLine, so the rules for line breaks and for characters without
 * a GBK form are the same.
 */
#include "curves/gbk_line_file.h"

#include "platform/file_io.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <span>

namespace curves {

std::optional<std::vector<std::string>> ReadGbkLines(const std::filesystem::path& path, const LineReadLimits& limits,
                                                     std::string* error)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::OpenRegularStream(path, error), &std::fclose);
    if (!file)
        return std::nullopt;
    std::vector<std::string> lines;
    // The file is opened before this test, so a path that cannot be opened gives nothing even when
    // no lines are wanted.
    if (limits.maxLines == 0)
        return lines;
    // Past this many bytes no line the format has can still begin.
    const std::size_t budget = limits.maxLines * (limits.maxLineBytes + 2);
    // Counts against the budget, which allows each line its CR LF: 10 lines of 4096 bytes make 10
    // * 4098 = 40980 bytes.
    std::size_t consumed = 0;
    std::string raw;
    bool pending = false;  // raw holds the start of a line
    char buffer[4096];
    const auto finishLine = [&] {
        // The CR has to go before the cut. With a limit of 4, "abcd" and its CR are five bytes and
        // lose only the CR, while "abcdef" was stored as "abcde" and is cut to "abcd".
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        if (raw.size() > limits.maxLineBytes)
            raw.resize(limits.maxLineBytes);
        lines.push_back(platform::GbkToUtf8(raw));
        raw.clear();
        pending = false;
    };
    while (lines.size() < limits.maxLines && consumed < budget) {
        const std::size_t want = std::min(sizeof buffer, budget - consumed);
        const std::size_t got = std::fread(buffer, 1, want, file.get());
        if (got == 0)
            break;
        consumed += got;
        for (std::size_t i = 0; i < got && lines.size() < limits.maxLines; ++i) {
            if (buffer[i] == '\n') {
                finishLine();
                continue;
            }
            // Set even for bytes that are then dropped. It is what tells an unfinished last line
            // from the end of the file after an LF: "a", LF, "b" gives two lines, "a", LF only
            // one.
            pending = true;
            // One byte more than the limit keeps a CR that ends a line of exactly the limit.
            if (raw.size() < limits.maxLineBytes + 1)
                raw.push_back(buffer[i]);
        }
    }
    if (pending && lines.size() < limits.maxLines)
        finishLine();
    return lines;
}

bool AppendGbkLine(std::string_view line, std::string& out)
{
    // ASCII bytes are the same in GBK, so a pure ASCII line skips the conversion.
    bool ascii = true;
    bool breaks = false;
    for (char c : line) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        breaks = breaks || c == '\r' || c == '\n';
    }
    const std::size_t start = out.size();
    out += line;
    if (breaks)
        for (std::size_t i = start; i < out.size(); ++i)
            if (out[i] == '\r' || out[i] == '\n')
                out[i] = ' ';
    if (!ascii) {
        const platform::GbkResult gbk = platform::Utf8ToGbk(std::string_view(out).substr(start));
        // Cutting back before the test removes the UTF-8 text in both cases, so a failure leaves
        // out at its old length.
        out.resize(start);
        if (!gbk.lossless)
            return false;
        out += gbk.bytes;
    }
    out += "\r\n";
    return true;
}

std::optional<std::string> EncodeGbkLines(const std::vector<std::string>& lines, std::size_t* badLine)
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!AppendGbkLine(lines[i], out)) {
            // The index counts from 0.
            if (badLine)
                *badLine = i;
            return std::nullopt;
        }
    }
    return out;
}

LineWriteResult WriteGbkLinesStreamed(const std::filesystem::path& path, const LineProducer& produce, std::string* error,
                                      std::size_t* badLine)
{
    GbkLineWriter writer;
    if (!writer.Open(path, error))
        return LineWriteResult::WriteFailed;
    LineWriteResult result = LineWriteResult::Written;
    // Runs on across batches: after a batch of 3, a failure in the second line of the next one
    // reports 4.
    std::size_t lineNumber = 0;
    const LineSink sink = [&](const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            // The result is shared with the code after produce. Another batch after a failure
            // would overwrite it, which is why a producer has to stop when the sink returns false.
            result = writer.WriteLine(line);
            if (result != LineWriteResult::Written) {
                if (result == LineWriteResult::NotEncodable && badLine)
                    *badLine = lineNumber;
                return false;
            }
            ++lineNumber;
        }
        return true;
    };
    const bool produced = produce(sink);
    // An encoding failure is reported as such whatever the producer returned; a commit needs both
    // its true and a last write that worked.
    if (result == LineWriteResult::NotEncodable || (produced && result == LineWriteResult::Written)) {
        if (result == LineWriteResult::NotEncodable) {
            writer.Abandon();
            return result;
        }
        return writer.Commit(error) ? LineWriteResult::Written : LineWriteResult::WriteFailed;
    }
    // A failed write (Commit reports its reason and removes the temporary) or a producer that gave up.
    if (result == LineWriteResult::WriteFailed)
        writer.Commit(error);
    else
        writer.Abandon();
    return LineWriteResult::WriteFailed;
}

LineWriteResult WriteGbkLines(const std::filesystem::path& path, const std::vector<std::string>& lines,
                              std::string* error, std::size_t* badLine)
{
    const std::optional<std::string> bytes = EncodeGbkLines(lines, badLine);
    if (!bytes)
        return LineWriteResult::NotEncodable;
    const std::span<const uint8_t> view(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
    return platform::AtomicWriteFile(path, view, error) ? LineWriteResult::Written : LineWriteResult::WriteFailed;
}

bool GbkLineWriter::Open(const std::filesystem::path& path, std::string* error)
{
    return m_file.Open(path, error);
}

LineWriteResult GbkLineWriter::WriteLine(std::string_view line)
{
    // AppendGbkLine adds to what is there, so the buffer is emptied first; keeping it as a member
    // lets its memory be used again for the next line.
    m_encoded.clear();
    if (!AppendGbkLine(line, m_encoded))
        return LineWriteResult::NotEncodable;
    return m_file.Write(m_encoded) ? LineWriteResult::Written : LineWriteResult::WriteFailed;
}

LineWriteResult GbkLineWriter::WriteAsciiLine(std::string_view line)
{
    // The line end is written only if the line itself was.
    return m_file.Write(line) && m_file.Write(std::string_view("\r\n")) ? LineWriteResult::Written
                                                                         : LineWriteResult::WriteFailed;
}

bool GbkLineWriter::Commit(std::string* error)
{
    return m_file.Commit(error);
}

}  // namespace curves
