#pragma once
// Text files of the curve editor (plot options, print settings, LAS and text exports) are
// code-page-936 lines ended by CR LF, without a BOM. This layer converts them from and to UTF-8
// without touching the process locale. Reading stops after the lines a format has and cuts an
// over-long line, so a huge or binary file costs no more than a well-formed one.

#include "platform/file_io.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace curves {

struct LineReadLimits {
    std::size_t maxLines = 0;         // lines the format has; later ones are never read
    std::size_t maxLineBytes = 4096;  // a longer line keeps its first bytes
};

// The file's lines as UTF-8, at most limits.maxLines (fewer when the file ends sooner). A line
// ends at LF, a CR before it is dropped; bytes that are no GBK read as "?". Nothing when the
// file cannot be opened (error filled).
std::optional<std::vector<std::string>> ReadGbkLines(const std::filesystem::path& path, const LineReadLimits& limits,
                                                     std::string* error = nullptr);

// Appends the code-page-936 form of one UTF-8 line and its CR LF to out; a CR or LF inside the
// line becomes a blank. False, out unchanged, when the line holds a character that has no GBK form.
bool AppendGbkLine(std::string_view line, std::string& out);

// The lines (UTF-8) as code page 936, each ended by CR LF; a CR or LF inside a line becomes a
// blank so no later line can shift. Nothing, with badLine set to the first line holding a
// character that has no GBK form.
std::optional<std::string> EncodeGbkLines(const std::vector<std::string>& lines, std::size_t* badLine = nullptr);

enum class LineWriteResult { Written, NotEncodable, WriteFailed };

// Encodes the lines and replaces the file atomically; a line that cannot be encoded writes
// nothing.
LineWriteResult WriteGbkLines(const std::filesystem::path& path, const std::vector<std::string>& lines,
                              std::string* error = nullptr, std::size_t* badLine = nullptr);

// The streaming form of WriteGbkLines, for files too long to hold: each line is encoded and
// appended to an atomic rewrite of the file as it comes, and only Commit replaces the file.
// Abandoning, destruction without a commit or a failed commit leave the old file as it was.
class GbkLineWriter {
public:
    bool Open(const std::filesystem::path& path, std::string* error = nullptr);
    // NotEncodable (nothing appended) for a line with a character that has no GBK form;
    // WriteFailed once a write has failed, which Commit then reports.
    LineWriteResult WriteLine(std::string_view line);
    // A line known to hold only ASCII and no CR or LF (numbers and blanks), written as it is.
    LineWriteResult WriteAsciiLine(std::string_view line);
    bool Commit(std::string* error = nullptr);
    void Abandon() { m_file.Abandon(); }

private:
    platform::AtomicFileWriter m_file;
    std::string m_encoded;
};

// Lines produced in batches and written as they come: produce hands each batch to the sink,
// which encodes and writes it and returns false when that failed (produce should then stop). The
// file is replaced atomically once produce returns true; otherwise the old file stays as it was
// (a producer that gave up for its own reason gets WriteFailed and knows why).
using LineSink = std::function<bool(const std::vector<std::string>& lines)>;
using LineProducer = std::function<bool(const LineSink& sink)>;
LineWriteResult WriteGbkLinesStreamed(const std::filesystem::path& path, const LineProducer& produce,
                                      std::string* error = nullptr, std::size_t* badLine = nullptr);

}  // namespace curves
