/*
 * Checks a LAS file in two independent ways and compares the results. The raw bytes are tested for
 * structure first, and those checks make it possible to look up sections and convert fields later
 * without testing again. Then a Node script reads the same file in a child process and prints its
 * findings line by line, which are collected into a Reading. The gtest check at the end holds that
 * Reading against what a small local parser takes from the bytes: header values as text, data
 * values as numbers.
 */
#include "las_file_check.h"

#include "platform/text.h"
#include "test_environment.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace lascheck {

namespace {

// Runs of blanks count as one separator, so padded columns yield no empty words, unlike Split.
std::vector<std::string> SplitBlanks(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// Empty parts are kept: "a\t\tb" split at the tab gives "a", "" and "b", and an empty text gives
// one empty part.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        // After the last separator end is npos, and substr cuts the oversized count down to what
        // remains of the text.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

std::string Trim(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The mnemonic of a header line ("STRT" of "STRT     .M   100.00  :Start Depth").
std::string Mnemonic(const std::string& line)
{
    // Without a dot the whole line, trimmed, is the mnemonic.
    return Trim(line.substr(0, line.find('.')));
}

// The value of a ~W line: between the unit and the colon.
std::string WellValue(const std::string& line)
{
    // The unit is glued to the dot, so the value starts at the first blank after it. The last
    // colon ends the value, so a value with its own colon survives: "X.  10:30  :Time" gives
    // "10:30".
    const std::size_t dot = line.find('.');
    const std::size_t afterUnit = line.find_first_of(" \t", dot);
    return Trim(line.substr(afterUnit, line.rfind(':') - afterUnit));
}

struct Parsed {
    std::vector<std::string> lines;
    std::map<char, std::vector<std::string>> sections;  // by letter after '~', comments left out
    std::vector<char> order;
};

Parsed Parse(const std::string& bytes)
{
    Parsed parsed;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        // A tail without CR LF is dropped; StructureFault turns such a file down before it parses.
        if (end == std::string::npos)
            break;
        parsed.lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    // Zero means that no section has begun; lines up to the first '~' go into lines but into no
    // section.
    char section = 0;
    for (const std::string& line : parsed.lines) {
        if (!line.empty() && line[0] == '~') {
            section = line.size() > 1 ? line[1] : '?';
            parsed.order.push_back(section);
            // Creates the entry even when no line follows, so an empty section counts as present
            // and at() finds it.
            parsed.sections[section];
        } else if (!line.empty() && line[0] != '#' && section != 0) {
            parsed.sections[section].push_back(line);
        }
    }
    return parsed;
}

}  // namespace

// The order of the checks matters: line ends are tested before Parse, which splits at CR LF only,
// and the sections are known to exist before at() asks for them. The first failing check decides
// the text returned.
std::string StructureFault(const std::string& bytes)
{
    if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0)
        return "the file does not end with CR LF";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            return "a line ends with LF alone at byte " + std::to_string(i);
        if (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))
            return "a CR without LF at byte " + std::to_string(i);
    }
    const Parsed parsed = Parse(bytes);
    for (std::size_t i = 0; i < parsed.lines.size(); ++i)
        if (Trim(parsed.lines[i]).empty())
            return "line " + std::to_string(i + 1) + " is blank";
    // Parse leaves comments out of order, so a '#' line above ~V would go unnoticed there; the
    // first character of the first line is tested as well. That index is valid because the loop
    // above has ruled out empty lines.
    if (parsed.order.empty() || parsed.order.front() != 'V' || parsed.lines.front()[0] != '~')
        return "~V is not the first line";
    if (parsed.order.back() != 'A')
        return "~A is not the last section";
    if (parsed.sections.count('W') == 0 || parsed.sections.count('C') == 0)
        return "~W or ~C is missing";

    std::set<std::string> version;
    for (const std::string& line : parsed.sections.at('V'))
        version.insert(Mnemonic(line));
    for (const char* item : {"VERS", "WRAP"})
        if (version.count(item) == 0)
            return std::string("~V lacks ") + item;
    std::set<std::string> well;
    for (const std::string& line : parsed.sections.at('W'))
        well.insert(Mnemonic(line));
    for (const char* item : {"STRT", "STOP", "STEP", "NULL", "COMP", "WELL", "FLD", "LOC", "CTRY", "SRVC", "DATE", "UWI"})
        if (well.count(item) == 0)
            return std::string("~W lacks ") + item;

    // Each ~C line that is no comment stands for one curve, and that count is the width required
    // of the ~A lines.
    const std::size_t curves = parsed.sections.at('C').size();
    for (const std::string& line : parsed.sections.at('A')) {
        const std::vector<std::string> fields = SplitBlanks(line);
        if (fields.size() != curves)
            return "~A line \"" + line + "\" has " + std::to_string(fields.size()) + " fields for " +
                   std::to_string(curves) + " curves";
        for (const std::string& field : fields)
            if (!platform::ParseDoubleStrict(field))
                return "~A field \"" + field + "\" is no number";
    }
    return {};
}

// Runs read.js under node with the file's path and turns its output into a Reading. On failure the
// reason is in failure, and the other members stay empty.
Reading ReadWithLasJs(const fs::path& path)
{
    Reading reading;
    const fs::path folder = PELORIN_LAS_READBACK_DIR;
    if (!fs::exists(folder / "node_modules" / "las-js" / "package.json")) {
        reading.failure = "las-js is not installed in " + folder.string() +
                          ": run scripts/install-deps.sh (it runs npm ci there)";
        return reading;
    }
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        reading.failure = "no pipe";
        return reading;
    }
    const std::string script = (folder / "read.js").string();
    const pid_t child = ::fork();
    // Standard output and standard error share the pipe, so an error message from node ends up in
    // the failure text. _exit is reached only when execlp fails, and its 127 is recognised below.
    if (child == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::dup2(pipeFds[1], STDERR_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::execlp("node", "node", script.c_str(), path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // The pipe is drained before waitpid: a child blocked on a full pipe would never exit. The
    // parent has closed its own write end, otherwise read would never report the end.
    std::string output;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    // After a failed fork nobody holds the write end, so the loop above ends at once and this
    // branch reports it.
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        reading.failure = "node could not be started";
        return reading;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) {
        reading.failure = "node is not installed: run scripts/install-deps.sh";
        return reading;
    }
    if (WEXITSTATUS(status) != 0) {
        reading.failure = "las-js failed: " + output;
        return reading;
    }
    // Each line is a kind, a space and the rest. Other kinds are ignored, as is the empty part
    // after a final newline.
    for (const std::string& line : Split(output, '\n')) {
        const std::size_t space = line.find(' ');
        const std::string kind = line.substr(0, space);
        const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (kind == "version") {
            reading.version = rest;
        } else if (kind == "wrap") {
            reading.wrap = rest;
        } else if (kind == "curve") {
            reading.curves.push_back(rest);
        } else if (kind == "well") {
            // A tab parts name from value, so both may contain spaces.
            const std::size_t tab = rest.find('\t');
            reading.well[rest.substr(0, tab)] = tab == std::string::npos ? std::string() : rest.substr(tab + 1);
        } else if (kind == "row") {
            reading.rows.push_back(Split(rest, '\t'));
        }
    }
    return reading;
}

// A failed ASSERT returns from here, so the comparisons below run only on a file whose structure
// held and which las-js could read.
void ExpectSoundLasFile(const fs::path& path)
{
    const std::vector<uint8_t> raw = testenv::ReadFileBytes(path);
    const std::string bytes(raw.begin(), raw.end());
    ASSERT_EQ(StructureFault(bytes), "") << path;

    const Reading reading = ReadWithLasJs(path);
    ASSERT_EQ(reading.failure, "") << path;
    EXPECT_EQ(reading.version, "2");
    EXPECT_EQ(reading.wrap, "false");

    const Parsed parsed = Parse(bytes);
    std::vector<std::string> curves;
    for (const std::string& line : parsed.sections.at('C'))
        curves.push_back(Mnemonic(line));
    EXPECT_EQ(reading.curves, curves);
    for (const std::string& line : parsed.sections.at('W')) {
        const std::string item = Mnemonic(line);
        if (item == "STRT" || item == "STOP" || item == "STEP" || item == "NULL") {
            ASSERT_TRUE(reading.well.count(item)) << item;
            // Compared as text, so even a lost trailing zero ("100.0" for "100.00") fails.
            EXPECT_EQ(reading.well.at(item), WellValue(line)) << item;
        }
    }

    const std::vector<std::string>& data = parsed.sections.at('A');
    ASSERT_EQ(reading.rows.size(), data.size());
    for (std::size_t r = 0; r < data.size(); ++r) {
        const std::vector<std::string> written = SplitBlanks(data[r]);
        ASSERT_EQ(reading.rows[r].size(), written.size()) << data[r];
        for (std::size_t f = 0; f < written.size(); ++f) {
            const std::optional<double> read = platform::ParseDoubleStrict(reading.rows[r][f]);
            ASSERT_TRUE(read) << "las-js read \"" << reading.rows[r][f] << "\" in \"" << data[r] << '"';
            // Both sides are parsed, so "10" equals "10.0". The written field needs no test of its
            // own, since StructureFault has already parsed it.
            EXPECT_EQ(*read, *platform::ParseDoubleStrict(written[f])) << data[r];
        }
    }
}

}  // namespace lascheck
