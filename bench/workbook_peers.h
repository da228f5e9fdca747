#pragma once
// The floors the table workbooks are measured against, in the same run: a bare C-style writer of
// the same cells with the writer library (constant-memory mode, cells decided before the clock
// starts), and a bare expat reader that streams the shared strings and the first sheet out of the
// zip into rows of cell texts. Also the process's memory figures the workbook benchmarks report.

#include <benchmark/benchmark.h>
#include <expat.h>
#include <xlsxwriter.h>
#include <zip.h>

#include "process_memory.h"

#include <malloc.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace peers {

struct Cell {
    bool number = false;
    double value = 0.0;
    int decimals = 0;
    std::string text;
};
using Row = std::vector<Cell>;

// The cells of rows of texts: the first numberColumns become numbers ("" as 0) with the decimals
// written, the others texts.
inline std::vector<Row> CellsOf(const std::vector<std::vector<std::string>>& rows, std::size_t numberColumns)
{
    std::vector<Row> cells;
    cells.reserve(rows.size());
    for (const auto& row : rows) {
        Row out;
        for (std::size_t c = 0; c < row.size(); ++c) {
            Cell cell;
            if (c < numberColumns) {
                cell.number = true;
                const std::string& t = row[c];
                std::from_chars(t.data(), t.data() + t.size(), cell.value);
                const auto dot = t.find('.');
                cell.decimals = dot == std::string::npos ? 0 : static_cast<int>(t.size() - dot - 1);
            } else {
                cell.text = row[c];
            }
            out.push_back(std::move(cell));
        }
        cells.push_back(std::move(out));
    }
    return cells;
}

inline bool Export(const char* path, const char* sheet, const std::vector<std::string>& header,
                   const std::vector<Row>& rows)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(path, &options);
    if (!book)
        return false;
    lxw_worksheet* ws = workbook_add_worksheet(book, sheet);
    lxw_format* formats[4] = {};
    const char* codes[4] = {"0", "0.0", "0.00", "0.000"};
    for (int d = 0; d < 4; ++d) {
        formats[d] = workbook_add_format(book);
        format_set_num_format(formats[d], codes[d]);
    }
    for (std::size_t c = 0; c < header.size(); ++c)
        worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), header[c].c_str(), nullptr);
    lxw_row_t r = 1;
    for (const Row& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            const Cell& cell = row[c];
            if (cell.number)
                worksheet_write_number(ws, r, static_cast<lxw_col_t>(c), cell.value,
                                       formats[cell.decimals >= 0 && cell.decimals < 4 ? cell.decimals : 0]);
            else if (!cell.text.empty())
                worksheet_write_string(ws, r, static_cast<lxw_col_t>(c), cell.text.c_str(), nullptr);
        }
        ++r;
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

// Rows of cell texts as stored: a number's <v>, a string's own text (shared or inline).
struct ImportState {
    const std::vector<std::string>* shared = nullptr;
    std::vector<std::string> strings;                 // when reading the shared strings
    std::vector<std::vector<std::string>> rows;       // when reading the sheet
    std::string text;
    bool inText = false;
    bool sharedCell = false;
};

inline void StartElement(void* data, const char* name, const char** attributes)
{
    auto* s = static_cast<ImportState*>(data);
    if (!std::strcmp(name, "v") || !std::strcmp(name, "t")) {
        s->inText = true;
    } else if (!std::strcmp(name, "si") || !std::strcmp(name, "c")) {
        s->text.clear();
        s->sharedCell = false;
        for (const char** a = attributes; *a; a += 2)
            if (!std::strcmp(a[0], "t") && !std::strcmp(a[1], "s"))
                s->sharedCell = true;
    } else if (!std::strcmp(name, "row")) {
        s->rows.emplace_back();
    }
}

inline void EndElement(void* data, const char* name)
{
    auto* s = static_cast<ImportState*>(data);
    if (!std::strcmp(name, "v") || !std::strcmp(name, "t")) {
        s->inText = false;
    } else if (!std::strcmp(name, "si")) {
        s->strings.push_back(s->text);
    } else if (!std::strcmp(name, "c") && !s->rows.empty()) {
        if (s->sharedCell && s->shared)
            s->rows.back().push_back((*s->shared)[std::strtoul(s->text.c_str(), nullptr, 10)]);
        else
            s->rows.back().push_back(s->text);
    }
}

inline void Characters(void* data, const char* text, int length)
{
    auto* s = static_cast<ImportState*>(data);
    if (s->inText)
        s->text.append(text, static_cast<std::size_t>(length));
}

inline bool ParsePart(zip_t* zip, const char* name, ImportState& state)
{
    zip_file_t* file = zip_fopen(zip, name, 0);
    if (!file)
        return false;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, StartElement, EndElement);
    XML_SetCharacterDataHandler(parser, Characters);
    bool ok = true;
    for (;;) {
        void* buffer = XML_GetBuffer(parser, 256 * 1024);
        const zip_int64_t n = zip_fread(file, buffer, 256 * 1024);
        if (n < 0 || XML_ParseBuffer(parser, static_cast<int>(n), n == 0) != XML_STATUS_OK) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
    }
    XML_ParserFree(parser);
    zip_fclose(file);
    return ok;
}

// The first sheet's rows (the header included); empty when the file does not read.
inline std::vector<std::vector<std::string>> Import(const char* path)
{
    int code = 0;
    zip_t* zip = zip_open(path, ZIP_RDONLY, &code);
    if (!zip)
        return {};
    ImportState shared;
    ParsePart(zip, "xl/sharedStrings.xml", shared);
    ImportState sheet;
    sheet.shared = &shared.strings;
    if (!ParsePart(zip, "xl/worksheets/sheet1.xml", sheet))
        sheet.rows.clear();
    zip_discard(zip);
    return std::move(sheet.rows);
}

// ---- One iteration beside the peer

struct Timings {
    double ours = 0.0;  // CPU ms, summed over the iterations
    double peer = 0.0;
};

// The process's CPU time in ms: both sides run on this one thread, and on a machine shared with
// other work it varies far less than the wall clock.
inline double CpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Runs ours (measured by the benchmark), then, outside the measured time, the peer, adding
// both CPU times. False, with the error given to the benchmark, when either did not do its work.
template <typename Ours, typename Peer>
bool StepBesidePeer(benchmark::State& state, Timings& timings, Ours ours, Peer peer, const char* oursFailed)
{
    const double start = CpuMilliseconds();
    const bool done = ours();
    timings.ours += CpuMilliseconds() - start;
    state.PauseTiming();
    const double peerStart = CpuMilliseconds();
    const bool peerDone = done && peer();
    timings.peer += CpuMilliseconds() - peerStart;
    if (!done)
        state.SkipWithError(oursFailed);
    else if (!peerDone)
        state.SkipWithError("the peer did not do the same work");
    state.ResumeTiming();
    return peerDone;
}

// peer_cpu_ms: the peer's CPU time per iteration; ratio: ours over the peer's.
inline void ReportPeer(benchmark::State& state, const Timings& timings)
{
    const auto iterations = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["peer_cpu_ms"] = timings.peer / iterations;
    state.counters["ratio"] = timings.peer > 0.0 ? timings.ours / timings.peer : 0.0;
}

}  // namespace peers
