// Writes the seed corpora of the fuzz harnesses into a folder (fuzz/corpus in the repository),
// one sub-folder per harness, from this system's own writers: job files and path.dat, trajectory
// tables, synthesised waveform files, WITS texts and records, workbooks written by CExcel and
// the same workbooks re-packed with stored entries. The frame scanner's corpus is not touched.
//
//   make_seed_corpora <corpus folder>
//
// Every workbook written is read back before it is kept; the program fails when one does not
// read, so a seed never stops at the archive layer. Workbooks carry their time of writing, so
// their bytes differ from run to run.

#include "core/survey/correction_settings.h"
#include "core/survey/job_file.h"
#include "core/survey/pulse_mode_record.h"
#include "core/telemetry/wave_file.h"
#include "platform/ole_datetime.h"
#include "platform/xlsx_reader.h"
#include "shared/excel.h"
#include "shared/gamma_depth_record.h"
#include "shared/res_depth_record.h"
#include "shared/survey_station.h"
#include "sim/pulse_train_synth.h"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Exits with status 1 and does not return, so callers use the value they have just tested without
// an else branch. exit runs no destructors of the callers' locals, and seeds written before the
// failure stay in the folder.
[[noreturn]] void Die(const std::string& why)
{
    std::fprintf(stderr, "make_seed_corpora: %s\n", why.c_str());
    std::exit(1);
}

Bytes ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Die("cannot read " + path.string());
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Write(const fs::path& path, const Bytes& bytes)
{
    // Truncating makes a rerun replace a seed whole, with no tail left from a longer earlier one.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        Die("cannot write " + path.string());
}

// A selector byte, then the rest: the harnesses that fuzz several readers pick one by byte 0.
Bytes Selected(uint8_t selector, const Bytes& rest)
{
    // The fill puts the selector in every byte and the copy then overwrites all but the first:
    // selector 1 with 41 42 gives 01 41 42.
    Bytes out(rest.size() + 1, selector);
    std::copy(rest.begin(), rest.end(), out.begin() + 1);
    return out;
}

Bytes Utf8Bytes(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

Bytes Utf16Bytes(std::u16string_view text)
{
    Bytes out;
    // Writes the low byte of each unit first and no byte order mark: U+4E95 becomes 95 4E.
    for (const char16_t unit : text) {
        out.push_back(static_cast<uint8_t>(unit));
        out.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return out;
}

void PutU32(Bytes& out, uint32_t v)
{
    // Low byte first whatever the host's byte order: 40000 is 0x9C40 and comes out as 40 9C 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// ---- Job files and path.dat

void JobFileSeeds(const fs::path& dir)
{
    PulseModeRecord record = DefaultPulseModeRecord();
    CorrectionSettings settings;
    const Bytes job = JobFileBytes(record, settings);
    Write(dir / "default_job", job);
    // The file starts with the pulse mode record, so cutting it at the record's size leaves a job
    // without its correction settings.
    Write(dir / "record_only", Bytes(job.begin(), job.begin() + PulseModeRecord::kSize));
    Write(dir / "short_job", Bytes(job.begin(), job.begin() + 120));
    Bytes longer = job;
    longer.insert(longer.end(), {0xFF, 0x00, 0x7F});
    Write(dir / "job_with_tail", longer);
    // Changes the record only after the default job and the seeds derived from it are written, so
    // those keep the default values.
    record.pulseWidth = 10;
    record.roleC = 5;
    record.flowGyroMode = 2;
    Write(dir / "job_w10", JobFileBytes(record, settings));

    const auto pathDat = PathDatBytes("/home/rig/作业/井 7.ini");
    if (!pathDat)
        Die("path.dat of a plain path");
    Write(dir / "path_dat", *pathDat);
    // Replaces just the four count bytes and keeps the original text behind them, so the count
    // names far more units than the file holds.
    Bytes overlong;
    PutU32(overlong, 40000);  // more units than path.dat may name
    overlong.insert(overlong.end(), pathDat->begin() + 4, pathDat->end());
    Write(dir / "path_dat_overlong_count", overlong);
    // After the four count bytes, bytes 4 and 5 are the first UTF-16 unit, low byte first. 00 D8
    // turns the "a" into U+D800, and the "b" that follows is no low surrogate.
    Bytes lone = *PathDatBytes("ab");
    lone[4] = 0x00;
    lone[5] = 0xD8;  // a high surrogate with no low one after it
    Write(dir / "path_dat_lone_surrogate", lone);
}

// ---- Trajectory tables

TraceRow Row(std::u16string_view number, std::u16string_view md, std::u16string_view inclination,
             std::u16string_view azimuth)
{
    // A row has eight cells; the callers choose the first four and the rest are filled with zeros.
    return TraceRow{std::u16string(number), std::u16string(md), std::u16string(inclination),
                    std::u16string(azimuth), u"0.00", u"0.00", u"0.00", u"0.00"};
}

void TraceTableSeeds(const fs::path& dir)
{
    const TraceTable table = {Row(u"1", u"0.00", u"0.00", u"0.00"), Row(u"2", u"100.00", u"2.35", u"120.5"),
                              Row(u"3", u"250.00", u"10.20", u"121.0")};
    const auto encoded = EncodeTraceTable(table);
    if (!encoded)
        Die("trajectory table");
    Write(dir / "three_rows", *encoded);
    Write(dir / "no_rows", *EncodeTraceTable({}));
    TraceRow wide = Row(u"1", u"测深", u"", u"");
    // Fills the last cell to exactly the limit, the longest text the encoder is expected to take;
    // one unit more would be a different case.
    wide[7] = std::u16string(kTraceCellMaxUnits, u'9');
    Write(dir / "longest_cell", *EncodeTraceTable({wide}));
    // Halving the encoded size cuts the file while its row count still promises all three rows.
    const auto half = static_cast<std::ptrdiff_t>(encoded->size() / 2);
    Write(dir / "cut_in_a_row", Bytes(encoded->begin(), encoded->begin() + half));
    Bytes negative = *encoded;
    // Byte 3 is the top byte of the count, which is stored low byte first, so 0x80 sets its sign
    // bit.
    negative[3] = 0x80;  // row count below zero
    Write(dir / "negative_row_count", negative);
}

// ---- Waveform files

PulseModeRecord TableOfWidth(int width)
{
    // Only the width differs from the default record. It must equal the width given to
    // ShortOptions, because the record becomes the file's header while the options shape the
    // pulses; the callers pass 5 to both.
    PulseModeRecord table = DefaultPulseModeRecord();
    table.pulseWidth = static_cast<uint8_t>(width);
    return table;
}

sim::SynthOptions ShortOptions(int width)
{
    sim::SynthOptions options;
    options.pulseWidth = width;
    options.leadTicks = 30;
    options.tailTicks = 40;
    // A 16-bit tick wraps after 65536 - 65500 = 36 ticks, just past the 30 ticks of lead.
    options.startTick = 65500;  // the tick wraps early in the file
    return options;
}

void WaveFileSeeds(const fs::path& dir)
{
    const Bytes header = [] {
        const auto bytes = PulseModeRecordBytes(TableOfWidth(5));
        return Bytes(bytes.begin(), bytes.end());
    }();
    Write(dir / "header_only", header);

    sim::PulseTrainSynth toolface(TableOfWidth(5), ShortOptions(5));
    toolface.AddRandomTransmission(4);
    if (!toolface.WriteWfm(dir / "toolface_w5"))
        Die("waveform file");

    sim::PulseTrainSynth symbols(TableOfWidth(5), ShortOptions(5));
    const uint8_t train[] = {6, 0, 15, 3, 16, 8};
    symbols.AddSymbolTrain(train);
    symbols.AddPulse(symbols.Cursor() + 20, 0.15);  // below the decoder's threshold
    if (!symbols.WriteWfm(dir / "symbols_w5"))
        Die("waveform file");

    // Starts from the file written just above, so it must come after WriteWfm. The new size keeps
    // the header, 20 whole blocks and half of the next one.
    Bytes torn = ReadAll(dir / "symbols_w5");
    torn.resize(wavefile::kHeaderSize + 20 * wavefile::kBlockSize + wavefile::kBlockSize / 2);
    Write(dir / "torn_last_block", torn);

    // Three blocks are enough here, since the refusal comes from the header and not from the
    // samples.
    Bytes badWidth = ReadAll(dir / "symbols_w5");
    badWidth.resize(wavefile::kHeaderSize + 3 * wavefile::kBlockSize);
    badWidth[200] = 0;  // a width the decoder refuses
    Write(dir / "width_0", badWidth);
}

// ---- WITS texts and hand-off records (byte 0: 0 receive text, 1 hex text, 2 hand-off)

// A record's bytes, stamped with a depth, a drilling state and a fixed time.
template <typename Record>
Bytes StampedBytes(Record record, float depth, DrillState state)
{
    // The record is passed by value, so stamping does not touch the caller's copy. The stamp has
    // to be set before Write, which serialises the fields into a buffer of exactly kSize bytes.
    record.depth = depth;
    record.drillState = state;
    record.time = platform::MakeDateTime({2024, 3, 5, 7, 8, 9});
    Bytes out(Record::kSize);
    record.Write(out.data());
    return out;
}

Bytes GammaRecordBytes()
{
    GammaDepthRecord record;
    record.gamma = 56.78f;
    record.upGamma = 11.11f;
    return StampedBytes(record, 123.4f, DrillStateDrilling);
}

Bytes ResRecordBytes()
{
    ResDepthRecord record;
    record.channels.fill(-1.0f);
    record.channels[0] = 10.5f;
    record.channels[5] = 20.6f;
    record.channels[13] = 72.4f;
    return StampedBytes(record, 2345.67f, DrillStateRemeasure);
}

Bytes HandOff(uint16_t code, const Bytes& record)
{
    // Selector 2, then the code low byte first, then the record: code 3649 is 0x0E41, so the seed
    // starts 02 41 0E.
    Bytes out{2, static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8)};
    out.insert(out.end(), record.begin(), record.end());
    return out;
}

void WitsSeeds(const fs::path& dir)
{
    Write(dir / "survey_text",
          Selected(0, Utf16Bytes(u"07日期:240305\r\n07时间:070809\r\n测斜深度:88.00\r\n井斜:2.35\r\n方位:120.5\r\n")));
    Write(dir / "gamma_text",
          Selected(0, Utf16Bytes(u"08日期:240305\r\n08时间:070809\r\n伽马深度:123.40\r\n自然伽马:56.8\r\n")));
    // Mixes a bare CR, a bare LF, a line without a colon, an empty line and a value with blanks
    // around it, to reach the line splitter's less usual branches.
    Write(dir / "odd_line_ends", Selected(0, Utf16Bytes(u"井斜:1\r方位:2\nabc\r\nRS_RT: 3 \r")));
    // Puts a single digit and a pair that is not hex among valid pairs, so both the accepting and
    // the refusing paths are seeded.
    Write(dir / "hex_text", Selected(1, Utf16Bytes(u"0A 1b FF 7 zz 00\r\n")));
    // The same record goes out under two codes, so these seeds differ only in the code bytes; the
    // resistivity record below is reused in the same way.
    Write(dir / "gamma_050", HandOff(50, GammaRecordBytes()));
    Write(dir / "gamma_194", HandOff(194, GammaRecordBytes()));
    Write(dir / "res_213", HandOff(213, ResRecordBytes()));
    Write(dir / "res_228_channel", HandOff(228, ResRecordBytes()));
    Write(dir / "lwd_3649", HandOff(3649, ResRecordBytes()));
}

// ---- Workbooks

// A workbook as the record dialogs export it: a sheet of mixed columns and a header-only sheet.
void WriteOurWorkbook(const fs::path& path)
{
    CExcel excel;
    // The calls must run in this order, and the chain stops at the first that fails, so LastError
    // still describes that call. Close belongs to the chain because a workbook that was not closed
    // properly is no seed. The rows include an empty cell, markup characters, an exponent and a
    // text that looks like a formula.
    if (!excel.Open(path.string()) ||
        !excel.CreateTable("井深伽马数据", {"序号 Number", "测深 Number", "状态 Text", "时间 Text"}) ||
        !excel.InsertRow("井深伽马数据", {"1", "12.50", "钻进", "2023-05-06 07:08:09"}) ||
        !excel.InsertRow("井深伽马数据", {"2", "0.1", "", "it's <b>&amp;</b>"}) ||
        !excel.InsertRow("井深伽马数据", {"3", "-1234.5e3", "坐卡", "=SUM(A1)"}) ||
        !excel.CreateTable("Sheet2", {"only Text"}) || !excel.Close())
        Die("CExcel: " + excel.LastError());
}

// A stored entry keeps its XML as plain bytes in the archive, so a mutation there changes the XML
// itself and not a compressed stream.
enum class Entries { Stored, StoredCells, Deflated };

// Copies a workbook with its entries re-packed: all stored, only the cell parts stored, or as
// written.
void Repack(const fs::path& from, const fs::path& to, Entries entries)
{
    // Works on a copy, so one source can be re-packed several times. For Deflated the copy is
    // already the result.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    if (entries == Entries::Deflated)
        return;
    int error = 0;
    zip_t* zip = zip_open(to.c_str(), 0, &error);
    if (!zip)
        Die("cannot open " + to.string());
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    // These calls only register the change; libzip rewrites the entries in zip_close, whose result
    // therefore decides whether the re-pack worked.
    for (zip_int64_t i = 0; i < count; ++i) {
        const std::string_view name = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
        const bool cells = name.starts_with("xl/worksheets/") || name == "xl/sharedStrings.xml";
        if (entries == Entries::Stored || cells)
            zip_set_file_compression(zip, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
    }
    if (zip_close(zip) != 0)
        Die("cannot re-pack " + to.string());
}

void CheckReads(const fs::path& workbook)
{
    std::string error;
    // Reads with the default limits, not the smaller ones of the harnesses. A workbook that parses
    // but has no sheet, or no row in its first sheet, is refused too.
    const auto book = platform::ReadXlsxBytes(ReadAll(workbook), &error);
    if (!book || book->sheets.empty() || book->sheets.front().rows.empty())
        Die(workbook.string() + " does not read back: " + error);
}

bool HasEntry(const fs::path& workbook, const char* name)
{
    int error = 0;
    zip_t* zip = zip_open(workbook.c_str(), ZIP_RDONLY, &error);
    // An archive that cannot be opened counts as not having the entry. The null test comes first,
    // so the lookup runs only on an open archive.
    const bool found = zip != nullptr && zip_name_locate(zip, name, 0) >= 0;
    if (zip)
        zip_discard(zip);
    return found;
}

Bytes EntryOf(const fs::path& workbook, const char* name)
{
    int error = 0;
    zip_t* zip = zip_open(workbook.c_str(), ZIP_RDONLY, &error);
    zip_stat_t st;
    zip_file_t* file = zip ? zip_fopen(zip, name, 0) : nullptr;
    // Testing the file first also covers a failed open, as file is then null and zip_stat is not
    // called.
    if (!file || zip_stat(zip, name, 0, &st) != 0)
        Die(std::string("no ") + name + " in " + workbook.string());
    // The size is the uncompressed one and zip_fread inflates, so the caller gets the XML whether
    // the entry was stored or deflated.
    Bytes out(st.size);
    const zip_int64_t n = zip_fread(file, out.data(), out.size());
    zip_fclose(file);
    zip_discard(zip);
    // Compared as signed numbers, so the -1 of a failed read is caught along with a short one.
    if (n != static_cast<zip_int64_t>(out.size()))
        Die(std::string("cannot read ") + name);
    return out;
}

// Cell kinds and escapes neither our writer nor the office fixture uses.
constexpr std::string_view kHandSheet =
    R"(<?xml version="1.0" encoding="UTF-8"?>)"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<dimension ref="A1:F2"/><sheetData><row><c t="inlineStr"><is><r><t>x_x0009_</t></r><rPh><t>y</t></rPh></is></c>)"
    R"(<c t="b"><v>0</v></c><c t="e"><v>#N/A</v></c><c t="d"><v>2024-01-01T00:00:00</v></c>)"
    R"(<c t="str"><f>A1</f><v>7</v></c><c s="1"/></row><row r="2" spans="1:2"><c r="B2" t="n"><v> 1E-300 </v></c>)"
    R"(<c r="XFD2" t="s"><v>1</v></c></row></sheetData><mergeCells count="0"/></worksheet>)";

// Three entries: a padded string, one in two runs and an empty one. The parts harness sets this
// table beside its own fixed sheet, whose cells refer to entries 0 and 2, so the padded and the
// empty string are also read through cells.
constexpr std::string_view kHandStrings =
    R"(<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<si><t xml:space="preserve"> 钻进 </t></si>)"
    R"(<si><r><rPr><b/></rPr><t>_x000D__x000A_</t></r><r><t>&lt;&amp;</t></r>)"
    R"(<phoneticPr fontId="1"/></si><si/></sst>)";

void WorkbookSeeds(const fs::path& xlsxDir, const fs::path& partsDir)
{
    const fs::path ours = xlsxDir / "ours_deflated.xlsx";
    const fs::path office = xlsxDir / "libreoffice_sample.xlsx";
    // Written once outside the corpus and then packed three ways, so the three seeds hold the same
    // content and the same time of writing.
    const fs::path written = fs::temp_directory_path() / "make_seed_corpora.xlsx";
    WriteOurWorkbook(written);
    Repack(written, ours, Entries::Deflated);
    Repack(written, xlsxDir / "ours_stored.xlsx", Entries::Stored);
    Repack(written, xlsxDir / "ours_cells_stored.xlsx", Entries::StoredCells);
    fs::remove(written);
    fs::copy_file(fs::path(PELORIN_TEST_DATA_DIR) / "libreoffice_sample.xlsx", office,
                  fs::copy_options::overwrite_existing);
    Repack(office, xlsxDir / "libreoffice_stored.xlsx", Entries::Stored);
    // Runs after all the copies are made and checks everything in the folder, including files left
    // by earlier runs, so a stray file that is not a workbook stops the program.
    for (const auto& entry : fs::directory_iterator(xlsxDir))
        CheckReads(entry.path());

    // Byte 0 of a part seed: 0 sheet, 1 shared strings, 2 styles.
    for (const auto& [name, workbook] : {std::pair{"ours", ours}, std::pair{"libreoffice", office}}) {
        const std::string prefix = name;
        Write(partsDir / (prefix + "_sheet"), Selected(0, EntryOf(workbook, "xl/worksheets/sheet1.xml")));
        // Our writer streams its rows with inline strings: it writes no shared strings part.
        if (HasEntry(workbook, "xl/sharedStrings.xml"))
            Write(partsDir / (prefix + "_strings"), Selected(1, EntryOf(workbook, "xl/sharedStrings.xml")));
        // Unlike the shared strings, the sheet and the styles are required: EntryOf ends the
        // program if either workbook lacks them.
        Write(partsDir / (prefix + "_styles"), Selected(2, EntryOf(workbook, "xl/styles.xml")));
    }
    Write(partsDir / "hand_sheet", Selected(0, Utf8Bytes(kHandSheet)));
    Write(partsDir / "hand_strings", Selected(1, Utf8Bytes(kHandStrings)));
}

}  // namespace

int main(int argc, char** argv)
{
    // Status 2 means wrong usage, apart from the 1 that Die gives for a seed that could not be
    // made.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seed_corpora <corpus folder>\n");
        return 2;
    }
    const fs::path root = argv[1];
    // Creates missing parent folders as well and accepts existing ones, so the corpus folder need
    // not exist beforehand. Old seeds are not removed.
    const auto folder = [&root](const char* name) {
        const fs::path dir = root / name;
        fs::create_directories(dir);
        return dir;
    };
    JobFileSeeds(folder("job_file"));
    TraceTableSeeds(folder("trace_table"));
    WaveFileSeeds(folder("wave_file"));
    WitsSeeds(folder("wits_convert"));
    WorkbookSeeds(folder("xlsx"), folder("xlsx_parts"));
    std::printf("seed corpora written to %s\n", root.c_str());
    return 0;
}
