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
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        if (error)
            *error = platform::FileErrorText("open", path, errno);
        return std::nullopt;
    }
    std::vector<std::string> lines;
    if (limits.maxLines == 0)
        return lines;
    // Past this many bytes no line the format has can still begin.
    const std::size_t budget = limits.maxLines * (limits.maxLineBytes + 2);
    std::size_t consumed = 0;
    std::string raw;
    bool pending = false;  // raw holds the start of a line
    char buffer[4096];
    const auto finishLine = [&] {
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

std::optional<std::string> EncodeGbkLines(const std::vector<std::string>& lines, std::size_t* badLine)
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        for (char& c : line)
            if (c == '\r' || c == '\n')
                c = ' ';
        // ASCII is its own code-page-936 form.
        if (std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            out += line;
        } else {
            const platform::GbkResult gbk = platform::Utf8ToGbk(line);
            if (!gbk.lossless) {
                if (badLine)
                    *badLine = i;
                return std::nullopt;
            }
            out += gbk.bytes;
        }
        out += "\r\n";
    }
    return out;
}

LineWriteResult WriteGbkLinesStreamed(const std::filesystem::path& path, const LineProducer& produce, std::string* error,
                                      std::size_t* badLine)
{
    LineWriteResult result = LineWriteResult::Written;
    std::size_t linesBefore = 0;
    const bool written = platform::AtomicWriteFileWith(
        path,
        [&](const std::filesystem::path& temporary, std::string* fillError) {
            std::FILE* file = std::fopen(temporary.c_str(), "wb");
            if (!file) {
                if (fillError)
                    *fillError = platform::FileErrorText("cannot open", temporary, errno);
                result = LineWriteResult::WriteFailed;
                return false;
            }
            bool writeFailed = false;
            const LineSink sink = [&](const std::vector<std::string>& lines) {
                std::size_t bad = 0;
                const std::optional<std::string> bytes = EncodeGbkLines(lines, &bad);
                if (!bytes) {
                    if (badLine)
                        *badLine = linesBefore + bad;
                    result = LineWriteResult::NotEncodable;
                    return false;
                }
                linesBefore += lines.size();
                if (std::fwrite(bytes->data(), 1, bytes->size(), file) != bytes->size()) {
                    if (fillError)
                        *fillError = platform::FileErrorText("cannot write", temporary, errno);
                    writeFailed = true;
                    return false;
                }
                return true;
            };
            const bool produced = produce(sink);
            const bool closed = std::fclose(file) == 0;
            if (!writeFailed && !closed) {
                if (fillError)
                    *fillError = platform::FileErrorText("cannot write", temporary, errno);
                writeFailed = true;
            }
            if (writeFailed)
                result = LineWriteResult::WriteFailed;
            return produced && !writeFailed;
        },
        error);
    if (!written && result == LineWriteResult::Written)
        result = LineWriteResult::WriteFailed;
    return result;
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

}  // namespace curves
